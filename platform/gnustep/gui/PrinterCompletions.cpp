// NSPrinter over CUPS's own destination list. GNUstep's CUPS back end
// invents "GSCUPSDummyPrinter" when CUPS has no printer, gives a printer for
// any name and types every printer "Unknown": here the names are those of
// cupsGetDests2 (none without a scheduler), another name gives nil, and a
// printer's type is its printer-make-and-model. The tables stay as GNUstep
// reads them from the printer's PPD.
#include <cups/cups.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace platform::gnustep::gui::completions {

namespace {

using objc::Sel;

struct CupsPrinter {
    std::string name;
    std::string model;
};

// The scheduler's destinations, read at each call (printers come and go).
std::vector<CupsPrinter> CupsPrinters() {
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    std::vector<CupsPrinter> printers;
    for (int i = 0; i < count; ++i) {
        if (dests[i].instance != nullptr) continue;  // an instance is one printer's options, not a printer
        const char* model = cupsGetOption("printer-make-and-model", dests[i].num_options, dests[i].options);
        printers.push_back({dests[i].name, model != nullptr ? model : ""});
    }
    cupsFreeDests(count, dests);
    return printers;
}

id PrinterString(const std::string& text) {
    return Msg<id>(objc::AsId(objc::CachedClass<"NSString">()), Sel<"stringWithUTF8String:">(), text.c_str());
}

id PrinterList(const std::vector<std::string>& texts) {
    const id list = Msg<id>(objc::AsId(objc::CachedClass<"NSMutableArray">()), Sel<"array">());
    for (const std::string& text : texts) Msg<void, id>(list, Sel<"addObject:">(), PrinterString(text));
    return list;
}

id PrinterNames(IMP, id, SEL) {
    std::vector<std::string> names;
    for (const CupsPrinter& printer : CupsPrinters()) names.push_back(printer.name);
    return PrinterList(names);
}

id PrinterTypes(IMP, id, SEL) {
    std::vector<std::string> types;
    for (const CupsPrinter& printer : CupsPrinters()) {
        if (std::find(types.begin(), types.end(), printer.model) == types.end()) types.push_back(printer.model);
    }
    return PrinterList(types);
}

// Set while the print system picks the printer it prints with: printing to
// a file needs a printer object (its paper, its PostScript set-up) even
// when the scheduler has none, so there GNUstep keeps its generic one.
thread_local bool printSystemLookup = false;

id PrinterWithName(IMP original, id self, SEL cmd, id name) {
    const std::string wanted = objc::StringToUTF8(name);
    for (const CupsPrinter& printer : CupsPrinters()) {
        if (printer.name == wanted) return CallImp<id, id>(original, self, cmd, name);
    }
    return printSystemLookup ? CallImp<id, id>(original, self, cmd, name) : nullptr;
}

// One function per hooked method: each keeps its own original.
template <int>
id PrintSystemPrinter(IMP original, id self, SEL cmd) {
    const bool outer = printSystemLookup;
    printSystemLookup = true;
    id printer = nullptr;
    try {
        printer = CallImp<id>(original, self, cmd);
    } catch (...) {
        printSystemLookup = outer;
        throw;
    }
    printSystemLookup = outer;
    return printer;
}

id PrinterWithType(IMP, id self, SEL, id type) {
    const std::string wanted = objc::StringToUTF8(type);
    for (const CupsPrinter& printer : CupsPrinters()) {
        if (printer.model == wanted) return Msg<id, id>(self, Sel<"printerWithName:">(), PrinterString(printer.name));
    }
    return nullptr;
}

id PrinterType(IMP original, id self, SEL cmd) {
    const std::string name = objc::StringToUTF8(Msg<id>(self, Sel<"name">()));
    for (const CupsPrinter& printer : CupsPrinters()) {
        if (printer.name == name) return PrinterString(printer.model);
    }
    return CallImp<id>(original, self, cmd);
}

}  // namespace

void PrinterMembers() {
    const Class printer = objc::CachedClass<"NSPrinter">();
    if (printer == nullptr || !FirstToComplete(printer, "hostbindPrinterCompletions")) return;
    MethodHooks<&PrinterNames>::Install(printer, Sel<"printerNames">(), true);
    MethodHooks<&PrinterTypes>::Install(printer, Sel<"printerTypes">(), true);
    MethodHooks<&PrinterWithName>::Install(printer, Sel<"printerWithName:">(), true);
    MethodHooks<&PrinterWithType>::Install(printer, Sel<"printerWithType:">(), true);
    MethodHooks<&PrinterType>::Install(printer, Sel<"type">(), false);
    if (const Class printInfo = objc::CachedClass<"NSPrintInfo">()) {
        MethodHooks<&PrintSystemPrinter<0>>::Install(printInfo, Sel<"defaultPrinter">(), true);
        MethodHooks<&PrintSystemPrinter<1>>::Install(printInfo, Sel<"printer">(), false);
    }
}

}  // namespace platform::gnustep::gui::completions
