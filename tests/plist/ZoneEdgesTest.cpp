// Dates at the ends of the years under zones that move their wall clock past
// them: a list that the readers take loads in every zone and saves back the
// same instants. Each zone runs in a process of its own, as a program
// started under that TZ does; plistutil writes the input and reads what the
// tree wrote.
#include <chrono>
#include <cstdlib>
#include <map>
#include <regex>

#include "PListTreeSupport.h"
#include "framework/core/Date.h"
#include "support/RunProgram.h"
#include "support/ScopedVariable.h"
#include "support/TempFolder.h"

namespace plisttreetest {
namespace HOSTBIND_TEST_UNIT {
namespace {

using testsupport::TempFolder;

// Where the child finds its lists; set for the child only.
constexpr const char* kChildFolder = "HOSTBIND_TEST_ZONE_EDGES_FOLDER";

struct Edge {
    const char* key;
    int year, month, day, hour, minute, second;  // UTC
};

// The first and last moments of the years and a few hours inside them:
// Etc/GMT+12 and St John's move the first ones before year 1, Kolkata,
// Kathmandu, Chatham and Kiritimati the last ones past 9999.
const Edge kEdges[] = {
    {"first", 1, 1, 1, 0, 0, 0},           {"firstHours", 1, 1, 1, 3, 0, 0},
    {"firstHalfDay", 1, 1, 1, 11, 30, 0},  {"lastHalfDay", 9999, 12, 31, 12, 0, 0},
    {"lastHours", 9999, 12, 31, 20, 30, 0}, {"last", 9999, 12, 31, 23, 59, 59},
};

const char* const kZones[] = {"UTC",          "Asia/Kolkata",       "Asia/Kathmandu",
                              "Pacific/Chatham", "Pacific/Kiritimati", "America/St_Johns",
                              "Etc/GMT+12",   "<-0930>9:30"};

double SecondsSince1970(int year, int month, int day, int hour, int minute, int second) {
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / month / day};
    return static_cast<double>(date.time_since_epoch().count()) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
}

double InstantOf(const Edge& e) { return SecondsSince1970(e.year, e.month, e.day, e.hour, e.minute, e.second); }

// Seconds from 1904 to 1970.
constexpr double kUnixEpochSince1904 = 2082844800.0;

std::string InputList() {
    std::string body = "<dict><key>name</key><string>keep me</string>";
    std::string array = "<key>all</key><array>";
    for (const Edge& e : kEdges) {
        char iso[32];
        std::snprintf(iso, sizeof iso, "%04d-%02d-%02dT%02d:%02d:%02dZ", e.year, e.month, e.day, e.hour, e.minute,
                      e.second);
        body += std::string("<key>") + e.key + "</key><date>" + iso + "</date>";
        array += std::string("<date>") + iso + "</date>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + array +
           "</array></dict></plist>\n";
}

// The instants of a tree's dates: each edge under its key and in the array.
void ExpectTheInstants(const NodeRef& tree) {
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->Child("name")->StringValue(), "keep me");
    const NodeRef all = tree->Child("all");
    ASSERT_EQ(all->Count(), static_cast<int64_t>(std::size(kEdges)));
    for (size_t i = 0; i < std::size(kEdges); ++i) {
        SCOPED_TRACE(kEdges[i].key);
        const double instant = InstantOf(kEdges[i]) + kUnixEpochSince1904;
        EXPECT_EQ(tree->Child(kEdges[i].key)->VariantValue().DateValue()->UTCSeconds(), instant);
        EXPECT_EQ(all->Child(static_cast<int64_t>(i))->VariantValue().DateValue()->UTCSeconds(), instant);
    }
    // The listing shows every date.
    EXPECT_EQ(tree->PrettyText().CountFieldsB("<date>"), 2 * std::size(kEdges) + 1);
}

// The dates of plistutil's XML by key (the array's under "all0", "all1", ...).
// Its years below 1000 have fewer than four digits.
std::map<std::string, double> PlistutilDates(const std::string& xml) {
    std::map<std::string, double> dates;
    const std::regex date(R"((?:<key>(\w+)</key>\s*)?<date>(\d{1,5})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)Z</date>)");
    int inArray = 0;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), date); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        const std::string key = m[1].matched ? m[1].str() : "all" + std::to_string(inArray++);
        dates[key] = SecondsSince1970(std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]), std::stoi(m[5]),
                                      std::stoi(m[6]), std::stoi(m[7]));
    }
    return dates;
}

// Child: reads both lists under its TZ, saves each in both formats and
// reads those back.
TEST_F(TreeTest, ZoneEdgesChildLoadsAndSavesEveryInstant) {
    const char* folderPath = std::getenv(kChildFolder);
    if (folderPath == nullptr) GTEST_SKIP() << "run by TreeZoneEdges in a process of its own";
    const std::string folder = folderPath;
    for (const char* input : {"in.xml", "in.bin"}) {
        SCOPED_TRACE(input);
        const NodeRef tree = Node::CreateFromPListFile(New<framework::FolderItem>(folder + "/" + input), true);
        ExpectTheInstants(tree);
        if (!tree) continue;
        for (const bool binary : {false, true}) {
            const std::string out = folder + "/out-" + input + (binary ? ".bin" : ".xml");
            ASSERT_TRUE(tree->SaveToFile(New<framework::FolderItem>(out), binary)) << out;
            ExpectTheInstants(Node::CreateFromPListFile(New<framework::FolderItem>(out), true));
        }
        ExpectTheInstants(Node::CreateFromPListString(tree->XMLValue(), false));
    }
}

TEST(TreeZoneEdges, EveryZoneLoadsTheListAndSavesTheSameInstants) {
    TempFolder shared;
    const std::string xml = shared.Write("in.xml", InputList());
    const auto made = testsupport::RunProgram({HOSTBIND_PLISTUTIL, "-i", xml, "-o", shared / "in.bin", "-f", "bin"});
    ASSERT_EQ(made.status, 0) << made.err;
    for (const char* zone : kZones) {
        SCOPED_TRACE(zone);
        TempFolder folder;
        std::filesystem::copy_file(xml, folder / "in.xml");
        std::filesystem::copy_file(shared / "in.bin", folder / "in.bin");
        testsupport::ProgramResult run;
        {
            const testsupport::ScopedVariable tz("TZ", std::string(zone));
            const testsupport::ScopedVariable child(kChildFolder, folder.Path().string());
            run = testsupport::RunProgram({std::filesystem::read_symlink("/proc/self/exe").string(),
                                           "--gtest_filter=*ZoneEdgesChildLoadsAndSavesEveryInstant"},
                                          std::chrono::minutes(2));
        }
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;
        for (const char* out : {"out-in.xml.xml", "out-in.xml.bin", "out-in.bin.xml", "out-in.bin.bin"}) {
            SCOPED_TRACE(out);
            const std::map<std::string, double> dates = PlistutilDates(PlistutilToXML(folder / out, folder / "seen.xml"));
            ASSERT_EQ(dates.size(), 2 * std::size(kEdges));
            for (size_t i = 0; i < std::size(kEdges); ++i) {
                EXPECT_EQ(dates.at(kEdges[i].key), InstantOf(kEdges[i])) << kEdges[i].key;
                EXPECT_EQ(dates.at("all" + std::to_string(i)), InstantOf(kEdges[i])) << i;
            }
        }
    }
}

}  // namespace
}  // namespace HOSTBIND_TEST_UNIT
}  // namespace plisttreetest
