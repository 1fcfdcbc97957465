/*
 * Checks FolderItem, GetFolderItem and SpecialFolder against the real file system and against
 * fixed path texts. The tests on paths compare text forms and read them back, mostly for items
 * that need not exist. Those on files build their items in a temporary folder with plain system
 * calls, then compare what the class reports. Tests that depend on the environment change it
 * through a scope guard, so the old settings return at the end of each block. Failures show in
 * three ways, which the tests keep apart: a nil item, false with LastErrorCode, or an exception.
 */
#include "framework/system/FolderItem.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "framework/system/Shell.h"
#include "support/TempFolder.h"
#include "support/ZoneEdges.h"

namespace HOSTBIND_TEST_UNIT {

using namespace framework;
using testsupport::TempFolder;

namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    // A null value means that the variable is unset for the scope. setenv copies the value, so it
    // may come from a temporary string; the name is kept as a bare pointer and must outlive the
    // object, as the literals used here do.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change, since the pointer from getenv may not survive
        // setenv or unsetenv.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    // Empty when the variable was not set at all, which the destructor restores by unsetting it;
    // that differs from a variable set to an empty text.
    std::optional<std::string> old_;
};

class FolderItemTest : public ::testing::Test {
protected:
    // Builds a reference to a path and creates nothing, so it also serves for missing items.
    Ref<FolderItem> Item(const std::string& name) const { return New<FolderItem>(temp / name); }
    TempFolder temp;
};

}  // namespace

TEST(FolderItemPaths, NormalisesToAnAbsolutePath) {
    struct Case {
        const char* given;
        const char* native;
    };
    // The result follows from the text alone, as most of these paths need not exist. In the third
    // case the empty part and the "." drop out and ".." takes back "c", which leaves /a/b/d. A
    // ".." at the root stays at the root.
    const Case cases[] = {
        {"/", "/"},
        {"//", "/"},
        {"/a//b/./c/../d/", "/a/b/d"},
        {"/..", "/"},
        {"/a/../..", "/"},
        {"/usr/local/", "/usr/local"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(New<FolderItem>(std::string(c.given))->Path(), c.native) << c.given;
    }
    const std::string cwd = std::filesystem::current_path().string();
    // A relative path starts from the working directory, and an empty text means that directory
    // itself.
    EXPECT_EQ(New<FolderItem>(std::string("x/y"))->Path(), cwd + "/x/y");
    EXPECT_EQ(GetFolderItem(String(""))->Path(), cwd);
}

TEST(FolderItemPaths, NameAndTextForms) {
    struct Case {
        std::string path;
        const char* name;
        const char* url;
        const char* shell;
    };
    // In the URL, "#", "?" and "%" are escaped because they would start a fragment, a query or an
    // escape, and bytes outside ASCII are escaped one by one. The shell form puts a backslash
    // before special characters and leaves those bytes alone. The literals are split before "e"
    // because the hexadecimal escape would otherwise take it in as another digit.
    const Case cases[] = {
        {"/", "/", "file:///", "/"},
        {"/tmp/plain.txt", "plain.txt", "file:///tmp/plain.txt", "/tmp/plain.txt"},
        {"/tmp/two words", "two words", "file:///tmp/two%20words", "/tmp/two\\ words"},
        {"/tmp/a#b?c%d", "a#b?c%d", "file:///tmp/a%23b%3Fc%25d", "/tmp/a\\#b\\?c%d"},
        {"/tmp/it's \"q\"", "it's \"q\"", "file:///tmp/it's%20%22q%22", "/tmp/it\\'s\\ \\\"q\\\""},
        {"/tmp/Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e", "file:///tmp/Gr%C3%BC%C3%9Fe", "/tmp/Gr\xC3\xBC\xC3\x9F" "e"},
        {"/tmp/$HOME;`x`", "$HOME;`x`", "file:///tmp/$HOME;%60x%60", "/tmp/\\$HOME\\;\\`x\\`"},
    };
    for (const auto& c : cases) {
        const auto item = New<FolderItem>(c.path);
        EXPECT_EQ(item->Name().ToUTF8(), c.name) << c.path;
        EXPECT_EQ(item->NativePath().ToUTF8(), c.path);
        EXPECT_EQ(item->URLPath().ToUTF8(), c.url) << c.path;
        EXPECT_EQ(item->ShellPath().ToUTF8(), c.shell) << c.path;
    }
}

TEST(FolderItemPaths, EveryFormReadsBackToTheSameItem) {
    const std::string paths[] = {
        "/tmp/plain", "/tmp/two words", "/tmp/a#b?c%d&e=f", "/tmp/it's \"quoted\"", "/tmp/line\nbreak",
        "/tmp/back\\slash", "/tmp/tab\there", "/tmp/\xC3\xA4\xE2\x82\xAC", "/tmp/*?[x]{y}~!",
    };
    for (const auto& path : paths) {
        const auto item = New<FolderItem>(path);
        // Each text is read back with the kind that produced it. The kind matters: a "%20" is a
        // space in a URL but three plain characters in a native path.
        for (const auto& [text, kind] : {std::pair{item->URLPath(), PathKind::URL},
                                         std::pair{item->ShellPath(), PathKind::Shell},
                                         std::pair{item->NativePath(), PathKind::Native},
                                         std::pair{item->AbsolutePath(), PathKind::Absolute}}) {
            const auto back = GetFolderItem(text, kind);
            ASSERT_FALSE(back.IsNil()) << text.ToUTF8();
            EXPECT_EQ(back->Path(), path) << text.ToUTF8();
        }
    }
}

TEST(FolderItemPaths, AShellReadsTheShellPathAsTheNativePath) {
    // The line break is the hard case: a shell drops a backslash followed by a newline as a line
    // continuation, so a backslash alone cannot protect it.
    const std::string paths[] = {"/tmp/two words", "/tmp/it's \"q\" $HOME `x` *", "/tmp/line\nbreak",
                                 "/tmp/back\\slash;&|<>()"};
    for (const auto& path : paths) {
        Shell shell;
        // The path stands unquoted in the command, so the shell itself undoes the escaping. An
        // unescaped space would give printf two arguments, which "%s" prints joined as
        // /tmp/twowords. printf adds no newline, so the output can be compared exactly.
        shell.Execute(std::vector<String>{"/bin/sh", "-c", "printf %s " + New<FolderItem>(path)->ShellPath().ToUTF8()});
        EXPECT_EQ(shell.ExitCode(), 0) << shell.ErrorOutput().ToUTF8();
        EXPECT_EQ(shell.Result().ToUTF8(), path);
    }
}

TEST(FolderItemPaths, TextsThatAreNoPathOfTheirKindGiveNil) {
    // The URLs fail for another scheme, another host, a path without a leading slash, digits that
    // are not hexadecimal, an escape cut short, and an encoded zero byte. The shell texts end
    // inside a quote or right after a backslash.
    const std::pair<const char*, PathKind> cases[] = {
        {"http://example.org/a", PathKind::URL},
        {"file://otherhost/a", PathKind::URL},
        {"file:relative", PathKind::URL},
        {"file:///a%zzb", PathKind::URL},
        {"file:///a%4", PathKind::URL},
        {"file:///a%00b", PathKind::URL},
        {"/tmp/'unclosed", PathKind::Shell},
        {"/tmp/\"unclosed", PathKind::Shell},
        {"/tmp/trailing\\", PathKind::Shell},
    };
    for (const auto& [text, kind] : cases) {
        // The same bad text gives nil from the function but an exception from the constructor,
        // which has no nil to return.
        EXPECT_TRUE(GetFolderItem(String(text), kind).IsNil()) << text;
        EXPECT_THROW(New<FolderItem>(String(text), kind), UnsupportedFormatException) << text;
    }
    // The explicit length keeps the zero byte in the text; without it the string would end there
    // and name the valid path /tmp/a.
    EXPECT_TRUE(GetFolderItem(String(std::string("/tmp/a\0b", 8), Encodings::UTF8)).IsNil());
    // Accepted spellings of file URLs.
    EXPECT_EQ(GetFolderItem(String("FILE://localhost/tmp/x"), PathKind::URL)->Path(), "/tmp/x");
    EXPECT_EQ(GetFolderItem(String("file:/tmp/x"), PathKind::URL)->Path(), "/tmp/x");
    // The query and the fragment are dropped, which is why URLPath must escape these two
    // characters when they belong to a name.
    EXPECT_EQ(GetFolderItem(String("file:///tmp/x?query#part"), PathKind::URL)->Path(), "/tmp/x");
}

TEST(FolderItemPaths, ParentsEndAtTheRoot) {
    auto item = New<FolderItem>(std::string("/a/b/c"));
    EXPECT_EQ(item->Parent()->Path(), "/a/b");
    EXPECT_EQ(item->Parent()->Parent()->Parent()->Path(), "/");
    // The root has no parent, not itself as parent, so a loop that climbs until nil comes to an
    // end.
    EXPECT_TRUE(item->Parent()->Parent()->Parent()->Parent().IsNil());
}

TEST_F(FolderItemTest, ChildRefusesNamesThatNameNoItem) {
    const auto folder = New<FolderItem>(temp.Path());
    // A child must be one entry directly inside the folder. The empty name and "." would give the
    // folder itself, and the others lead out of it or further down.
    for (const char* name : {"", ".", "..", "a/b", "/"}) {
        EXPECT_TRUE(folder->Child(String(name)).IsNil()) << name;
        EXPECT_TRUE(folder->TrueChild(String(name)).IsNil()) << name;
    }
    EXPECT_TRUE(folder->Child(String(std::string("a\0b", 3), Encodings::UTF8)).IsNil());
    // A name that is not there yet still gives an item, since that is how a new file gets its
    // path. Nil is kept for names that could not be an entry.
    const auto child = folder->Child(String("new file"));
    ASSERT_FALSE(child.IsNil());
    EXPECT_EQ(child->Path(), temp / "new file");
    EXPECT_FALSE(child->Exists());
}

TEST_F(FolderItemTest, ChildResolvesLinksAndTrueChildDoesNot) {
    temp.Write("target.txt", "data");
    ASSERT_EQ(::symlink("target.txt", (temp / "link").c_str()), 0);
    ASSERT_EQ(::symlink("missing", (temp / "broken").c_str()), 0);
    const auto folder = New<FolderItem>(temp.Path());

    const auto resolved = folder->Child(String("link"));
    // canonical is used for the expected path because the temporary folder's own path might
    // contain a link, which resolving would remove as well.
    EXPECT_EQ(resolved->Path(), std::filesystem::canonical(temp / "target.txt").string());
    EXPECT_FALSE(resolved->Alias());

    const auto link = folder->TrueChild(String("link"));
    EXPECT_EQ(link->Path(), temp / "link");
    EXPECT_TRUE(link->Alias());
    // The length is that of the target's content, "data". The link itself would report 10, the
    // length of the text "target.txt".
    EXPECT_EQ(link->Length(), 4);

    // Links on the way are resolved as the system resolves them: a ".." after
    // a link to a folder leaves that folder's real parent.
    ASSERT_EQ(::mkdir((temp / "sub").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((temp / "sub/deeper").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("sub/deeper", (temp / "deeper").c_str()), 0);
    ASSERT_EQ(::symlink("../target.txt", (temp / "sub/up").c_str()), 0);
    // "deeper" leads to sub/deeper, so ".." lands in sub, and sub/up leads back to target.txt.
    // Cancelling "deeper/.." as text would look for "up" in the temporary folder, where there is
    // none.
    ASSERT_EQ(::symlink("deeper/../up", (temp / "through").c_str()), 0);
    // Adds a link with an absolute target that is itself a link, so resolving has to go on through
    // the whole chain.
    ASSERT_EQ(::symlink((temp / "through").c_str(), (temp / "absolute").c_str()), 0);
    for (const char* name : {"through", "absolute"}) {
        EXPECT_EQ(folder->Child(String(name))->Path(), std::filesystem::canonical(temp / name).string()) << name;
    }

    // A link whose target is gone gives the link itself.
    const auto broken = folder->Child(String("broken"));
    EXPECT_EQ(broken->Path(), temp / "broken");
    // Exists answers for the link itself here; a check that followed the link would find nothing.
    EXPECT_TRUE(broken->Exists());
    EXPECT_FALSE(broken->Directory());
}

TEST_F(FolderItemTest, StateOfFilesAndFolders) {
    temp.Write("file", "12345");
    ASSERT_EQ(::mkdir((temp / "folder").c_str(), 0755), 0);
    const auto file = Item("file");
    const auto folder = Item("folder");
    const auto missing = Item("missing");

    EXPECT_TRUE(file->Exists());
    EXPECT_FALSE(file->Directory());
    EXPECT_EQ(file->Length(), 5);
    EXPECT_TRUE(folder->Exists());
    EXPECT_TRUE(folder->Directory());
    // Folders and missing items both report 0, as an empty file would, so Length cannot tell them
    // apart; Exists and Directory can.
    EXPECT_EQ(folder->Length(), 0);
    EXPECT_FALSE(missing->Exists());
    EXPECT_FALSE(missing->Directory());
    EXPECT_EQ(missing->Length(), 0);
    EXPECT_TRUE(file->IsReadable());
    EXPECT_TRUE(file->IsWriteable());
    EXPECT_FALSE(missing->IsReadable());
    // The closing slash depends on what is on disk: an existing folder gets one, while a file does
    // not.
    EXPECT_TRUE(folder->URLPath().ToUTF8().ends_with("/folder/"));
    EXPECT_TRUE(file->URLPath().ToUTF8().ends_with("/file"));
}

TEST_F(FolderItemTest, DeleteAndCreateAsFolderReportFailures) {
    temp.Write("file", "x");
    const auto file = Item("file");
    // The item stays usable after its file is gone, because it refers to a path; the calls below
    // ask about that same path again.
    EXPECT_TRUE(file->Delete());
    EXPECT_EQ(file->LastErrorCode(), 0);
    EXPECT_FALSE(file->Exists());

    // Deleting what is not there fails quietly.
    EXPECT_FALSE(file->Delete());
    EXPECT_EQ(file->LastErrorCode(), ENOENT);

    const auto folder = Item("folder");
    EXPECT_TRUE(folder->CreateAsFolder());
    EXPECT_TRUE(folder->CreateAsFolder());  // already there
    temp.Write("folder/inside", "x");
    // Delete does not empty a folder; what is inside has to be deleted first, as the next steps
    // do.
    EXPECT_FALSE(folder->Delete());
    EXPECT_EQ(folder->LastErrorCode(), ENOTEMPTY);
    EXPECT_TRUE(folder->Child(String("inside"))->Delete());
    EXPECT_TRUE(folder->Delete());

    temp.Write("plain", "x");
    const auto plain = Item("plain");
    // An existing folder counts as success, but a file of that name does not, and the file stays
    // as it is.
    EXPECT_FALSE(plain->CreateAsFolder());
    EXPECT_EQ(plain->LastErrorCode(), EEXIST);
    // Only the last part of the path is created; missing parents make the call fail.
    const auto orphan = Item("no/such/parent");
    EXPECT_FALSE(orphan->CreateAsFolder());
    EXPECT_EQ(orphan->LastErrorCode(), ENOENT);
}

TEST_F(FolderItemTest, ChildrenInNameOrder) {
    // The files are written out of order, so a listing in order of creation would fail the checks
    // below.
    for (const char* name : {"b", "a", "c"}) temp.Write(name, name);
    ASSERT_EQ(::symlink("a", (temp / "d").c_str()), 0);
    const auto folder = New<FolderItem>(temp.Path());
    ASSERT_EQ(folder->Count(), 4);
    EXPECT_EQ(folder->Item(1)->Name().ToUTF8(), "a");
    EXPECT_EQ(folder->Item(3)->Name().ToUTF8(), "c");
    // Places are given by the entry's own name: the link "d" comes fourth, although the item
    // returned for it is named "a".
    EXPECT_EQ(folder->Item(4)->Name().ToUTF8(), "a");  // the link, resolved
    EXPECT_EQ(folder->TrueItem(4)->Name().ToUTF8(), "d");
    // Items are counted from 1 to Count, and a number on either side of that range gives nil.
    EXPECT_TRUE(folder->Item(0).IsNil());
    EXPECT_TRUE(folder->Item(5).IsNil());
    EXPECT_EQ(Item("a")->Count(), 0);
}

TEST_F(FolderItemTest, Dates) {
    temp.Write("file", "x");
    const auto file = Item("file");
    struct stat st{};
    ASSERT_EQ(::stat(file->Path().c_str(), &st), 0);
    const auto modified = file->ModificationDate();
    ASSERT_FALSE(modified.IsNil());
    constexpr double kUnixEpochSince1904 = 2082844800.0;
    // TotalSeconds counts local time from 1904, so the offset in hours is taken off first, 7200
    // seconds for an offset of 2. The constant is the 24107 days from 1904 to 1970, times 86400.
    const double moment = modified->TotalSeconds() - 3600 * modified->GMTOffset() - kUnixEpochSince1904;
    EXPECT_NEAR(moment, static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9, 1e-3);
    const auto created = file->CreationDate();
    ASSERT_FALSE(created.IsNil());
    EXPECT_LE(created->Compare(*modified), 0);

    const auto past = New<Date>(2001, 2, 3, 4, 5, 6, 0.0);
    ASSERT_TRUE(file->SetModificationDate(past));
    EXPECT_EQ(file->ModificationDate()->Compare(*past), 0);

    // A missing file is reported by nil or false here, not by an exception.
    EXPECT_TRUE(Item("missing")->ModificationDate().IsNil());
    EXPECT_TRUE(Item("missing")->CreationDate().IsNil());
    EXPECT_FALSE(Item("missing")->SetModificationDate(past));
}

// A file time that the local zone shows past the years keeps its instant. On
// tmpfs, which holds such times (ext4 keeps 1901 to 2446).
TEST(FolderItemDates, TimesAtTheEndsOfTheYearsKeepTheirInstantInEveryZone) {
    // The array must be writable, because mkstemp replaces the X characters in it with the name it
    // chose.
    char path[] = "/dev/shm/hostbind-edge-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) GTEST_SKIP() << "no tmpfs at /dev/shm";
    ::close(fd);
    const auto file = New<FolderItem>(std::string(path));
    for (const testsupport::ZoneEdge& edge : testsupport::ZoneEdges()) {
        SCOPED_TRACE(edge.zone);
        const testsupport::ScopedZone zone(edge.zone);
        // UTIME_OMIT leaves the access time untouched, so that only the modification time is set.
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(edge.secondsSince1970), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path, times, 0), 0);
        struct stat st{};
        ASSERT_EQ(::stat(path, &st), 0);
        if (st.st_mtim.tv_sec != times[1].tv_sec) continue;  // a file system that cannot hold it
        const auto modified = file->ModificationDate();
        ASSERT_FALSE(modified.IsNil());
        EXPECT_EQ(modified->UTCSeconds() - 2082844800.0, edge.secondsSince1970);
        // Writing back the date just read must give the same second. A date that had been shifted
        // to fit the local calendar would show up as a changed file time.
        ASSERT_TRUE(file->SetModificationDate(modified));
        ASSERT_EQ(::stat(path, &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, times[1].tv_sec);
    }
    ::unlink(path);
}

TEST_F(FolderItemTest, MacTypeAndCreatorAreExtendedAttributes) {
    temp.Write("doc.3dmf", "x");
    const auto file = Item("doc.3dmf");
    EXPECT_EQ(file->MacType().ToUTF8(), "");
    file->SetMacType(String("TEXT"));
    // Type and creator are kept separately: removing the type below must leave the creator
    // readable.
    file->SetMacCreator(String("MVQR"));
    EXPECT_EQ(file->MacType().ToUTF8(), "TEXT");
    EXPECT_EQ(file->MacCreator().ToUTF8(), "MVQR");
    // The empty code removes it; removing an absent one is no failure.
    file->SetMacType(String(""));
    EXPECT_EQ(file->MacType().ToUTF8(), "");
    file->SetMacType(String(""));
    EXPECT_EQ(file->LastErrorCode(), 0);
    // The codes survive a fresh reference to the same file.
    EXPECT_EQ(Item("doc.3dmf")->MacCreator().ToUTF8(), "MVQR");
    // A code of the wrong length is the caller's mistake and raises an exception.
    EXPECT_THROW(file->SetMacType(String("TOOLONG")), InvalidArgumentException);
}

TEST(FolderItemMacCodes, AFileSystemWithoutAttributesKeepsNoCodesSilently) {
    auto proc = New<FolderItem>(std::string("/proc/version"));
    // The call reports success although nothing is stored, so only reading the code back shows
    // that it was not kept.
    proc->SetMacCreator(String("MVQR"));
    EXPECT_EQ(proc->LastErrorCode(), 0);
    EXPECT_EQ(proc->MacCreator().ToUTF8(), "");
}

TEST(FolderItemVolumes, TheRootIsTheFirstVolume) {
    ASSERT_GE(FolderItem::VolumeCount(), 1);
    // Volumes are counted from 0, unlike a folder's items, which start at 1.
    EXPECT_EQ(FolderItem::Volume(0)->Path(), "/");
    EXPECT_TRUE(FolderItem::Volume(-1).IsNil());
    EXPECT_TRUE(FolderItem::Volume(FolderItem::VolumeCount()).IsNil());
    EXPECT_EQ(FolderItem::Volume(0)->MacVRefNum(), -100);
    // Numbers go down from -100, the root's, so an existing item on any volume has at most that; 0
    // stands for an item that does not exist.
    EXPECT_LE(New<FolderItem>(std::string("/etc/hostname"))->MacVRefNum(), -100);
    EXPECT_EQ(New<FolderItem>(std::string("/no/such/item"))->MacVRefNum(), 0);
}

TEST(SpecialFolders, PreferencesFollowTheConfigurationHome) {
    TempFolder temp;
    {
        ScopedEnv config("XDG_CONFIG_HOME", (temp / "config").c_str());
        const auto preferences = SpecialFolder::Preferences();
        ASSERT_FALSE(preferences.IsNil());
        EXPECT_EQ(preferences->Path(), temp / "config");
        EXPECT_TRUE(preferences->Directory());  // made when missing
    }
    {
        // A relative setting is not a valid one: the default applies.
        ScopedEnv config("XDG_CONFIG_HOME", "relative/config");
        // HOME is redirected as well, because asking for the folder creates it when missing, which
        // would otherwise happen in the real home folder.
        ScopedEnv home("HOME", temp.Path().c_str());
        EXPECT_EQ(SpecialFolder::Preferences()->Path(), temp / ".config");
        EXPECT_EQ(SpecialFolder::UserHome()->Path(), temp.Path());
    }
    {
        ScopedEnv config("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", temp.Path().c_str());
        EXPECT_EQ(SpecialFolder::Preferences()->Path(), temp / ".config");
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        // Neither .local nor share exists yet, so the missing parent is made too, unlike with
        // CreateAsFolder.
        EXPECT_EQ(SpecialFolder::ApplicationData()->Path(), temp / ".local/share");
        EXPECT_TRUE(SpecialFolder::ApplicationData()->Directory());
    }
    {
        // Something other than a folder where the folder belongs: none.
        temp.Write("file", "x");
        ScopedEnv config("XDG_CONFIG_HOME", (temp / "file").c_str());
        // The file is not replaced, and the default under HOME does not step in either.
        EXPECT_TRUE(SpecialFolder::Preferences().IsNil());
    }
}

TEST(SpecialFolders, Temporary) {
    TempFolder temp;
    {
        ScopedEnv tmp("TMPDIR", temp.Path().c_str());
        EXPECT_EQ(SpecialFolder::Temporary()->Path(), temp.Path());
    }
    {
        ScopedEnv tmp("TMPDIR", (temp / "missing").c_str());
        // A missing TMPDIR folder is not created, as the configuration folder would be; /tmp is
        // used instead.
        EXPECT_EQ(SpecialFolder::Temporary()->Path(), "/tmp");
    }
    EXPECT_EQ(SpecialFolder::CurrentWorkingDirectory()->Path(), std::filesystem::current_path().string());
}

}  // namespace HOSTBIND_TEST_UNIT
