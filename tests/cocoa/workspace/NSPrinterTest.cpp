// Printers come from CUPS's destinations: with the scheduler's socket dead
// there are none, and no name finds one; with a scheduler of the test's own
// (as root: cupsd on a private configuration, a queue added with lpadmin
// that prints to /dev/null) its queue's name, model, PPD tables and paper.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "cocoa/workspace/NSPrinter.h"
#include "cocoa/workspace/NSRunningApplication.h"
#include "platform/objc/AutoreleasePool.h"
#include "support/RunProgram.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSPrinter;
using framework::String;

namespace {

// CUPS_SERVER belongs to the whole process, so it must be unset before another test runs. The
// checks are EXPECT ones, which do not leave the test when they fail, so the last line is still
// reached.
TEST(NSPrinterWithoutScheduler, NoNamesAndNoPrinterForAnyName) {
    platform::objc::AutoreleasePool pool;
    testsupport::TempFolder temp;
    // A socket path where nothing listens: CUPS answers as without a cupsd.
    const std::string socket = temp / "cups.sock";
    ::setenv("CUPS_SERVER", socket.c_str(), 1);
    EXPECT_TRUE(NSPrinter::Names().empty());
    EXPECT_TRUE(NSPrinter::Types().empty());
    // Both lookups must agree on each name, and the empty name counts as unknown like the others.
    for (const char* name : {"GSCUPSDummyPrinter", "Anything", ""}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(NSPrinter::CreateWithName(name).IsNil());
        EXPECT_TRUE(NSPrinter::Get(name).IsNil());
    }
    EXPECT_TRUE(NSPrinter::CreateWithType("Unknown").IsNil());
    EXPECT_TRUE(NSPrinter::CreateWithType("Type Unknown").IsNil());
    ::unsetenv("CUPS_SERVER");
}

// The test printer's description: a level 3 PostScript printer with two
// paper sizes and two keywords of its own (a negative whole number and a
// fraction).
constexpr const char* kTestPpd = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "HBTEST.PPD"
*Manufacturer: "Hostbind"
*Product: "(Hostbind Test Printer)"
*ModelName: "Hostbind Test Printer"
*ShortNickName: "Hostbind Test Printer"
*NickName: "Hostbind Test Printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*LandscapeOrientation: Plus90
*TTRasterizer: Type42
*HBOffset: "-1"
*HBScale: "0.5"
*OpenUI *PageSize/Media Size: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: "<</PageSize[595 842]>>setpagedevice"
*PageRegion Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "18 36 577 806"
*ImageableArea Letter/US Letter: "18 36 594 756"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*PaperDimension Letter/US Letter: "612 792"
*DefaultFont: Courier
*Font Courier: Standard "(002.004S)" Standard ROM
)ppd";

// cupsd in the foreground on a socket in the test's folder, with every
// folder of its own there, ended by pid; CUPS_SERVER names its socket while
// it lives.
class PrivateScheduler {
public:
    // Makes the folders, writes both configuration files, starts cupsd and waits until it answers.
    // Failure is not thrown but shows as Running() being false, so the caller has to check that
    // first. The folder must outlive this object, because the daemon works inside it.
    explicit PrivateScheduler(const testsupport::TempFolder& temp) : socket_(temp / "cups.sock") {
        // The configuration points into these folders, for example to log/error_log, so they are
        // made before the daemon starts.
        for (const char* folder : {"root", "spool", "state", "cache", "tmp", "log"}) {
            std::filesystem::create_directories(temp / folder);
        }
        // FileDevice Yes lets a queue print to a file: address, which the test's queue needs for
        // file:/dev/null.
        const std::string files = temp.Write(
            "cups-files.conf", "FileDevice Yes\nServerRoot " + (temp / "root") + "\nRequestRoot " + (temp / "spool") +
                                   "\nStateDir " + (temp / "state") + "\nCacheDir " + (temp / "cache") + "\nTempDir " +
                                   (temp / "tmp") + "\nErrorLog " + (temp / "log/error_log") + "\nAccessLog " +
                                   (temp / "log/access_log") + "\nPageLog " + (temp / "log/page_log") + "\n");
        // The socket is the one place listened on, so a system scheduler on the usual port is not
        // disturbed. Authentication is off so that lpadmin can add the queue without being asked
        // for a password.
        const std::string config = temp.Write("cupsd.conf", "Listen " + socket_ +
                                                                "\nLogLevel warn\nWebInterface No\nBrowsing Off\n"
                                                                "DefaultAuthType None\n<Location />\n  Order allow,deny\n"
                                                                "  Allow all\n</Location>\n<Policy default>\n"
                                                                "  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                                                "</Policy>\n");
        pid_ = ::fork();
        // With -f the daemon stays in the foreground, so pid_ is cupsd itself and the destructor
        // signals the right process. If exec fails, _exit ends the copy at once without running
        // the test program's exit handlers or flushing its buffers a second time.
        if (pid_ == 0) {
            ::execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", config.c_str(), "-s", files.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid_ < 0) return;
        // Up once lpstat finds it running.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Asks about every 50 ms for up to 60 seconds. When the time runs out, running_ stays
        // false but pid_ stays set, so the destructor still ends the daemon.
        while (std::chrono::steady_clock::now() < deadline) {
            // (lpstat's status is 0 either way: its words tell.)
            if (testsupport::RunProgram({"/usr/bin/lpstat", "-h", socket_, "-r"}).out == "scheduler is running\n") {
                running_ = true;
                break;
            }
            // With WNOHANG the call returns at once, and it returns the pid only if the child has
            // ended and is now reaped. The number may then be given to another process, so pid_
            // goes back to -1 and the destructor leaves it alone.
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (running_) ::setenv("CUPS_SERVER", socket_.c_str(), 1);
    }
    ~PrivateScheduler() {
        ::unsetenv("CUPS_SERVER");
        // The test for a positive pid matters: kill with -1 signals every process it may reach,
        // and this runs as root. Waiting after SIGTERM means that the daemon is gone before its
        // folder is removed.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Two copies would both signal and wait for the same pid.
    PrivateScheduler(const PrivateScheduler&) = delete;
    PrivateScheduler& operator=(const PrivateScheduler&) = delete;
    bool Running() const { return running_; }
    const std::string& Socket() const { return socket_; }

private:
    std::string socket_;
    pid_t pid_ = -1;
    bool running_ = false;
};

TEST(NSPrinterWithScheduler, NamesModelTablesAndPaperOfItsQueue) {
    if (::geteuid() != 0) GTEST_SKIP() << "a scheduler of the test's own needs root";
    if (::access("/usr/sbin/cupsd", X_OK) != 0 || ::access("/usr/sbin/lpadmin", X_OK) != 0) {
        GTEST_SKIP() << "cups-daemon and cups-client are not installed";
    }
    platform::objc::AutoreleasePool pool;
    testsupport::TempFolder temp;
    // Declared after temp, so it is destroyed first and cupsd ends while its folders still exist.
    const PrivateScheduler scheduler(temp);
    ASSERT_TRUE(scheduler.Running()) << testsupport::TempFolder::Read(temp / "log/error_log");
    const std::string ppd = temp.Write("test.ppd", kTestPpd);
    // After -p, the -E option enables the queue and lets it accept jobs; placed before -p it would
    // ask for encryption instead.
    const testsupport::ProgramResult added = testsupport::RunProgram(
        {"/usr/sbin/lpadmin", "-h", scheduler.Socket(), "-p", "HostbindTest", "-E", "-v", "file:/dev/null", "-P", ppd});
    ASSERT_EQ(added.status, 0) << added.err;

    EXPECT_EQ(NSPrinter::Names(), std::vector<String>{"HostbindTest"});
    // The PPD gives the same text as model name, short nickname and nickname, so this does not
    // show which of them the type is taken from.
    EXPECT_EQ(NSPrinter::Types(), std::vector<String>{"Hostbind Test Printer"});
    EXPECT_TRUE(NSPrinter::CreateWithName("GSCUPSDummyPrinter").IsNil());
    EXPECT_TRUE(NSPrinter::CreateWithType("Unknown").IsNil());
    const auto printer = NSPrinter::CreateWithName("HostbindTest");
    ASSERT_FALSE(printer.IsNil());
    EXPECT_EQ(printer->Name(), String("HostbindTest"));
    EXPECT_EQ(printer->Type(), String("Hostbind Test Printer"));
    const auto byType = NSPrinter::CreateWithType("Hostbind Test Printer");
    ASSERT_FALSE(byType.IsNil());
    EXPECT_EQ(byType->Name(), String("HostbindTest"));
    EXPECT_EQ(printer->LanguageLevel(), 3);

    // The tables as GNUstep reads the PPD.
    EXPECT_EQ(printer->IntegerValue("HBOffset", "PPD"), -1);
    // 0.5 has an exact binary form, so the comparison needs no tolerance. Another fraction in the
    // PPD, such as 0.1, might need one.
    EXPECT_EQ(printer->SingleValue("HBScale", "PPD"), 0.5);
    EXPECT_TRUE(printer->IsKeyInTable("HBScale", "PPD"));
    EXPECT_FALSE(printer->IsKeyInTable("HBMissing", "PPD"));
    // A key that is not in the table reads as "", so IsKeyInTable is the call that tells it from
    // an empty value.
    EXPECT_EQ(printer->StringValue("HBMissing", "PPD"), String(""));
    const std::vector<String> sizes = printer->StringListValue("PageSize", "PPD");
    // The sizes are searched for one by one, so the test depends neither on their order nor on
    // other entries in the list.
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), String("A4")), sizes.end());
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), String("Letter")), sizes.end());
    EXPECT_EQ(printer->TableStatus("PPD"), NSPrinter::TableStatus::OK);
    EXPECT_EQ(printer->TableStatus("NoSuchTable"), NSPrinter::TableStatus::NotFound);
    // The sizes are whole sheets in points, 72 to the inch: Letter is 612 / 72 = 8.5 by 792 / 72 =
    // 11 inches. The printable area would be smaller, for A4 577 - 18 = 559 by 806 - 36 = 770.
    for (const auto& [paper, width, height] :
         std::vector<std::tuple<const char*, double, double>>{{"A4", 595, 842}, {"Letter", 612, 792}}) {
        SCOPED_TRACE(paper);
        const Cocoa::NSSize size = printer->PageSize(paper);
        EXPECT_EQ(size.width, width);
        EXPECT_EQ(size.height, height);
    }
}

TEST(NSRunningApplicationLookups, UnknownIdentifiersGiveNil) {
    platform::objc::AutoreleasePool pool;
    // The int64_t picks the lookup by number, while the String below picks the one by identifier.
    // A negative number is no process's id, so this cannot hit a running program by chance.
    EXPECT_TRUE(Cocoa::NSRunningApplication::RunningApplication(int64_t{-12345}).IsNil());
    EXPECT_TRUE(Cocoa::NSRunningApplication::RunningApplication(String("org.hostbind.no-such-application")).IsNil());
    // A wrapper of nothing still converts: "" under the name, itself under
    // the object key.
    const auto nothing = framework::New<Cocoa::NSRunningApplication>(nullptr, false);
    const auto dictionary = static_cast<framework::Ref<framework::Dictionary>>(*nothing);
    EXPECT_EQ(dictionary->Count(), 2);
    EXPECT_EQ(dictionary->Value("Localized Name").StringValue(), String(""));
    EXPECT_EQ(nothing->BundleIdentifier(), String(""));
    // The two URLs differ for a wrapper of nothing: the bundle's is a Ref that is not nil, while
    // the executable's is nil. A caller cannot use IsNil() on the bundle's URL to find out that
    // there is no application.
    EXPECT_FALSE(nothing->BundleURL().IsNil());
    EXPECT_TRUE(nothing->ExecutableURL().IsNil());
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
