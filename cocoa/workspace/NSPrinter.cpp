/*
 * Answers questions about printers by sending messages to the platform's printer class and its
 * instances. The static members go through PrinterClass, which starts the GUI layer once and keeps
 * the class; the others send to the wrapped object. Lists are turned into String vectors inside an
 * autorelease pool, while scalars are read with the platform's own return type and then widened.
 */
#include "cocoa/workspace/NSPrinter.h"

#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/system/StringLists.h"
#include "corefoundation/CFDictionary.h"
#include "platform/gnustep/gui/Startup.h"

namespace Cocoa {

using framework::Ref;
using framework::String;

namespace {

const bool kNSPrinterRegistered = RegisterWrapper<NSPrinter>("NSPrinter");

Class PrinterClass() {
    // The static runs its initialiser once, on first use, so the GUI layer is started before the
    // class is first looked up and later calls only read the stored class.
    static const Class cls = [] {
        platform::gnustep::gui::EnsureStarted();
        return CachedClass<"NSPrinter">();
    }();
    return cls;
}

std::vector<String> PrinterStrings(::id array) { return lists::StringsOf(array); }

}  // namespace

Ref<NSPrinter> NSPrinter::CreateWithName(const String& name) {
    (void)kNSPrinterRegistered;
    // SendRetained gives Nil for an unknown name, so callers test the result itself and not the
    // object inside it.
    return SendRetained<NSPrinter, ::id(::id)>(PrinterClass(), Sel<"printerWithName:">(), Text(name).Get());
}

Ref<NSPrinter> NSPrinter::CreateWithType(const String& type) {
    return SendRetained<NSPrinter, ::id(::id)>(PrinterClass(), Sel<"printerWithType:">(), Text(type).Get());
}

Ref<NSPrinter> NSPrinter::Get(const String& name) { return CreateWithName(name); }

std::vector<String> NSPrinter::Names() {
    // The strings are copied out before the pool ends; the platform's array may be autoreleased
    // and must not leave the lambda.
    return platform::objc::WithPoolIfNone([] { return PrinterStrings(Send<::id>(PrinterClass(), Sel<"printerNames">())); });
}

std::vector<String> NSPrinter::Types() {
    return platform::objc::WithPoolIfNone([] { return PrinterStrings(Send<::id>(PrinterClass(), Sel<"printerTypes">())); });
}

bool NSPrinter::BooleanValue(const String& key, const String& table) {
    return Send<BOOL(::id, ::id)>(id(), Sel<"booleanForKey:inTable:">(), Text(key).Get(),
                                  Text(table).Get()) != NO;
}

int64_t NSPrinter::IntegerValue(const String& key, const String& table) {
    // The signature names int because that is what the platform method returns; the value is
    // widened to int64_t only afterwards.
    return Send<int(::id, ::id)>(id(), Sel<"intForKey:inTable:">(), Text(key).Get(), Text(table).Get());
}

bool NSPrinter::IsKeyInTable(const String& key, const String& table) {
    return Send<BOOL(::id, ::id)>(id(), Sel<"isKey:inTable:">(), Text(key).Get(), Text(table).Get()) != NO;
}

NSRect NSPrinter::NSRectValue(const String& key, const String& table) {
    return Send<NSRect(::id, ::id)>(id(), Sel<"rectForKey:inTable:">(), Text(key).Get(), Text(table).Get());
}

NSSize NSPrinter::NSSizeValue(const String& key, const String& table) {
    return Send<NSSize(::id, ::id)>(id(), Sel<"sizeForKey:inTable:">(), Text(key).Get(), Text(table).Get());
}

double NSPrinter::SingleValue(const String& key, const String& table) {
    // The send must be typed as float: a float and a double come back in different formats, so
    // asking for double here would misread the answer.
    return Send<float(::id, ::id)>(id(), Sel<"floatForKey:inTable:">(), Text(key).Get(), Text(table).Get());
}

std::vector<String> NSPrinter::StringListValue(const String& key, const String& table) {
    return platform::objc::WithPoolIfNone([&] {
        return PrinterStrings(
            Send<::id(::id, ::id)>(id(), Sel<"stringListForKey:inTable:">(), Text(key).Get(), Text(table).Get()));
    });
}

String NSPrinter::StringValue(const String& key, const String& table) {
    return SendString<::id(::id, ::id)>(id(), Sel<"stringForKey:inTable:">(), Text(key).Get(), Text(table).Get());
}

Ref<CoreFoundation::CFDictionary> NSPrinter::DeviceDescription() {
    return platform::objc::WithPoolIfNone([&] {
        const ::id description = Send<::id>(id(), Sel<"deviceDescription">());
        // The false says that no reference is handed over with the description. Wrapping happens
        // inside the pool, while the object is still alive.
        return framework::New<CoreFoundation::CFDictionary>(CoreFoundation::CFTypeRef{description}, false);
    });
}

NSSize NSPrinter::PageSize(const String& paperName) {
    return Send<NSSize(::id)>(id(), Sel<"pageSizeForPaper:">(), Text(paperName).Get());
}

// The method and the enumeration share a name, and the method hides the type inside the class, so
// the word enum is needed here and in the cast.
enum NSPrinter::TableStatus NSPrinter::TableStatus(const String& table) {
    // The platform's number becomes the enumerator of the same value: 0 is OK, 1 is NotFound, 2 is
    // Error.
    return static_cast<enum TableStatus>(Send<int(::id)>(id(), Sel<"statusForTable:">(), Text(table).Get()));
}

int64_t NSPrinter::LanguageLevel() const { return Send<int>(id(), Sel<"languageLevel">()); }

String NSPrinter::Name() const { return SendString<::id()>(id(), Sel<"name">()); }

String NSPrinter::Type() const { return SendString<::id()>(id(), Sel<"type">()); }

}  // namespace Cocoa
