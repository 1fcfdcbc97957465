// Every exception the libraries raise says what went wrong: the operation
// and the cause, in its message (never an empty one).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/RaisedMessage.h"
#include "corefoundation/CFArray.h"
#include "corefoundation/CFString.h"
#include "framework/core/Dictionary.h"
#include "plist/MacPListBrowser.h"
#include "plist/MacSystemProfiler.h"

namespace HOSTBIND_TEST_UNIT {

using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;

namespace {

using Kind = MacPListBrowser::ValueType;

// One failing operation with the words its message must hold. The label names the case in a
// failure report, and run is kept as a function so that nothing is raised while the table is being
// built.
struct Case {
    const char* operation;
    std::function<void()> run;
    std::vector<std::string> words;  // each found in the message
};

// The lambdas capture array and dictionary by reference, so both must stay alive until the loop at
// the end has run them.
TEST(ExceptionMessages, NameTheOperationAndTheCause) {
    const auto array = New<MacPListBrowser>(Kind::Array, false);
    // The single child fixes the numbers below: index 0 is valid, so assigning Nil there fails for
    // its value and not its position, while 5 and 7 lie outside and the message speaks of "1
    // children". Another child here would change that text.
    array->AppendChild(Variant(String("one")));
    const auto dictionary = New<MacPListBrowser>(Kind::Dictionary, false);
    const std::vector<Case> cases = {
        {"a member of a Nil tree", [] { Ref<MacPListBrowser>()->Count(); }, {"Nil", "MacPListBrowser"}},
        {"a checked cast to another class",
         [&] { Ref<framework::Object>(array).Cast<framework::Dictionary>(); },
         {"cast", "MacPListBrowser", "Dictionary"}},
        {"reading a child past the end", [&] { array->Child(5); }, {"5", "outside"}},
        {"assigning a child past the end", [&] { array->Child(7, Variant(String("x"))); }, {"index 7", "1 children"}},
        {"assigning a Nil child", [&] { array->Child(0, Variant()); }, {"child at index 0", "Nil"}},
        {"appending a Nil child", [&] { array->AppendChild(Variant()); }, {"append", "Nil"}},
        {"setting a key to Nil", [&] { dictionary->Child(String("k"), Variant()); }, {"\"k\"", "Nil"}},
        {"a missing key", [&] { dictionary->Child(String("nope")); }, {"no key \"nope\""}},
        {"a data type past the end of the list", [] { MacSystemProfiler::AllDataTypes(99); },
         {"AllDataTypes", "index 99"}},
        {"a CF array element past the end",
         [] { New<CoreFoundation::CFArray>(std::vector<String>{"a"})->Value(3); },
         {"CFArray.Value", "index 3", "out of range"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        const std::string message = testsupport::RaisedMessage(c.run);
        // Words are looked for one by one, so the wording around them may change. EXPECT lets the
        // loop go on, and one run reports each missing word of each case.
        for (const std::string& word : c.words) EXPECT_THAT(message, testing::HasSubstr(word));
    }
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
