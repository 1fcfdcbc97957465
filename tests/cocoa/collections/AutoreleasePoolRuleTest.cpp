// The wrappers' autorelease-pool rule: a send whose answer the caller does
// not own opens a pool only where the thread holds none of the project's.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "../WrapperChecks.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/collections/NSIndexSet.h"
#include "cocoa/collections/Values.h"
#include "cocoa/system/NSCalendar.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/system/NSDateFormatter.h"
#include "cocoa/system/NSLocale.h"
#include "cocoa/system/NSTimeZone.h"
#include "cocoa/text/NSString.h"
#include "framework/system/Thread.h"
#include "platform/objc/AutoreleasePool.h"

namespace HOSTBIND_TEST_UNIT {

using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::AutoreleasePool;
using wrapperchecks::RetainCount;

namespace {

// A round of members of every kind: factories, constructors, string and
// object results, converters.
void UseTheWrappers() {
    // The calls are repeated so that a member that sends autorelease without a pool has many
    // chances to print the warning the caller looks for.
    for (int i = 0; i < 50; ++i) {
        // 2^40 does not fit in 32 bits, so a value cut short on the way would show in the text and
        // in the comparison.
        const Ref<Cocoa::NSNumber> n = Cocoa::NSNumber::CreateWithInt64((int64_t{1} << 40) + i);
        EXPECT_EQ(n->StringValue().ToUTF8(), std::to_string((int64_t{1} << 40) + i));
        EXPECT_EQ(New<Cocoa::NSNumber>(n->Int64Value())->Compare(n), 0);
        const double value = 2.5;
        // This constructor reads the value through a pointer and is told its type by the code "d",
        // a double; the two must agree.
        EXPECT_EQ(New<Cocoa::NSNumber>(static_cast<const void*>(&value), String("d"))->DoubleValue(), 2.5);
        const Ref<Cocoa::NSString> s = New<Cocoa::NSString>(String("text"));
        EXPECT_EQ(s->Operator_Add(s)->StringValue().ToUTF8(), "texttext");
        const Ref<Cocoa::NSData> d = Cocoa::NSData::CreateWithString(String("bytes"));
        // The range is location 1 and length 2, which picks "yt" out of "bytes".
        EXPECT_EQ(d->Subdata({1, 2})->StringValue().Bytes(), "yt");
        EXPECT_EQ(Cocoa::NSIndexSet::CreateWithRange({0, 3})->Count(), 3);
        // The expected offset is the local one at that moment, so the check holds in any time
        // zone. The 5 seconds since 1970 are moved to the framework's own count by adding its
        // value for 1 January 1970.
        EXPECT_EQ(Cocoa::NSDate::DateSince1970(5)->DateValue()->GMTOffset(),
                  framework::Date::LocalGMTOffsetAt(5 + framework::Date(1970, 1, 1).TotalSeconds()));
        EXPECT_EQ(Cocoa::NSValue::CreateWithRect({{1, 2}, {3, 4}})->NSRectValue().size.height, 4);
    }
}

TEST(AutoreleasePoolRule, ABareThreadNeitherLeaksNorComplains) {
    // Capturing starts before the thread and ends after the join, so everything the thread prints
    // to stderr is in the text searched.
    testing::internal::CaptureStderr();
    std::thread bare([] {
        EXPECT_EQ(AutoreleasePool::Depth(), 0);
        UseTheWrappers();
        // Nothing waits in a pool: the wrapper's is the only reference.
        wrapperchecks::ExpectSoleReference(Cocoa::NSNumber::CreateWithDouble(98765.4321), "factory");
        // 2^44 is made by a constructor and the number before it by a factory; both ways must
        // leave the wrapper with the only reference.
        wrapperchecks::ExpectSoleReference(New<Cocoa::NSNumber>(int64_t{1} << 44), "constructor");
    });
    bare.join();
    const std::string logged = testing::internal::GetCapturedStderr();
    EXPECT_EQ(logged.find("autorelease called without pool"), std::string::npos) << logged;
}

// Members of several kinds (setters, value getters, parsing and formatting)
// used from a thread without a pool, as a program's own main thread is: not
// one prints GNUstep's warning. Each row runs on a bare thread of its own.
TEST(AutoreleasePoolRule, MembersOnABareThreadPrintNoPoolWarning) {
    using Cocoa::NSDateFormatter;
    const std::vector<std::pair<const char*, std::function<void()>>> rows = {
        {"a de_DE date formatter, set up, formatting and parsing",
         [] {
             const auto f = New<NSDateFormatter>();
             f->Locale(New<Cocoa::NSLocale>(String("de_DE")));
             f->TimeZone(Cocoa::NSTimeZone::CreateFromName(String("Europe/Berlin")));
             f->DateFormat(String("d. MMMM yyyy HH:mm"));
             f->Lenient(false);
             f->AMSymbol(String("vorm."));
             f->DoesRelativeDateFormatting(false);
             // Berlin is one hour ahead of GMT in January 1970, so second 0 reads 01:00 there. The
             // same clock time a day later is 86400 seconds, which the parsing row expects.
             EXPECT_EQ(f->StringValue(Cocoa::NSDate::DateSince1970(0)), String("1. Januar 1970 01:00"));
             EXPECT_EQ(f->DateValue(String("2. Januar 1970 01:00"))->TimeIntervalSince1970(), 86400);
             f->DateStyle(1);
             f->TimeStyle(1);
             // Setting the date and time styles after the format must not switch lenient parsing
             // back on.
             EXPECT_FALSE(f->Lenient());
         }},
        {"a calendar's settings",
         [] {
             const auto c = New<Cocoa::NSCalendar>(String("gregorian"));
             c->FirstWeekday(2);
             c->MinimumDaysInFirstWeek(4);
             c->Locale(New<Cocoa::NSLocale>(String("de_DE")));
             EXPECT_EQ(c->FirstWeekday(), 2u);
             EXPECT_EQ(c->MinimumDaysInFirstWeek(), 4u);
         }},
        {"a mutable string and number values",
         [] {
             const auto s = New<Cocoa::NSMutableString>(String("ab"));
             s->Append(String("cd"));
             EXPECT_EQ(s->Length(), 4);
             EXPECT_EQ(Cocoa::NSNumber::CreateWithDouble(1.5)->Compare(Cocoa::NSNumber::CreateWithDouble(2.5)), -1);
         }},
    };
    // Each row has its own capture and its own thread, so a warning is reported under the name of
    // the row that caused it.
    for (const auto& [name, row] : rows) {
        testing::internal::CaptureStderr();
        std::thread bare(row);
        bare.join();
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(logged.find("autorelease called without pool"), std::string::npos) << name << ":\n" << logged;
    }
}

TEST(AutoreleasePoolRule, ACallersPoolServesTheSends) {
    // A bare pointer that outlives both the wrapper and the pool below; the extra retain keeps it
    // valid.
    id object = nullptr;
    {
        const AutoreleasePool pool;
        EXPECT_EQ(AutoreleasePool::Depth(), 1);
        {
            const AutoreleasePool inner;
            EXPECT_EQ(AutoreleasePool::Depth(), 2);
        }
        const Ref<Cocoa::NSNumber> n = Cocoa::NSNumber::CreateWithDouble(12345.0625);
        // At this point the count is 2, one for the wrapper and one waiting in the pool. The
        // retain below makes it 3.
        object = n->id();
        // The factory's autoreleased reference waits in the caller's pool.
        EXPECT_EQ(RetainCount(object), 2u);
        platform::objc::Send<id>(object, "retain");
    }
    EXPECT_EQ(AutoreleasePool::Depth(), 0);
    // On leaving the block the wrapper goes first and the pool after it, in reverse order of their
    // declaration. The count falls from 3 to 1, and the one left belongs to the retain above.
    EXPECT_EQ(RetainCount(object), 1u);
    // This gives back the last reference; the object must not be used after it.
    platform::objc::Send<void>(object, "release");
}

TEST(AutoreleasePoolRule, FrameworkThreadsRunInAPool) {
    // The start value -1 tells a handler that never ran from one that ran without a pool, which
    // would store 0.
    std::atomic<int> depth{-1};
    const Ref<framework::Thread> thread = New<framework::Thread>();
    // The handler writes to a local variable by reference, so the wait below has to succeed before
    // the function may go on and return.
    thread->SetRunHandler([&](framework::Thread&) { depth = AutoreleasePool::Depth(); });
    thread->Run();
    ASSERT_TRUE(thread->WaitUntilDone(10000));
    EXPECT_EQ(depth.load(), 1);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
