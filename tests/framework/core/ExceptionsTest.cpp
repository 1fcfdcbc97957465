/*
 * Checks what a raised exception reports: message, number, class name with points, and the stack
 * of the raise. Plain objects serve where only their fields matter; a real throw serves where the
 * stack is read. The last test sets the two control flow kinds apart from ordinary errors.
 */
#include <gtest/gtest.h>

#include "framework/core/Exceptions.h"

namespace HOSTBIND_TEST_UNIT {

using namespace framework;

namespace {
struct LocalError : RuntimeException {
    using RuntimeException::RuntimeException;
};
}  // namespace

// External linkage, so that the stack can name it.
[[gnu::noinline]] void RaiseNilForStackTest() { throw NilObjectException("gone", 7); }

TEST(Exceptions, CarryMessageNumberAndQualifiedName) {
    struct Case {
        // A reference keeps the object's own class. A copy held as RuntimeException would be
        // sliced, and FullName could no longer tell the rows apart.
        const RuntimeException& e;
        const char* name;
    };
    const NilObjectException nil;
    const OutOfBoundsException oob("index 9", 9);
    const CryptoException crypto("bad padding");
    const EndException end;
    for (const Case& c : {Case{nil, "NilObjectException"}, Case{oob, "OutOfBoundsException"},
                          Case{crypto, "CryptoException"}, Case{end, "EndException"}}) {
        EXPECT_EQ(c.e.FullName(), c.name);
    }
    EXPECT_EQ(oob.Message(), "index 9");
    EXPECT_EQ(oob.ErrorNumber(), 9);
    EXPECT_EQ(nil.Message(), "");
    EXPECT_EQ(nil.ErrorNumber(), 0);
}

TEST(Exceptions, NestedClassNamesUsePoints) {
    const LocalError e("x");
    // The unnamed namespace has no portable spelling, so only the absence of "::" and the presence
    // of the class's own name are checked.
    EXPECT_EQ(e.FullName().find("::"), std::string::npos);
    EXPECT_NE(e.FullName().find("LocalError"), std::string::npos);
}

TEST(Exceptions, StackNamesTheRaisingFunction) {
    try {
        RaiseNilForStackTest();
        FAIL();
    } catch (const RuntimeException& e) {
        const auto stack = e.Stack();
        ASSERT_FALSE(stack.empty());
        EXPECT_NE(stack[0].find("RaiseNilForStackTest"), std::string::npos) << stack[0];
        EXPECT_EQ(e.Message(), "gone");
    }
}

TEST(Exceptions, ControlFlowKindsAreRecognised) {
    EXPECT_TRUE(IsControlFlowException(EndException()));
    EXPECT_TRUE(IsControlFlowException(ThreadEndException()));
    EXPECT_FALSE(IsControlFlowException(RuntimeException()));
    EXPECT_FALSE(IsControlFlowException(IOException("x")));
}

}  // namespace HOSTBIND_TEST_UNIT
