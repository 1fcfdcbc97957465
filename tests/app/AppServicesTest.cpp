/*
 * Tests parts of the application that need no running event loop: the report text for an unhandled
 * exception, the name derived from the executable's path, and the document file type. The first
 * two walk through tables of cases and label a failure with the row's name or path. The report
 * cases use an exception type with a fixed stack, so that the expected text can be written out in
 * full.
 */
#include <gtest/gtest.h>

#include "app/AppName.h"
#include "app/ExceptionReport.h"
#include "app/FileTypes.h"

namespace HOSTBIND_TEST_UNIT {

using namespace app;
using framework::String;

namespace {

// An exception with a stack of our choosing.
struct StackedError : framework::RuntimeException {
    StackedError(std::string message, int64_t number, std::vector<std::string> frames)
        : RuntimeException(std::move(message), number), frames_(std::move(frames)) {}
    // The report reads its frames through this override, so they are the ones from the table and
    // not those of the test's own call stack.
    std::vector<std::string> Stack() const override { return frames_; }
    std::vector<std::string> frames_;
};

}  // namespace

TEST(AppServices, UnhandledExceptionReport) {
    // An empty message or an empty stack drops its whole line from the report. Of ten frames only
    // the first four, a to d, are kept.
    struct Case {
        const char* name;
        std::string message;
        std::vector<std::string> frames;
        const char* expected;
    } cases[] = {
        {"full", "boom", {"f0", "f1"}, "Unhandled exception\nType: $\nNumber: 42\nMessage: boom\nStack: f0\n- f1"},
        {"empty message", "", {"f0"}, "Unhandled exception\nType: $\nNumber: 42\nStack: f0"},
        {"empty stack", "boom", {}, "Unhandled exception\nType: $\nNumber: 42\nMessage: boom"},
        {"ten frames", "", {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"},
         "Unhandled exception\nType: $\nNumber: 42\nStack: a\n- b\n- c\n- d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StackedError e(c.message, 42, c.frames);
        std::string expected = c.expected;
        // The dollar sign marks where the exception's full name goes. Each row must hold one:
        // without it find answers npos and replace throws std::out_of_range.
        expected.replace(expected.find('$'), 1, e.FullName());
        EXPECT_EQ(UnhandledExceptionText(&e, "\n").Bytes(), expected);
    }
    EXPECT_EQ(UnhandledExceptionText(nullptr, "\n").Bytes(), "Unhandled exception");
    const framework::NilObjectException nil;
    EXPECT_EQ(UnhandledExceptionText(&nil, "\n").NthField("\n", 2).Bytes(), "Type: NilObjectException");
}

TEST(AppServices, NameComesFromTheBundleFolder) {
    // The name is that of the folder three levels above the executable, less the first ".app" in
    // it, letter case aside. "Demo.apple.app" thus loses the start of ".apple" and leaves
    // "Demole.app", and a root folder in that place gives an empty name.
    struct Case {
        const char* path;
        const char* name;
    } cases[] = {
        {"/opt/Example.app/Contents/MacOS/Example", "Example"},
        {"/opt/Meshdrop.APP/Contents/MacOS/Meshdrop", "Meshdrop"},
        {"/opt/Demo.apple.app/Contents/MacOS/Demo", "Demole.app"},
        {"/opt/Plain/Contents/MacOS/Plain", "Plain"},
        {"/Contents/MacOS/X", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ApplicationNameFromExecutable(c.path).Bytes(), c.name) << c.path;
    // Here the path has one level too few: two steps up already reach the root, and there is no
    // third folder to name.
    EXPECT_THROW(ApplicationNameFromExecutable("/MacOS/X"), framework::NilObjectException);
}

TEST(AppServices, DocumentFileType) {
    FileTypes::_Initialize();
    const auto type = FileTypes::TDMFDocument();
    EXPECT_TRUE(type == FileTypes::TDMFDocument());
    EXPECT_EQ(type->Name.Bytes(), "3DMF Document");
    EXPECT_EQ(type->Extensions.Bytes(), ".3dmf");
    EXPECT_EQ(type->MacCreator.Bytes(), "MVQR");
    EXPECT_TRUE(type->MacType.IsEmpty());
    EXPECT_TRUE(type->Imported);
    EXPECT_EQ(FileTypes::All().Bytes(), "3DMF Document;");
}

}  // namespace HOSTBIND_TEST_UNIT
