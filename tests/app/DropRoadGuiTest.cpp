// The whole drop road, through the application: meshdrop-drop starts it,
// drops files on its main window and reports the message boxes and the label.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/system/Shell.h"
#include "AppRunFixture.h"
#include "support/GuiRoad.h"
#include "support/OtherUser.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

namespace fs = std::filesystem;

namespace {

using apptest::Slurp;

struct Outcome {
    std::vector<std::string> boxes;
    std::string label;
    int exitCode = -1;
};

class DropRoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("drop-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Fixture(const std::string& name, const std::string& as = "") {
        const fs::path target = dir_ / (as.empty() ? name : as);
        fs::copy_file(fs::path(APP_TEST_DATA) / name, target);
        return target;
    }
    fs::path Write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return dir_ / name;
    }

    // With a preference folder, the application's preference file is read
    // from and saved to that folder; with a file-size limit, the program runs
    // under it (RLIMIT_FSIZE, set by prlimit before it starts the program).
    Outcome Drop(const std::vector<fs::path>& files, const fs::path& preferences = {}, int limitSeconds = 60,
                 unsigned long fileSizeLimit = 0) {
        std::vector<framework::String> args;
        if (fileSizeLimit != 0) args = {"/usr/bin/prlimit", "--fsize=" + std::to_string(fileSizeLimit), "--"};
        if (!preferences.empty()) {
            args.emplace_back("/usr/bin/env");
            args.emplace_back("XDG_CONFIG_HOME=" + preferences.string());
        }
        args.emplace_back(MESHDROP_DROP_TOOL);
        for (const auto& f : files) args.emplace_back(f.string());
        framework::Shell shell;
        shell.SetTimeOut(limitSeconds * 1000);
        shell.Execute(args);
        Outcome out;
        out.exitCode = shell.ExitCode();
        std::istringstream lines(shell.Result().ToUTF8());
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("box: ", 0) == 0) out.boxes.push_back(line.substr(5));
            if (line.rfind("label: ", 0) == 0) out.label = line.substr(7);
        }
        EXPECT_FALSE(shell.TimedOut()) << shell.Result().ToUTF8() << shell.ErrorOutput().ToUTF8();
        return out;
    }

    fs::path dir_;
};

}  // namespace

TEST_F(DropRoadTest, AConvertedFileIsWrittenBesideTheDroppedOne) {
    const auto x = Fixture("cube.x");
    Write("cube.3dmf", "an older conversion");
    const Outcome o = Drop({x, Fixture("tetrahedron.x")});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_TRUE(o.boxes.empty());
    EXPECT_EQ(o.label, "The \"cube.3dmf\" file has been successfuly created.");
    EXPECT_EQ(Slurp(dir_ / "cube.3dmf"), Slurp(fs::path(APP_TEST_DATA) / "cube.3dmf"));
    EXPECT_FALSE(fs::exists(dir_ / "tetrahedron.3dmf")) << "only the first dropped file is converted";
    char creator[8] = {};
    if (::getxattr((dir_ / "cube.3dmf").c_str(), "user.mac.creator", creator, sizeof creator) == 4) {
        EXPECT_STREQ(creator, "MVQR");
    }
}

TEST_F(DropRoadTest, SkippedFaceSizesAreReportedOnceEach) {
    const Outcome o = Drop({Fixture("pentagon.x", "PENTAGON.X")});
    ASSERT_EQ(o.boxes.size(), 1u);
    EXPECT_EQ(o.boxes[0], "Faces with 5 vertices are not processed. The resulting 3DMF file might be corrupted.");
    EXPECT_EQ(o.label, "The \"PENTAGON.3dmf\" file has been successfuly created.");
    EXPECT_EQ(Slurp(dir_ / "PENTAGON.3dmf"), Slurp(fs::path(APP_TEST_DATA) / "pentagon.3dmf"));
}

TEST_F(DropRoadTest, InputWithoutAReadableMeshWritesNothing) {
    struct Case {
        std::string name;
        std::string text;
    } cases[] = {
        {"binary.x", std::string("xof 0302bin 0032\x01\x00\x04\x00\x00\x00Mesh\x0a\x00", 28)},
        {"empty.x", ""},
        {"huge.x", "xof 0302txt 0064\nMesh {\n 99999999999999999999;\n 1;2;3;;\n}\n"},
        {"only faces.x", "Mesh Broken {\n 0;\n 4;\n 3;0,1,2;;\n}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome o = Drop({Write(c.name, c.text)});
        const std::string message = "No mesh could be read from the \"" + c.name + "\" file.";
        EXPECT_EQ(o.label, message);
        EXPECT_EQ(o.boxes, std::vector<std::string>{message});
    }
    for (const auto& entry : fs::directory_iterator(dir_)) EXPECT_NE(entry.path().extension(), ".3dmf");
}

TEST_F(DropRoadTest, MissingFilesFoldersAndBlockedTargetsAreReported) {
    const Outcome missing = Drop({dir_ / "gone.x"});
    EXPECT_EQ(missing.label, "The dropped file does not exist.");
    EXPECT_EQ(missing.boxes, std::vector<std::string>{"The dropped file does not exist."});

    fs::create_directory(dir_ / "folder.x");
    const Outcome folder = Drop({dir_ / "folder.x"});
    EXPECT_EQ(folder.label, "The \"folder.x\" file could not be opened.");

    // A folder in place of the output: reported, and left as it was.
    const auto x = Fixture("tetrahedron.x");
    fs::create_directory(dir_ / "tetrahedron.3dmf");
    const Outcome blocked = Drop({x});
    EXPECT_EQ(blocked.label, "The \"tetrahedron.3dmf\" file could not be created.");
    EXPECT_EQ(blocked.boxes, std::vector<std::string>{blocked.label});
    EXPECT_TRUE(fs::is_directory(dir_ / "tetrahedron.3dmf"));
}

// A FIFO or a device as the dropped file, as the output name and as the
// preference file: each is refused with the message for a file that cannot
// be opened or made, at once, and stays as it was. The program waited for
// good in open() on a FIFO (dropped, or as the preference file at launch),
// in write() on an output FIFO whose reader did not read, and read a device
// without end.
TEST_F(DropRoadTest, FIFOsAndDevicesAreRefusedAndLeftAsTheyAre) {
    const std::string cube = Slurp(fs::path(APP_TEST_DATA) / "cube.x");
    struct Row {
        const char* what;
        std::string dropped;         // its name
        const char* droppedNode;     // "fifo", a device to link to, or "" for a copy of cube.x
        const char* outputNode;      // the same for cube.3dmf beside it ("": none there)
        const char* preferenceNode;  // the same for the preference file ("": none there)
        std::string label;
    };
    const Row rows[] = {
        {"a dropped FIFO, the preference file a FIFO", "a.x", "fifo", "", "fifo",
         "The \"a.x\" file could not be opened."},
        {"a dropped link to /dev/zero, the preference file a link to it", "b.x", "/dev/zero", "", "/dev/zero",
         "The \"b.x\" file could not be opened."},
        {"the output a FIFO whose reader does not read, the preference file a link to /dev/full", "cube.x", "",
         "fifo", "/dev/full", "The \"cube.3dmf\" file could not be created."},
        {"the output a link to /dev/null", "cube.x", "", "/dev/null", "", "The \"cube.3dmf\" file could not be created."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(dir_);
        const fs::path preferences = dir_ / "preferences";
        fs::create_directories(preferences);
        std::vector<int> heldOpen;
        // A reader that holds a FIFO open and never reads, so that the pipe
        // fills; a link to a device.
        const auto make = [&heldOpen](const fs::path& path, const std::string& node) {
            if (node.empty()) return;
            if (node == "fifo") {
                ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
                heldOpen.push_back(::open(path.c_str(), O_RDONLY | O_NONBLOCK));
            } else {
                fs::create_symlink(node, path);
            }
        };
        const fs::path dropped = dir_ / row.dropped;
        if (*row.droppedNode == '\0') {
            Write(row.dropped, cube);
        } else {
            make(dropped, row.droppedNode);
        }
        make(dir_ / "cube.3dmf", row.outputNode);
        make(preferences / "Meshdrop", row.preferenceNode);

        const Outcome o = Drop({dropped}, preferences, 30);
        std::vector<std::string> boxes{row.label};
        if (*row.preferenceNode != '\0') boxes.emplace_back("The preferences file could not be created.");
        EXPECT_EQ(o.label, row.label);
        EXPECT_EQ(o.boxes, boxes);
        EXPECT_EQ(o.exitCode, 0);
        for (const int fd : heldOpen) {
            char byte;
            EXPECT_LE(::read(fd, &byte, 1), 0) << "nothing went into the FIFO";
            ::close(fd);
        }
        const auto kind = [](const fs::path& path, const std::string& node) {
            return node == "fifo" ? fs::is_fifo(fs::symlink_status(path))
                                  : fs::is_symlink(path) && fs::read_symlink(path) == node;
        };
        if (*row.droppedNode != '\0') {
            EXPECT_TRUE(kind(dropped, row.droppedNode));
        } else {
            EXPECT_EQ(Slurp(dropped), cube);
        }
        if (*row.outputNode != '\0') {
            EXPECT_TRUE(kind(dir_ / "cube.3dmf", row.outputNode));
        }
        if (*row.preferenceNode != '\0') {
            EXPECT_TRUE(kind(preferences / "Meshdrop", row.preferenceNode));
        }
        // Nothing else was made: no output, no temporary file.
        size_t names = 0;
        for (const auto& entry : fs::directory_iterator(dir_)) names += entry.path().filename() != "preferences";
        EXPECT_EQ(names, *row.outputNode != '\0' ? 2u : 1u);
        // The preference file, as it was or as it was saved, and nothing beside it.
        size_t saved = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(preferences)) ++saved;
        EXPECT_EQ(saved, 1u);
    }
}

// --- drops on the running program while it converts ---

namespace {

// A DirectX mesh of `vertices` vertices in quads, as an exporter writes one
// (about 30 bytes a vertex).
std::string LargeMesh(int vertices) {
    std::string text =
        "xof 0303txt 0032\ntemplate Mesh {\n <3d82ab44-62da-11cf-ab39-0020af71e433>\n DWORD nVertices;\n}\n";
    text.reserve(static_cast<size_t>(vertices) * 32);
    char line[96];
    const auto add = [&](int length) { text.append(line, static_cast<size_t>(length)); };
    add(std::snprintf(line, sizeof line, "Mesh {\n %d;\n", vertices));
    for (int i = 0; i < vertices; ++i) {
        add(std::snprintf(line, sizeof line, " %d.%03d;%d.%03d;%d.5;%c\n", i % 1000, i % 997, i / 1000, i % 991, i % 7,
                          i == vertices - 1 ? ';' : ','));
    }
    const int faces = vertices / 4;
    add(std::snprintf(line, sizeof line, " %d;\n", faces));
    for (int j = 0; j < faces; ++j) {
        const int a = 4 * j;
        add(std::snprintf(line, sizeof line, " 4;%d,%d,%d,%d;%c\n", a, a + 1, a + 2, a + 3, j == faces - 1 ? ';' : ','));
    }
    return text + "}\n";
}

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace

// A file-size limit is taken as a full disk: the output that would pass it
// is reported as a file that could not be created, the older output stays
// whole and no temporary file is left. The program died of SIGXFSZ in the
// middle of the write and left its temporary file beside the older output.
TEST_F(DropRoadTest, AFileSizeLimitIsReportedAsAFileThatCouldNotBeCreated) {
    const std::string mesh = LargeMesh(8000);
    Write("big.x", mesh);
    Write("big.3dmf", "an older conversion");
    const fs::path preferences = dir_ / "preferences";
    fs::create_directories(preferences);
    // The 3DMF text of 8,000 vertices is about 190 KB; the mesh 180 KB.
    const Outcome o = Drop({dir_ / "big.x"}, preferences, 60, 64 * 1024);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.label, "The \"big.3dmf\" file could not be created.");
    EXPECT_EQ(o.boxes, std::vector<std::string>{o.label});
    EXPECT_EQ(Slurp(dir_ / "big.3dmf"), "an older conversion");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"big.3dmf", "big.x", "preferences"}));
    EXPECT_TRUE(fs::exists(preferences / "Meshdrop")) << "the preferences were saved at the end";
}

// A link that another user left at the output's name in a sticky folder that
// everyone may write (as /tmp) is not followed, as the kernel follows no
// such link for the program: the output is reported as a file that could not
// be created and the file the link names stays as it was, or is not made.
// Meshdrop wrote its text into the other user's choice of file: any file
// the person who dropped may write.
TEST_F(DropRoadTest, AnotherUsersLinkAtTheOutputsNameIsNotFollowed) {
    if (!testsupport::CanPlayOtherUser()) GTEST_SKIP() << "another user is needed: a run as root";
    const testsupport::SharedFolderScene scene(dir_.string());
    const std::string cube = Slurp(fs::path(APP_TEST_DATA) / "cube.x");
    const std::string missing = dir_ / "private" / "made";
    struct Row {
        const char* name;
        std::string target;
    };
    for (const Row& row : {Row{"m", scene.secret}, Row{"n", missing}}) {
        SCOPED_TRACE(row.target);
        const std::string dropped = scene.shared + "/" + row.name + ".x";
        const std::string output = scene.shared + "/" + row.name + ".3dmf";
        ASSERT_EQ(testsupport::AsOtherUser([&]() -> std::string {
                      std::ofstream(dropped, std::ios::binary) << cube;
                      return ::symlink(row.target.c_str(), output.c_str()) == 0 ? "" : "no link";
                  }),
                  "");
        const Outcome o = Drop({dropped});
        EXPECT_EQ(o.exitCode, 0);
        const std::string label = "The \"" + std::string(row.name) + ".3dmf\" file could not be created.";
        EXPECT_EQ(o.label, label);
        EXPECT_EQ(o.boxes, std::vector<std::string>{label});
        EXPECT_TRUE(fs::is_symlink(output));
    }
    EXPECT_EQ(Slurp(scene.secret), "SECRET\n");
    EXPECT_FALSE(fs::exists(missing));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(scene.shared)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"m.3dmf", "m.x", "n.3dmf", "n.x"}));
}

class BusyDropRoadTest : public ::testing::TestWithParam<testsupport::GuiRoadCase> {};

// Files dragged onto the main window while it converts a large file get no
// answer, and their sources give up and go; a drag that waits is answered
// once the conversion ended. The program died of SIGSEGV when it handled
// the drags left so (in every run with two of them); now it converts the
// file of the drag that waited, and then one dropped later, each after the
// one before, and nothing of the drags that were given up.
TEST_P(BusyDropRoadTest, DragsGivenUpWhileItConvertsLeaveItTakingTheNextDrops) {
    // 300,000 vertices, 9 MB: from the drop to the written file 3.4 s in the
    // plain build and 5.8 s in the sanitizer build (the conversion's three
    // pauses of a second included; 1,000,000 vertices took 3.8 s and 10.5 s).
    // The drags give up after a second.
    constexpr int kVertices = 300000;
    const testsupport::TempFolder config;
    const testsupport::TempFolder files;
    const std::string large = files.Write("large.x", LargeMesh(kVertices));
    const std::string cube = apptest::Slurp(fs::path(APP_TEST_DATA) / "cube.x");
    // (The road takes the names apart at blanks.)
    const std::string givenUp = files.Write("given-up.x", cube);
    const std::string waiting = files.Write("waiting.x", cube);
    const std::string later = files.Write("later.x", cube);
    const auto result = testsupport::WalkGuiRoad(
        {HOSTBIND_OWN_DISPLAY, HOSTBIND_GUI_ROAD, HOSTBIND_X_REQUEST_CLOSE, HOSTBIND_X_DROP_FILES}, GetParam(),
        "Meshdrop", "", {"/usr/bin/env", "XDG_CONFIG_HOME=" + config.Path().string(), MESHDROP_APPLICATION}, large,
        {"HOSTBIND_ROAD_DROP_MORE=" + givenUp + " " + waiting + " " + later,
         "HOSTBIND_ROAD_WAIT_FOR=" + (files / "large.3dmf") + " " + (files / "waiting.3dmf") + " " +
             (files / "later.3dmf")});
    testsupport::ExpectSoundGuiRoad(result, GetParam().road, "Meshdrop", "Meshdrop");
    const std::string expected = apptest::Slurp(fs::path(APP_TEST_DATA) / "cube.3dmf");
    EXPECT_EQ(testsupport::TempFolder::Read(files / "waiting.3dmf"), expected);
    EXPECT_EQ(testsupport::TempFolder::Read(files / "later.3dmf"), expected);
    EXPECT_FALSE(fs::exists(files / "given-up.3dmf")) << "a drag given up dropped nothing";
    const std::string converted = testsupport::TempFolder::Read(files / "large.3dmf");
    // Two triangles for each quad, a line for each vertex, eleven of the frame.
    EXPECT_EQ(Lines(converted), size_t{11} + kVertices / 2 + kVertices);
    EXPECT_NE(converted.find("\n150000 0 0 0 300000 0\n"), std::string::npos);
}

class FloodedDropRoadTest : public ::testing::TestWithParam<testsupport::GuiRoadCase> {};

// A client that floods the main window with drags and never answers them
// costs only its own drags: a file dropped behind a hundred of them is
// converted, and the window manager's close request behind a hundred more
// ends the program (each held the program half a second: 49 s).
TEST_P(FloodedDropRoadTest, ADropAndTheCloseRequestBehindTheFloodAreAnswered) {
    const testsupport::TempFolder config;
    const testsupport::TempFolder files;
    const std::string cube = files.Write("cube.x", apptest::Slurp(fs::path(APP_TEST_DATA) / "cube.x"));
    const auto result = testsupport::WalkGuiRoad(
        {HOSTBIND_OWN_DISPLAY, HOSTBIND_GUI_ROAD, HOSTBIND_X_REQUEST_CLOSE, HOSTBIND_X_DROP_FILES}, GetParam(),
        "Meshdrop", "", {"/usr/bin/env", "XDG_CONFIG_HOME=" + config.Path().string(), MESHDROP_APPLICATION}, cube,
        {"HOSTBIND_ROAD_WAIT_FOR=" + (files / "cube.3dmf")});
    testsupport::ExpectSoundGuiRoad(result, GetParam().road, "Meshdrop", "Meshdrop");
    EXPECT_EQ(testsupport::TempFolder::Read(files / "cube.3dmf"),
              apptest::Slurp(fs::path(APP_TEST_DATA) / "cube.3dmf"));
}

INSTANTIATE_TEST_SUITE_P(Roads, FloodedDropRoadTest,
                         ::testing::Values(testsupport::GuiRoadCase{"openbox", true, "drop-flood"},
                                           testsupport::GuiRoadCase{"no_window_manager", false, "drop-flood"}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Roads, BusyDropRoadTest,
                         ::testing::Values(testsupport::GuiRoadCase{"openbox", true, "drop-busy"},
                                           testsupport::GuiRoadCase{"no_window_manager", false, "drop-busy"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace HOSTBIND_TEST_UNIT
