// The system-profile reader: runs the system profiler tool, keeps its XML
// output as text and as a property-list tree, and answers sections, items
// and values of it; class-level getters answer single hardware and software
// facts and the system version.
//
// The tools are the stand-ins that platform/tools builds (Linux has neither),
// found in libexec/hostbind/ beside the folder of hostbind's shared libraries
// (in the build tree and in an installed, even moved, prefix). Each run gets an
// argument vector (no shell, so no word of a data-type name can become a
// command or an option) and a time limit of 10 s; a run that passes it, or
// cannot start, gives no output. Data-type words that are not all ASCII
// letters and digits are refused before anything runs.
//
// Class-level state (the data-type list, the hardware table, the version
// texts and the getters' caches) is guarded by one recursive mutex, held
// through the whole shared initialisation: a second thread waits for complete
// tables, and the nested run of the initialisation on the same thread (the
// hardware table is read through a profiler object) does nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/Date.h"
#include "framework/core/Dictionary.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/core/Variant.h"
#include "plist/MacPListBrowser.h"

class MacSystemProfiler : public framework::Object {
public:
    enum class DetailLevel : int64_t { Mini = 0, Basic = 1, Full = 2 };

    // Runs the tool for the data types (each entry of the list is replaced by
    // its completed name) and keeps the profile. NilObjectException, naming
    // the tool and what went wrong, when its output holds no property list.
    MacSystemProfiler(DetailLevel level, std::vector<framework::String>& dataTypes);
    MacSystemProfiler(DetailLevel level, std::vector<framework::String>&& dataTypes);
    // The names joined with blanks into one name, at level Basic.
    explicit MacSystemProfiler(const std::vector<framework::String>& dataTypes);

    virtual framework::String AsText();
    virtual framework::String AsXML() const { return zXMLProfile; }
    virtual std::vector<framework::String> DataTypes() const { return zDataTypes; }
    framework::String DataTypesAsString() const;
    virtual int64_t SectionCount() const { return zSections->Count(); }
    virtual framework::Ref<MacPListBrowser> Profile() const { return zProfile->Clone(); }
    virtual framework::Ref<MacPListBrowser> Section(const framework::String& dataType);
    virtual int64_t ItemCount(const framework::String& dataType);
    virtual framework::Ref<MacPListBrowser> Item(const framework::String& dataType, int64_t index);
    virtual std::vector<framework::Ref<MacPListBrowser>> Items(const framework::String& dataType);
    virtual framework::Variant Value(const framework::String& key, const framework::String& dataType,
                                     const framework::String& itemValue, const framework::String& itemKey);

    static std::vector<framework::String> AllDataTypes();
    static framework::String AllDataTypes(int64_t index);
    static bool IsAvailable();

    // --- hardware facts, from one hardware profile per run ---
    static framework::String HW_BootROMVersion();
    static framework::String HW_BusSpeed();
    static framework::String HW_CPUType();
    static framework::String HW_L2CachePerProcessor();
    static double HW_L2CachePerProcessorAsBytes();
    static framework::String HW_MachineName();
    static framework::String HW_Memory();
    static double HW_MemoryAsBytes();
    static framework::String HW_ModelIdentifier();
    static framework::Variant HW_NumberOfCores();
    static framework::Variant HW_NumberOfProcessors();
    static framework::String HW_ProcessorSpeed();
    static framework::String HW_SerialNumber();
    static framework::String HW_SMCVersion();
    static framework::String HW_UUID();

    // --- software facts, from a new software profile at every call ---
    static framework::Ref<framework::Date> SW_BootDate();
    static framework::String SW_BootMode();
    static framework::String SW_BootVolume();
    static framework::String SW_ComputerName();
    static framework::String SW_KernelVersion();
    static bool SW_SecureVMEnabled();
    static framework::String SW_SystemVersion();
    static double SW_UptimeInSecs();
    static framework::String SW_UserNameLong();
    static framework::String SW_UserNameShort();

    static framework::String SystemSoftwareVersion();
    static framework::String SystemSoftwareBuild();
    static int64_t SystemSoftwareVersionAsInt();
    static framework::String CurrentSSID();
    // True when every getter answers; never raises.
    static bool SelfTestShared();

    // --- test-only seams: the tools' folder and the time limit of a run,
    // and a return to the state of a new process ---
    static void SetToolFolderForTesting(const framework::String& folder);
    static void SetTimeLimitForTesting(int64_t milliseconds);
    static void ResetSharedForTesting();

protected:
    virtual framework::String pFixDataType(const framework::String& name);

    static void ConstructorShared();
    // The tool's standard output (no output for a run that timed out or
    // could not start).
    static framework::String pExecute(const std::vector<framework::String>& arguments);
    static void pInitAllDataTypes();
    static void pInitHardwareInfo();
    static framework::Variant pGetHardwareValue(const framework::String& key);
    static void pInitSystemSoftwareInfo();
    static framework::Variant pGetSoftwareValue(const framework::String& key);
    static double pMemoryStringAsDouble(const framework::String& text);
    // Exposed to the tests of the readings these stand on.
    friend class MacSystemProfilerTestAccess;

    std::vector<framework::String> zDataTypes;
    framework::String zDetailLevelString;
    framework::Ref<MacPListBrowser> zProfile;
    framework::Ref<framework::Dictionary> zSections;
    framework::String zTextProfile;
    framework::String zXMLProfile;

private:
    void Construct(DetailLevel level, std::vector<framework::String>& dataTypes);
    framework::Ref<MacPListBrowser> SectionNode(const framework::String& dataType);
    static double UptimeOf(const framework::String& uptime);
    static framework::String LongNameOf(const framework::String& userName);
    static framework::String ShortNameOf(const framework::String& userName);
    static double BytesCached(double& cache, framework::String (*text)());
};
