/*
 * Writes small preference texts to disk, loads them through the module's loadFile and checks what
 * its getters return for text, booleans, integers and doubles. The parsed entries and the loaded
 * flag are namespace-level state shared by the tests in a process, so the fixture clears both
 * before each test. The cases fix the line syntax, the conversions, the outcome for files that
 * can't be read, and how a second load merges with the first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shell/CommonPreferencesModule.h"

namespace HOSTBIND_TEST_UNIT {

namespace prefs = shell::CommonPreferencesModule;
using framework::FolderItem;
using framework::New;
using framework::Ref;

namespace {

class PreferenceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep test processes that run at the same time out of each
        // other's folders.
        dir_ = std::filesystem::temp_directory_path() /
               ("prefs-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        // loadFile adds to a dictionary that already exists, so without this reset entries from an
        // earlier test would still be found and the nil and count checks would fail.
        prefs::dictionary_ = nullptr;
        prefs::isFileLoaded_ = false;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    Ref<FolderItem> Write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the caller loads it. Binary mode keeps "\r\n" and "\n" exactly as given.
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return New<FolderItem>((dir_ / name).string());
    }
    std::filesystem::path dir_;
};

}  // namespace

TEST_F(PreferenceFileTest, LineFormat) {
    // A line counts only with a space on both sides of the equals sign, and the first such
    // separator splits it: "A = b = c" gives A the value "b = c". A # comments a line out only in
    // the first column; after a leading space it becomes part of the key.
    prefs::loadFile(Write("p",
                          "A = b = c\n"
                          "EMPTY = \n"
                          "NOSPACE=5\n"
                          "LEFTONLY =5\n"
                          "  MAINWINDOWLEFT   =   42  \n"
                          "# COMMENTED = 5\n"
                          " # NOTCOMMENT = 6\n"
                          "\n"
                          "   \n"
                          "no separator at all\n"
                          "CHECKFORUPDATE = True\r\n"
                          "checkforupdate = False\n"
                          "Ä = umlaut\n"
                          "LAST = no line end"));
    EXPECT_TRUE(prefs::isFileLoaded_);
    struct Case {
        const char* key;
        bool defined;
        const char* value;
    } cases[] = {
        {"A", true, "b = c"},
        {"EMPTY", false, ""},
        {"NOSPACE", false, ""},
        {"LEFTONLY", false, ""},
        {"MAINWINDOWLEFT", true, "42"},
        {"# COMMENTED", false, ""},
        {"# NOTCOMMENT", true, "6"},
        {"CHECKFORUPDATE", true, "False"},
        {"ä", true, "umlaut"},
        {"LAST", true, "no line end"},
        {"MISSING", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(prefs::isValueOfVariableDefined(c.key), c.defined);
        EXPECT_EQ(prefs::getStringOfVariable(c.key).Bytes(), c.value);
    }
    // Blank lines and lines without a separator must leave no entry behind.
    EXPECT_FALSE(prefs::dictionary_->HasKey(""));
    EXPECT_FALSE(prefs::dictionary_->HasKey("no separator at all"));
}

TEST_F(PreferenceFileTest, TypedValues) {
    prefs::loadFile(Write("p", "T1 = TRUE\nT2 = true\nF1 = 1\nF2 = yes\nF3 = False\nI1 = -1\nI2 = 7.9\nI3 = -3.5\n"
                               "I4 = abc\nI5 = 12px\nI6 = 99999999999999999999999\n"));
    for (const char* key : {"T1", "T2"}) EXPECT_TRUE(prefs::getBooleanOfVariable(key)) << key;
    for (const char* key : {"F1", "F2", "F3", "MISSING"}) EXPECT_FALSE(prefs::getBooleanOfVariable(key)) << key;
    struct Case {
        const char* key;
        // Fractions are cut toward zero (-3.5 gives -3), leading digits count (12px gives 12), and
        // too large a number stops at INT64_MAX.
        int64_t value;
    } cases[] = {{"I1", -1}, {"I2", 7}, {"I3", -3}, {"I4", 0}, {"I5", 12}, {"I6", INT64_MAX}, {"MISSING", 0}};
    for (const auto& c : cases) EXPECT_EQ(prefs::getIntegerOfVariable(c.key), c.value) << c.key;
    EXPECT_DOUBLE_EQ(prefs::getDoubleOfVariable("I2"), 7.9);
    EXPECT_EQ(prefs::getStringFromBoolean(true).Bytes(), "True");
    EXPECT_EQ(prefs::getStringFromBoolean(false).Bytes(), "False");
}

TEST_F(PreferenceFileTest, MissingUnopenableAndEmptyFiles) {
    prefs::loadFile(nullptr);
    EXPECT_TRUE(prefs::dictionary_.IsNil());
    prefs::loadFile(New<FolderItem>((dir_ / "absent").string()));
    EXPECT_TRUE(prefs::dictionary_.IsNil());
    EXPECT_FALSE(prefs::isFileLoaded_);
    // The getters must cope with a nil dictionary, as no load has succeeded yet.
    EXPECT_FALSE(prefs::getBooleanOfVariable("X"));
    EXPECT_EQ(prefs::getIntegerOfVariable("X"), 0);

    std::filesystem::create_directory(dir_ / "folder");
    prefs::loadFile(New<FolderItem>((dir_ / "folder").string()));
    EXPECT_TRUE(prefs::dictionary_.IsNil());
    EXPECT_FALSE(prefs::isFileLoaded_);

    // An empty file still counts as loaded. It comes last because it creates the dictionary that
    // the checks above expect to be nil.
    prefs::loadFile(Write("empty", ""));
    ASSERT_FALSE(prefs::dictionary_.IsNil());
    EXPECT_EQ(prefs::dictionary_->Count(), 0);
    EXPECT_TRUE(prefs::isFileLoaded_);
}

TEST_F(PreferenceFileTest, ASecondFileAddsToTheFirst) {
    prefs::loadFile(Write("one", "A = 1\nB = 2\n"));
    // Keys ignore case, so "b = 3" replaces B and three entries remain, not four.
    prefs::loadFile(Write("two", "b = 3\nC = 4\n"));
    EXPECT_EQ(prefs::getStringOfVariable("A").Bytes(), "1");
    EXPECT_EQ(prefs::getStringOfVariable("B").Bytes(), "3");
    EXPECT_EQ(prefs::getStringOfVariable("C").Bytes(), "4");
    EXPECT_EQ(prefs::dictionary_->Count(), 3);
}

}  // namespace HOSTBIND_TEST_UNIT
