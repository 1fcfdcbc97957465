// The whole drop road, through the application: meshdrop-drop starts it,
// drops files on its main window and reports the message boxes and the label.
#include <gtest/gtest.h>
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

    Outcome Drop(const std::vector<fs::path>& files) {
        std::vector<framework::String> args{MESHDROP_DROP_TOOL};
        for (const auto& f : files) args.emplace_back(f.string());
        framework::Shell shell;
        shell.SetTimeOut(60000);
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
