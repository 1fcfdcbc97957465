/*
 * Runs the system_profiler and sw_vers tools and answers questions about the machine from their
 * output. Constructing a profiler completes the data type names, runs the tool for XML, parses the
 * result into a tree and indexes its sections by name for the instance readers. The class-level
 * getters build on such instances: hardware facts come from one dictionary kept in shared state,
 * while software facts start a new profiler at each call. The shared state sits behind one
 * recursive mutex, and ConstructorShared fills it on demand, constructing a profiler itself on the
 * way.
 */
#include "plist/MacSystemProfiler.h"

#include <unistd.h>

#include <mutex>

#include "bridge/VersionGates.h"
#include "framework/core/Immortal.h"
#include "framework/system/FolderItem.h"
#include "framework/system/Shell.h"
#include "platform/gnustep/FrameworkRegistry.h"

using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;

#ifndef HOSTBIND_TOOLS_FROM_LIBRARIES
#error "HOSTBIND_TOOLS_FROM_LIBRARIES names the tools' folder relative to the libraries' folder"
#endif

namespace {

// The stand-in tools that came with these libraries: no absolute path is
// built in, so an installed prefix works without the build folder and after
// it was moved. They lie at the installed layout's place relative to the
// shared libraries' folder; in the build tree, whose layout is lib/ and
// libexec/hostbind/, the second place (the same one for the usual layout).
String DefaultToolFolder() {
    const std::string libraries = platform::gnustep::LibraryFolder();
    if (libraries.empty()) return String();
    for (const char* relative : {HOSTBIND_TOOLS_FROM_LIBRARIES, "../libexec/hostbind"}) {
        const std::string folder = libraries + "/" + relative;
        // Probes for an executable system_profiler rather than just the folder, so a folder that
        // exists without the tool does not win over the second candidate.
        if (::access((folder + "/system_profiler").c_str(), X_OK) == 0) return String(folder);
    }
    // When neither place has the tool, the first one is still returned, so a later failure message
    // names a concrete path.
    return String(libraries + "/" HOSTBIND_TOOLS_FROM_LIBRARIES);
}

// In milliseconds, thus ten seconds for one tool run.
constexpr int64_t kTimeLimit = 10000;

// The class-level state, guarded by `mutex`.
struct Shared {
    // Recursive because holders call functions that lock again: ConstructorShared keeps it while
    // the pInit functions, ToolPath and RunTool each take it. A plain mutex would deadlock there.
    // Other threads wait while the first filling runs its tools.
    std::recursive_mutex mutex;
    bool inited = false;
    std::vector<String> allDataTypes;
    Ref<framework::Dictionary> hardwareInfo;
    String softwareVersion;
    String softwareBuild;
    // In these caches an empty text or a zero means "not read yet", so a result that is itself
    // empty or zero is looked up again at the next call.
    String versionCache;
    String buildCache;
    int64_t versionAsIntCache = 0;
    double memoryBytesCache = 0;
    double l2BytesCache = 0;
    String toolFolder = DefaultToolFolder();
    int64_t timeLimit = kTimeLimit;
};

Shared& State() {
    // A function-local static is initialised at first use, once even with several threads, so the
    // search for the tool folder does not run at load time.
    static framework::Immortal<Shared> shared;
    return shared.Get();
}

using Lock = std::lock_guard<std::recursive_mutex>;

String ToolPath(const char* tool) {
    const Lock lock(State().mutex);
    return State().toolFolder + "/" + tool;
}

// A run's output, and what went wrong for a message ("" when nothing did).
struct Run {
    String output;
    std::string problem;
};

std::string FirstLine(const String& text) {
    // Cuts at either line-end character, so a tool's error output adds at most one line to an
    // exception message.
    std::string line = text.ToUTF8();
    const size_t end = line.find_first_of("\r\n");
    return end == std::string::npos ? line : line.substr(0, end);
}

// Runs one tool to its end and never raises for a bad exit status; callers judge by the output and
// use `problem` for their message.
Run RunTool(const String& path, const std::vector<String>& words) {
    std::vector<String> argv{path};
    argv.insert(argv.end(), words.begin(), words.end());
    const auto shell = New<framework::Shell>();
    {
        // The lock covers only the reading of the limit and is released before Execute. A caller
        // that holds the mutex itself still keeps it during the run.
        const Lock lock(State().mutex);
        shell->SetTimeOut(State().timeLimit);
    }
    shell->Execute(argv);
    Run run;
    // A run that timed out returns with empty output, so a half-written list is not passed on.
    if (shell->TimedOut()) {
        run.problem = "timed out after " + std::to_string(shell->TimeOut()) + " ms";
        return run;
    }
    const std::string err = FirstLine(shell->ErrorOutput());
    // 127 is the usual shell status for a command that could not be found. It is taken as a failed
    // start only when nothing was printed; otherwise the output is kept like that of other runs.
    if (shell->ExitCode() == 127 && shell->Result().IsEmpty()) {
        run.problem = "could not start" + (err.empty() ? std::string() : ": " + err);
        return run;
    }
    run.output = shell->Result();
    // The status is recorded even when it is 0, because a tool can end normally and still print no
    // property list; the constructor then puts this text into its message.
    run.problem = "exit status " + std::to_string(shell->ExitCode()) + (err.empty() ? std::string() : ": " + err);
    return run;
}

// The words of a text split at blanks, without empty words.
std::vector<String> Words(const String& text) {
    std::vector<String> words;
    // Neighbouring blanks produce empty pieces: "a  b" splits into "a", "" and "b", and only the
    // first and last are kept.
    for (String& w : text.SplitB(" ")) {
        if (!w.IsEmpty()) words.push_back(std::move(w));
    }
    return words;
}

// Data-type words reach the tool as arguments of their own: only ASCII
// letters and digits, so none can be an option or anything else.
void CheckDataTypeWords(const std::vector<String>& words) {
    for (const String& word : words) {
        for (const char c : word.Bytes()) {
            const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
            if (!alnum) throw framework::InvalidArgumentException("Invalid data type name \"" + word.ToUTF8() + "\".");
        }
    }
}

const char* LevelWord(MacSystemProfiler::DetailLevel level) {
    // Any level other than Mini and Basic, including a value outside the enumeration, gives
    // "full".
    switch (level) {
        case MacSystemProfiler::DetailLevel::Mini: return "mini";
        case MacSystemProfiler::DetailLevel::Basic: return "basic";
        default: return "full";
    }
}

// The tool's output from the XML declaration to one character after the
// first closing tag (case-blind searches, as the framework's).
String CutProfile(const String& output) {
    String text = output;
    const size_t p = text.InStr("<?xml version=");
    // Positions count from 1: 0 means not found and 1 means nothing stands before the declaration,
    // so only a larger value needs a cut.
    if (p > 1) text = text.Mid(p);
    const size_t q = text.InStr("</plist>");
    // The tag has eight characters. Starting at position 101 it ends at 108, and Left(109) keeps
    // the one character after it. CreateFromPListString later cuts directly behind the tag.
    if (q > 0) text = text.Left(q + 8);
    return text;
}

}  // namespace

// --- construction ---

MacSystemProfiler::MacSystemProfiler(DetailLevel level, std::vector<String>& dataTypes) { Construct(level, dataTypes); }

// Lets callers pass a temporary list. A named rvalue reference is an lvalue, so it can go to
// Construct, and the names rewritten there vanish with the temporary.
MacSystemProfiler::MacSystemProfiler(DetailLevel level, std::vector<String>&& dataTypes) {
    Construct(level, dataTypes);
}

MacSystemProfiler::MacSystemProfiler(const std::vector<String>& dataTypes) {
    std::vector<String> joined{String::Join(dataTypes, " ")};
    Construct(DetailLevel::Basic, joined);
}

void MacSystemProfiler::Construct(DetailLevel level, std::vector<String>& dataTypes) {
    // Fills the shared state before this instance does its own work. While that filling itself
    // constructs a profiler, `inited` is already true and the nested call returns at once.
    ConstructorShared();
    zDetailLevelString = LevelWord(level);
    // The names are rewritten in place, so a caller that passed its own vector to the first
    // constructor finds the completed names in it afterwards.
    for (String& name : dataTypes) name = pFixDataType(name);
    // Joining and splitting again drops empty names and breaks a name with inner blanks into
    // separate words, so the check below sees exactly the words that go to the tool. It raises
    // before anything is started.
    const std::vector<String> nameWords = Words(String::Join(dataTypes, " "));
    CheckDataTypeWords(nameWords);
    std::vector<String> words{"-xml", "-detailLevel", zDetailLevelString};
    words.insert(words.end(), nameWords.begin(), nameWords.end());
    const String path = ToolPath("system_profiler");
    const Run run = RunTool(path, words);
    zXMLProfile = CutProfile(run.output);
    zProfile = MacPListBrowser::CreateFromPListString(zXMLProfile, false);
    // A bare text, which the layer reads as a list of its own, is no profile.
    if (!zProfile || !(zProfile->IsArray() || zProfile->IsDictionary())) {
        throw framework::NilObjectException(path.ToUTF8() + " gave no property list (" + run.problem + ").");
    }
    zSections = New<framework::Dictionary>();
    const int64_t count = zProfile->Count();
    // The list gets its full size first and is then filled by index, which keeps the names in the
    // order of the report. The lower bound stops a negative count from turning into a huge size.
    zDataTypes.assign(static_cast<size_t>(std::max<int64_t>(count, 0)), String());
    for (int64_t j = 0; j < count; ++j) {
        const Ref<MacPListBrowser> section = zProfile->Child(j);
        const String name = section->Child("_dataType")->VariantValue().StringValue();
        zSections->Value(Variant(name), Variant(section));
        zDataTypes[static_cast<size_t>(j)] = name;
    }
}

// Completes a short name: "Hardware" becomes "SPHardware" and then "SPHardwareDataType", while a
// full name stays as it is. A blank name stays empty instead of becoming "SPDataType", and callers
// rely on that to recognise "no type given".
String MacSystemProfiler::pFixDataType(const String& name) {
    String text = name.Trim();
    if (text.IsEmpty()) return String();
    text = String(text.ToUTF8());
    if (text.Left(2) != String("SP")) text = String("SP") + text;
    if (text.Right(8) != String("DataType")) text += String("DataType");
    return text;
}

// --- readers ---

String MacSystemProfiler::DataTypesAsString() const { return String::Join(zDataTypes, " "); }

String MacSystemProfiler::AsText() {
    // The readable text needs a second run without -xml, so it is fetched at the first request and
    // kept. Empty output is not remembered, and the next call runs the tool again.
    if (!zTextProfile.IsEmpty()) return zTextProfile;
    const std::vector<String> nameWords = Words(DataTypesAsString());
    // These names were read from the tool's own output, not taken from the constructor's checked
    // arguments, so they are checked before they become arguments.
    CheckDataTypeWords(nameWords);
    std::vector<String> words{"-detailLevel", zDetailLevelString};
    words.insert(words.end(), nameWords.begin(), nameWords.end());
    zTextProfile = RunTool(ToolPath("system_profiler"), words).output;
    return zTextProfile;
}

Ref<MacPListBrowser> MacSystemProfiler::SectionNode(const String& dataType) {
    String name = pFixDataType(dataType);
    // A blank name is resolved only when the profile has exactly one section; with several there
    // is no single choice, and the lookup goes on with the empty name.
    if (name.IsEmpty() && zDataTypes.size() == 1) name = zDataTypes[0];
    return zSections->Value(Variant(name)).ObjectValue<MacPListBrowser>();
}

// Hands out a clone, since the indexed node is also what the other readers use; Item and Items do
// the same.
Ref<MacPListBrowser> MacSystemProfiler::Section(const String& dataType) { return SectionNode(dataType)->Clone(); }

int64_t MacSystemProfiler::ItemCount(const String& dataType) { return SectionNode(dataType)->Child("_items")->Count(); }

// The index counts from 0, as the loop in Items shows.
Ref<MacPListBrowser> MacSystemProfiler::Item(const String& dataType, int64_t index) {
    return SectionNode(dataType)->Child("_items")->Child(index)->Clone();
}

std::vector<Ref<MacPListBrowser>> MacSystemProfiler::Items(const String& dataType) {
    const Ref<MacPListBrowser> items = SectionNode(dataType)->Child("_items");
    std::vector<Ref<MacPListBrowser>> copies;
    for (int64_t i = 0; i < items->Count(); ++i) copies.push_back(items->Child(i)->Clone());
    return copies;
}

// Returns the value of the first match for `key`, or an empty Variant when the key is blank or
// nothing matches. A data type limits the search to one section; otherwise the sections are tried
// in turn until one has a hit.
Variant MacSystemProfiler::Value(const String& key, const String& dataType, const String& itemValue,
                                 const String& itemKey) {
    const String k = key.Trim();
    if (k.IsEmpty()) return Variant();
    const String ik = itemKey.Trim();
    const String iv = itemValue.Trim();
    const String dt = pFixDataType(dataType);
    std::vector<Ref<MacPListBrowser>> sections;
    if (!dt.IsEmpty()) {
        sections.push_back(zSections->Value(Variant(dt)).ObjectValue<MacPListBrowser>());
    } else {
        for (const Variant& v : zSections->Values()) sections.push_back(v.ObjectValue<MacPListBrowser>());
    }
    using MT = MacPListBrowser::MatchType;
    for (const auto& section : sections) {
        const Ref<MacPListBrowser> items = section->Child("_items");
        MacPListBrowser::NodeList hits;
        // The filter needs both its key and its value. With either one blank, as in the call from
        // pGetSoftwareValue, the key is searched in all items of the section.
        if (ik.IsEmpty() || iv.IsEmpty()) {
            hits = items->FindByKey(k, MT::Exact, true);
        } else {
            // The hit is the leaf holding the filter value, so its parent is the dictionary to
            // search. With itemKey "_name", the leaf is the "_name" entry and the search for `k`
            // starts at the item around it. Only the first such leaf of a section is used, and
            // only text values can match because sameType is set.
            const auto found = items->FindByKeyAndValue(ik, Variant(iv), MT::Exact,
                                                        MacPListBrowser::CaseSensitivity::Insensitive, true, true);
            if (found.empty()) continue;
            hits = found.front()->Parent()->FindByKey(k, MT::Exact, true);
        }
        if (!hits.empty()) return hits.front()->VariantValue();
    }
    return Variant();
}

// --- class-level ---

bool MacSystemProfiler::IsAvailable() {
    // An exception while looking at the path counts as "not available", so callers can use this as
    // a plain test. It checks that the tool exists, not that it runs.
    try {
        return New<framework::FolderItem>(ToolPath("system_profiler").ToUTF8())->Exists();
    } catch (const framework::RuntimeException&) {
        return false;
    }
}

String MacSystemProfiler::pExecute(const std::vector<String>& arguments) {
    return RunTool(ToolPath("system_profiler"), arguments).output;
}

void MacSystemProfiler::ConstructorShared() {
    const Lock lock(State().mutex);
    // Without the tool `inited` stays false, so a later call looks again and can still fill the
    // state once the tool is there.
    if (State().inited || !IsAvailable()) return;
    // Must be set before the filling: pInitHardwareInfo constructs a profiler, whose constructor
    // calls this function again on the same thread. The recursive mutex lets that call in, and
    // only this flag stops endless recursion.
    State().inited = true;
    pInitAllDataTypes();
    pInitHardwareInfo();
    pInitSystemSoftwareInfo();
}

void MacSystemProfiler::pInitAllDataTypes() {
    const Lock lock(State().mutex);
    auto& list = State().allDataTypes;
    // Data already present is kept, as in the other two pInit functions, so a repeated filling
    // runs tools only for what is still empty.
    if (!list.empty()) return;
    const String text = pExecute({"-listDataTypes"}).ReplaceLineEndings("\r").Trim();
    list = text.SplitB("\r");
    // The first line is dropped as a heading: three lines of output leave two names. The test
    // matters because erasing from an empty vector is undefined.
    if (!list.empty()) list.erase(list.begin());
    while (!list.empty() && list.back().IsEmpty()) list.pop_back();
}

std::vector<String> MacSystemProfiler::AllDataTypes() {
    ConstructorShared();
    const Lock lock(State().mutex);
    // The copy is made while the lock is held, so the caller can walk its list freely even if the
    // shared one is reset.
    return State().allDataTypes;
}

String MacSystemProfiler::AllDataTypes(int64_t index) {
    ConstructorShared();
    const Lock lock(State().mutex);
    const auto& list = State().allDataTypes;
    // Valid indexes run from 0 to size - 1. An empty list rejects every index, and the sign is
    // tested before the value is cast to an unsigned type.
    if (index < 0 || index >= static_cast<int64_t>(list.size()))
        throw framework::OutOfBoundsException("AllDataTypes: index " + std::to_string(index) + " outside a list of " +
                                              std::to_string(list.size()) + " data types");
    return list[static_cast<size_t>(index)];
}

void MacSystemProfiler::pInitHardwareInfo() {
    const Lock lock(State().mutex);
    if (State().hardwareInfo) return;
    // Constructs a profiler while holding the mutex, then keeps only the dictionary of the first
    // item, from which the HW_ getters read without another tool run.
    const auto profiler = New<MacSystemProfiler>(DetailLevel::Basic, std::vector<String>{"SPHardwareDataType"});
    const Ref<MacPListBrowser> item = profiler->Section("SPHardwareDataType")->Child("_items")->Child(0);
    State().hardwareInfo = item->VariantValue().ObjectValue<framework::Dictionary>();
}

Variant MacSystemProfiler::pGetHardwareValue(const String& key) {
    ConstructorShared();
    const Lock lock(State().mutex);
    return State().hardwareInfo->Value(Variant(key));
}

void MacSystemProfiler::pInitSystemSoftwareInfo() {
    const Lock lock(State().mutex);
    // Both texts must be present to skip the work; if one is empty, sw_vers runs for both again.
    if (!State().softwareVersion.IsEmpty() && !State().softwareBuild.IsEmpty()) return;
    const String path = ToolPath("sw_vers");
    State().softwareVersion = RunTool(path, {"-productVersion"}).output;
    State().softwareBuild = RunTool(path, {"-buildVersion"}).output;
}

// Nothing is cached here: each call constructs a profiler and so runs the tool. Code that needs
// several software values pays for a run per value.
Variant MacSystemProfiler::pGetSoftwareValue(const String& key) {
    const auto profiler = New<MacSystemProfiler>(DetailLevel::Basic, std::vector<String>{"SPSoftwareDataType"});
    return profiler->Value(key, "", "", "_name");
}

// Turns a text such as "8 GB" into bytes: 8 * 1073741824 = 8589934592. The units are powers of
// 1024. A text without exactly two parts, or with a unit not in the table, gives its leading
// number unscaled, so "512" stays 512.
double MacSystemProfiler::pMemoryStringAsDouble(const String& text) {
    if (text.IsEmpty()) return 0;
    const std::vector<String> parts = text.SplitB(" ");
    double number = parts.empty() ? 0 : parts[0].Val();
    if (parts.size() == 2) {
        static const struct {
            const char* unit;
            double factor;
        } units[] = {{"PB", 1125899906842624.0}, {"TB", 1099511627776.0}, {"GB", 1073741824.0},
                     {"MB", 1048576.0},          {"KB", 1024.0}};
        for (const auto& u : units) {
            if (parts[1] == String(u.unit)) {
                number *= u.factor;
                break;
            }
        }
    }
    return number;
}

// --- hardware getters ---

String MacSystemProfiler::HW_BootROMVersion() { return pGetHardwareValue("boot_rom_version").StringValue(); }
String MacSystemProfiler::HW_BusSpeed() { return pGetHardwareValue("bus_speed").StringValue(); }
String MacSystemProfiler::HW_CPUType() { return pGetHardwareValue("cpu_type").StringValue(); }
String MacSystemProfiler::HW_L2CachePerProcessor() { return pGetHardwareValue("l2_cache_share").StringValue(); }
String MacSystemProfiler::HW_MachineName() { return pGetHardwareValue("machine_name").StringValue(); }
String MacSystemProfiler::HW_Memory() { return pGetHardwareValue("physical_memory").StringValue(); }
String MacSystemProfiler::HW_ModelIdentifier() { return pGetHardwareValue("machine_model").StringValue(); }
// The two counts are returned as Variants, without the text conversion of the other hardware
// getters, so the caller sees the type the profile holds.
Variant MacSystemProfiler::HW_NumberOfCores() { return pGetHardwareValue("number_processors"); }
Variant MacSystemProfiler::HW_NumberOfProcessors() { return pGetHardwareValue("packages"); }
String MacSystemProfiler::HW_ProcessorSpeed() { return pGetHardwareValue("current_processor_speed").StringValue(); }
String MacSystemProfiler::HW_SerialNumber() { return pGetHardwareValue("serial_number").StringValue(); }
String MacSystemProfiler::HW_SMCVersion() { return pGetHardwareValue("SMC_version_system").StringValue(); }
String MacSystemProfiler::HW_UUID() { return pGetHardwareValue("platform_UUID").StringValue(); }

// `cache` refers to a field of the shared state, so it is touched only under the lock. The text is
// fetched between the two locked sections; two threads may therefore both compute the value, and
// the later one stores its result over the first.
double MacSystemProfiler::BytesCached(double& cache, String (*text)()) {
    {
        const Lock lock(State().mutex);
        if (cache != 0) return cache;
    }
    try {
        const double bytes = pMemoryStringAsDouble(text());
        const Lock lock(State().mutex);
        cache = bytes;
        return bytes;
    } catch (...) {
    }
    {
        const Lock lock(State().mutex);
        cache = 0;
        // After a failure `inited` is cleared so that ConstructorShared fills whatever is still
        // empty. This call answers 0, which is also the "not read yet" mark, so the next call
        // tries again.
        State().inited = false;
        ConstructorShared();
    }
    return 0;
}

double MacSystemProfiler::HW_MemoryAsBytes() { return BytesCached(State().memoryBytesCache, &HW_Memory); }
double MacSystemProfiler::HW_L2CachePerProcessorAsBytes() {
    return BytesCached(State().l2BytesCache, &HW_L2CachePerProcessor);
}

// --- software getters ---

namespace {
String SoftwareText(Variant (*get)(const String&), const char* key) { return get(key).StringValue(); }
}  // namespace

String MacSystemProfiler::SW_BootMode() { return SoftwareText(&pGetSoftwareValue, "boot_mode"); }
String MacSystemProfiler::SW_BootVolume() { return SoftwareText(&pGetSoftwareValue, "boot_volume"); }
String MacSystemProfiler::SW_ComputerName() { return SoftwareText(&pGetSoftwareValue, "local_host_name"); }
String MacSystemProfiler::SW_KernelVersion() { return SoftwareText(&pGetSoftwareValue, "kernel_version"); }
String MacSystemProfiler::SW_SystemVersion() { return SoftwareText(&pGetSoftwareValue, "os_version"); }

bool MacSystemProfiler::SW_SecureVMEnabled() {
    return SoftwareText(&pGetSoftwareValue, "secure_vm").InStrB("_enabled") != 0;
}

// Weights go from left to right as days, hours, minutes and seconds: "up 2:03:04:05" gives 172800
// + 10800 + 240 + 5 = 183845. Parts after the fourth are ignored, which also keeps the index
// inside the table.
double MacSystemProfiler::UptimeOf(const String& uptime) {
    const std::vector<String> parts = uptime.Replace("up ", "").SplitB(":");
    static const double weights[] = {86400, 3600, 60, 1};
    double seconds = 0;
    for (size_t i = 0; i < parts.size() && i < 4; ++i) seconds += parts[i].Val() * weights[i];
    return seconds;
}

double MacSystemProfiler::SW_UptimeInSecs() { return UptimeOf(SoftwareText(&pGetSoftwareValue, "uptime")); }

Ref<framework::Date> MacSystemProfiler::SW_BootDate() {
    auto date = New<framework::Date>();
    // Counts back from the fresh date by the uptime, which takes a tool run of its own at each
    // call.
    date->SetTotalSeconds(date->TotalSeconds() - SW_UptimeInSecs());
    return date;
}

String MacSystemProfiler::LongNameOf(const String& userName) {
    // InStrB counts from 1. In "Sample User (suser)" the parenthesis is at 13, so the first 12
    // bytes are taken and the trailing blank is trimmed. Without a parenthesis the whole text is
    // the name.
    const size_t open = userName.InStrB("(");
    return (open == 0 ? userName : userName.LeftB(open - 1)).Trim();
}

String MacSystemProfiler::ShortNameOf(const String& userName) {
    const size_t open = userName.InStrB("(");
    if (open == 0) return userName.Trim();
    const String after = userName.MidB(open + 1);
    // Drops the last byte, taken to be the closing parenthesis: "suser)" becomes "suser". The zero
    // test keeps the length from going below zero when nothing follows the opening one.
    return after.LeftB(after.LenB() == 0 ? 0 : after.LenB() - 1).Trim();
}

String MacSystemProfiler::SW_UserNameLong() { return LongNameOf(SoftwareText(&pGetSoftwareValue, "user_name")); }
String MacSystemProfiler::SW_UserNameShort() { return ShortNameOf(SoftwareText(&pGetSoftwareValue, "user_name")); }

// --- system version ---

String MacSystemProfiler::SystemSoftwareVersion() {
    const Lock lock(State().mutex);
    if (State().versionCache.IsEmpty()) {
        ConstructorShared();
        State().versionCache = State().softwareVersion;
    }
    return State().versionCache;
}

String MacSystemProfiler::SystemSoftwareBuild() {
    const Lock lock(State().mutex);
    if (State().buildCache.IsEmpty()) {
        // Calls the filling function directly instead of ConstructorShared, so a missing build is
        // asked for again even when `inited` is already true.
        pInitSystemSoftwareInfo();
        State().buildCache = State().softwareBuild;
    }
    return State().buildCache;
}

int64_t MacSystemProfiler::SystemSoftwareVersionAsInt() {
    const Lock lock(State().mutex);
    if (State().versionAsIntCache == 0) {
        ConstructorShared();
        State().versionAsIntCache = Carbon::VersionAsInteger(State().softwareVersion);
    }
    return State().versionAsIntCache;
}

String MacSystemProfiler::CurrentSSID() {
    // The short name is completed to "SPAirPortDataType" on the way through the constructor.
    const auto profiler = New<MacSystemProfiler>(std::vector<String>{"AirPort"});
    for (const auto& node : profiler->Profile()->FindByKey("spairport_current_network_information",
                                                           MacPListBrowser::MatchType::Exact, true)) {
        // Takes the first matching node that has a "_name"; matches without one are skipped, and
        // with none left the result is an empty text.
        if (node->HasKey("_name")) return node->Child("_name")->VariantValue().StringValue();
    }
    return String();
}

// Passes when no getter raises and both the version and the build are non-empty; the other values
// are not looked at. It is slow, because the SW_ getters of software values start the tool anew.
bool MacSystemProfiler::SelfTestShared() {
    try {
        HW_BootROMVersion();
        HW_BusSpeed();
        HW_CPUType();
        HW_UUID();
        HW_L2CachePerProcessor();
        HW_MachineName();
        HW_Memory();
        HW_ModelIdentifier();
        HW_NumberOfCores();
        HW_NumberOfProcessors();
        HW_ProcessorSpeed();
        HW_SerialNumber();
        HW_SMCVersion();
        if (SystemSoftwareVersion().IsEmpty()) return false;
        if (SystemSoftwareBuild().IsEmpty()) return false;
        SystemSoftwareVersionAsInt();
        SW_BootDate();
        SW_BootMode();
        SW_BootVolume();
        SW_ComputerName();
        SW_KernelVersion();
        SW_SecureVMEnabled();
        SW_SystemVersion();
        SW_UptimeInSecs();
        SW_UserNameLong();
        SW_UserNameShort();
        return true;
    } catch (...) {
        return false;
    }
}

// --- test-only seams ---

void MacSystemProfiler::SetToolFolderForTesting(const String& folder) {
    const Lock lock(State().mutex);
    // Values already cached stay as they are; ResetSharedForTesting has to follow if they are to
    // be read again from the new folder. An empty folder restores the default.
    State().toolFolder = folder.IsEmpty() ? DefaultToolFolder() : folder;
}

void MacSystemProfiler::SetTimeLimitForTesting(int64_t milliseconds) {
    const Lock lock(State().mutex);
    // Zero or a negative number restores the default limit. The change takes effect at the next
    // run, since RunTool reads the limit each time.
    State().timeLimit = milliseconds > 0 ? milliseconds : kTimeLimit;
}

void MacSystemProfiler::ResetSharedForTesting() {
    const Lock lock(State().mutex);
    Shared& s = State();
    // Clearing the flag alone would not be enough, because the pInit functions skip data that is
    // already there; the fields are emptied with it. The tool folder and the time limit keep their
    // current settings.
    s.inited = false;
    s.allDataTypes.clear();
    s.hardwareInfo = nullptr;
    s.softwareVersion = s.softwareBuild = s.versionCache = s.buildCache = String();
    s.versionAsIntCache = 0;
    s.memoryBytesCache = s.l2BytesCache = 0;
}
