// NSDictionary and NSMutableDictionary, GNUstep as the oracle.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "../../support/TempFolder.h"
#include "../WrapperChecks.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/collections/Values.h"
#include "cocoa/system/NSDate.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/text/NSString.h"
#include "framework/core/Dictionary.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSArray;
using Cocoa::NSDictionary;
using Cocoa::NSMutableDictionary;
using Cocoa::NSObject;
using framework::FolderItem;
using framework::New;
using framework::Ref;
using framework::String;
using framework::Variant;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;
using wrapperchecks::ExpectSoleReference;

namespace {

// Str is passed where a call takes a raw platform id, Obj where it takes a Ref<NSObject> wrapper.
// The dictionary methods have overloads for both, so swapping the two helpers in a line tests a
// different overload.
constexpr auto Str = &wrapperchecks::PlatformString;
constexpr auto ExpectNil = &wrapperchecks::ExpectNilObject;
constexpr auto Obj = &wrapperchecks::PlatformStringObject;
std::string Text(id string) { return platform::objc::StringToUTF8(string); }

// Gives a Ref that is itself non-null but whose wrapped platform object is nil. That is a
// different case from an empty Ref<W>(), for which IsNil is true, and several tests below expect
// different results for the two.
template <class W>
Ref<W> NilWrapper() {
    return wrapperchecks::WrapperOfNil<W>();
}

class NSDictionaryTest : public ::testing::Test {
protected:
    // Declared before kv_ because members are built in order and destroyed in reverse: the pool is
    // in place while kv_ is constructed and outlives it.
    platform::objc::AutoreleasePool pool_;
    // {"k": "v", "n": "m"}
    const Ref<NSDictionary> kv_ = New<NSDictionary>(NSArray::CreateFromArrayOfStrings({"k", "n"}),
                                                    NSArray::CreateFromArrayOfStrings({"v", "m"}));
};

// A plain TEST, so the fixture's pool_ and kv_ do not exist here. Moving it to TEST_F would put a
// pool around the objects whose references are checked.
TEST(NSDictionaryReferences, EveryConstructorAndFactoryHoldsOneReference) {
    const testsupport::TempFolder folder;
    const std::string path = folder / "d.plist";
    const Ref<NSDictionary> source =
        New<NSDictionary>(std::vector<Ref<NSObject>>{Obj("k")}, std::vector<Ref<NSObject>>{Obj("v")});
    // The cases that read from a path or a file below depend on this plist, so the test stops here
    // if it cannot be written.
    ASSERT_TRUE(source->WriteToFile(New<FolderItem>(path), true));
    const Ref<FolderItem> file = New<FolderItem>(path);
    const auto pathString = New<Cocoa::NSString>(String(path));
    const auto keys = NSArray::CreateFromArrayOfStrings({"a"});
    const auto values = NSArray::CreateFromArrayOfStrings({"b"});
    auto framework = New<framework::Dictionary>();
    framework->Value("x", 1);
    // Holds a recipe, not an object: the dictionary comes into being only when the loop calls
    // make, so neither the table nor a local variable keeps a further Ref to it.
    struct Case {
        const char* what;
        std::function<Ref<NSDictionary>()> make;
    };
    // The lambdas capture the locals above by reference, which works because the table is used up
    // within this function. Results of the mutable class are converted to Ref<NSDictionary> so
    // that one function type fits each row.
    const std::vector<Case> cases = {
        {"arrays", [&] { return New<NSDictionary>(keys, values); }},
        {"other", [&] { return New<NSDictionary>(source); }},
        {"lists", [] { return New<NSDictionary>(std::vector<Ref<NSObject>>{Obj("a")}, std::vector<Ref<NSObject>>{Obj("b")}); }},
        {"path", [&] { return New<NSDictionary>(pathString); }},
        {"CreateFromDictionary", [&] { return NSDictionary::CreateFromDictionary(framework); }},
        {"CreateFromFile", [&] { return NSDictionary::CreateFromFile(file); }},
        {"Copy", [&] { return Ref<NSDictionary>(New<NSMutableDictionary>(source))->Copy(); }},
        {"mutable, file", [&] { return Ref<NSDictionary>(New<NSMutableDictionary>(file)); }},
        {"mutable, capacity", [] { return Ref<NSDictionary>(New<NSMutableDictionary>(int64_t{3})); }},
        {"mutable, other", [&] { return Ref<NSDictionary>(New<NSMutableDictionary>(source, true)); }},
        {"mutable, arrays", [&] { return Ref<NSDictionary>(New<NSMutableDictionary>(keys, values)); }},
        {"mutable, path", [&] { return Ref<NSDictionary>(New<NSMutableDictionary>(pathString)); }},
        {"mutable CreateWithCapacity", [] { return Ref<NSDictionary>(NSMutableDictionary::CreateWithCapacity(-1)); }},
    };
    // The result of make goes straight in as a temporary. Storing it in a second Ref first would
    // add a reference and defeat the check.
    for (const Case& c : cases) ExpectSoleReference(c.make(), c.what);
}

TEST_F(NSDictionaryTest, ReadersAgainstThePlatform) {
    EXPECT_EQ(kv_->Count(), 2);
    EXPECT_EQ(Text(kv_->Value(Str("k"))), "v");
    EXPECT_EQ(kv_->Value(Str("absent")), nullptr);
    EXPECT_TRUE(kv_->HasKey(Obj("n")));
    // "v" occurs in kv_ only as a value, so a lookup that also searched the values would fail
    // here.
    EXPECT_FALSE(kv_->HasKey(Obj("v")));
    EXPECT_EQ(kv_->NSStringValue(Obj("k"))->StringValue(), "v");
    // For an absent key the typed readers return an empty Ref, whereas Value above returns a null
    // id.
    EXPECT_TRUE(kv_->NSStringValue(Obj("absent")).IsNil());
    EXPECT_TRUE(kv_->NSURLValue(Obj("absent")).IsNil());
    auto keys = kv_->AllKeys()->StringValues();
    // The platform promises no order for the keys, so they are sorted by their bytes before being
    // compared with a fixed list.
    std::sort(keys.begin(), keys.end(), [](const String& a, const String& b) { return a.Bytes() < b.Bytes(); });
    EXPECT_EQ(keys, (std::vector<String>{"k", "n"}));
    // With an argument AllKeys searches backwards, from a value to the keys that hold it: "m" is
    // stored under "n" alone.
    EXPECT_EQ(kv_->AllKeys(Obj("m"))->StringValues(), (std::vector<String>{"n"}));
    EXPECT_EQ(kv_->AllValues()->Count(), 2u);
    EXPECT_EQ(kv_->KeyEnumerator()->AllObjects()->Count(), 2u);
    // Only the presence of a first value is checked, since either "v" or "m" may come first.
    EXPECT_NE(kv_->ValueEnumerator()->NextObject(), nullptr);
    EXPECT_TRUE(kv_->IsEqual(kv_->Copy()));
    EXPECT_FALSE(kv_->IsEqual(Ref<NSDictionary>()));
    // Equality with something absent is plain false in both forms, the empty Ref above and the
    // wrapper of nil here; neither throws.
    EXPECT_FALSE(kv_->IsEqual(NilWrapper<NSDictionary>()));
    const Ref<NSDictionary> one = NSDictionary::CreateFromObject(Str("key"), Str("value"));
    EXPECT_EQ(Text(one->Value(Str("key"))), "value");  // the first argument is the key
    // The two lists pair up by position: "b" is second among the keys and so gets "2", the second
    // object.
    const auto lists = NSDictionary::CreateFromObjects({Obj("a"), Obj("b")}, {Obj("1"), Obj("2")});
    EXPECT_EQ(Text(lists->Value(Str("b"))), "2");
    // A wrapper of nil answers nothing.
    const auto ofNil = NilWrapper<NSDictionary>();
    EXPECT_EQ(ofNil->Count(), 0);
    EXPECT_EQ(ofNil->AllKeys()->id(), nullptr);
    // The result is a real wrapper around nil, not an empty Ref, so a caller can go on calling
    // methods on it without a null check.
    EXPECT_FALSE(ofNil->AllKeys().IsNil());
    EXPECT_EQ(ofNil->Copy()->id(), nullptr);
    EXPECT_EQ(ofNil->ToDictionary()->Count(), 0);
}

// Absent arguments meet one of three outcomes: an exception, whose message is part of the contract
// where one is given, an empty Ref from a factory, or a call that changes nothing. Which one
// applies depends on the method and on whether the Ref is empty or wraps nil.
TEST_F(NSDictionaryTest, AbsentArguments) {
    ExpectNil([] { New<NSDictionary>(Ref<NSArray>(), NSArray::Create()); },
              "Cocoa.NSDictionary.Constructor: keys cannot be nil.");
    ExpectNil([] { New<NSDictionary>(NSArray::Create(), Ref<NSArray>()); }, "");
    ExpectNil([] { New<NSDictionary>(Ref<NSArray>(), Ref<NSArray>()); }, "");  // objects first
    ExpectNil([] { New<NSMutableDictionary>(Ref<NSArray>(), NSArray::Create()); },
              "Cocoa.NSDictionary.Constructor: keys cannot be nil.");
    // The type of the empty Ref selects the constructor overload here and in the next lines, which
    // is why each is spelled out instead of passing nullptr.
    ExpectNil([] { New<NSDictionary>(Ref<NSDictionary>()); }, "otherDictionary cannot be nil.");
    ExpectNil([] { New<NSDictionary>(Ref<Cocoa::NSString>()); }, "path cannot be nil.");
    ExpectNil([] { New<NSMutableDictionary>(Ref<Cocoa::NSString>()); }, "path cannot be nil.");
    ExpectNil([] { New<NSDictionary>(Ref<Cocoa::NSURL>()); }, "aURL cannot be nil.");
    ExpectNil([&] { kv_->AllKeys(Ref<NSObject>()); }, "anObject cannot be nil.");
    ExpectNil([&] { kv_->Value(nullptr); }, "key cannot be nil.");
    // The Ref is not empty here, yet the call fails on the key: the check reaches the wrapped id
    // and does not stop at the Ref.
    ExpectNil([&] { kv_->HasKey(NilWrapper<NSObject>()); }, "key cannot be nil.");
    ExpectNil([&] { kv_->NSStringValue(NilWrapper<NSObject>()); }, "key cannot be nil.");
    ExpectNil([&] { kv_->NSURLValue(NilWrapper<NSObject>()); }, "key cannot be nil.");
    ExpectNil([&] { kv_->HasKey(Ref<NSObject>()); }, "");
    ExpectNil([&] { kv_->WriteToFile(Ref<FolderItem>(), true); }, "file cannot be nil.");
    ExpectNil([&] { kv_->WriteToURL(Ref<Cocoa::NSURL>(), true); }, "");
    // Each of these two calls leaves out one half of the pair and supplies the other, so the
    // message shows which argument was refused.
    ExpectNil([] { NSDictionary::CreateFromObject(nullptr, Str("v")); }, "key cannot be nil.");
    ExpectNil([] { NSMutableDictionary::CreateWithObject(Str("k"), nullptr); }, "anObject cannot be nil.");
    // Zero keys against one value. The uneven lengths are expected to surface as NSArray's
    // complaint about a nil argument, not as a message from the dictionary.
    ExpectNil([] { New<NSDictionary>(std::vector<Ref<NSObject>>{}, std::vector<Ref<NSObject>>{Obj("v")}); },
              "NSArray.Constructor: NSObject argument cannot be nil.");
    // The reverse imbalance, one key and no value. Only the exception type is fixed here, not the
    // text.
    EXPECT_THROW(NSDictionary::CreateFromObjects({Obj("k")}, {}), framework::NilObjectException);
    // These factories treat an empty Ref and a wrapper of nil alike and hand back an empty Ref,
    // where the constructors throw.
    for (const auto& absent : {Ref<NSDictionary>(), NilWrapper<NSDictionary>()}) {
        EXPECT_TRUE(NSDictionary::CreateFromDictionary(absent).IsNil());
        EXPECT_TRUE(NSMutableDictionary::CreateWithDictionary(absent).IsNil());
    }
    EXPECT_TRUE(NSDictionary::CreateFromDictionary(Ref<framework::Dictionary>()).IsNil());
    EXPECT_TRUE(NSDictionary::CreateFromFile(Ref<FolderItem>()).IsNil());
    EXPECT_TRUE(NSDictionary::CreateFromURL(Ref<Cocoa::NSURL>()).IsNil());
    EXPECT_TRUE(NSMutableDictionary::CreateWithURL(NilWrapper<Cocoa::NSURL>()).IsNil());
    // Constructing from an absent source throws, in contrast to the factories just above that take
    // the same kinds of argument.
    EXPECT_THROW(New<NSMutableDictionary>(Ref<FolderItem>()), framework::NilObjectException);
    EXPECT_THROW(New<NSMutableDictionary>(Ref<NSDictionary>()), framework::NilObjectException);
    EXPECT_THROW(New<NSMutableDictionary>(Ref<NSDictionary>(), true), framework::NilObjectException);
    EXPECT_THROW(New<NSMutableDictionary>(Ref<Cocoa::NSURL>()), framework::NilObjectException);

    // A separate mutable copy, so that kv_ stays as the reference for the comparison at the end of
    // the test.
    const auto m = New<NSMutableDictionary>(kv_);
    ExpectNil([&] { m->AddEntries(Ref<NSDictionary>()); }, "Cocoa.NSMutableDictionary.AddEntries: d cannot be nil.");
    ExpectNil([&] { m + Ref<NSDictionary>(); }, "Cocoa.NSMutableDictionary.AddEntries: d cannot be nil.");
    ExpectNil([&] { m->Value(nullptr, Str("v")); }, "key cannot be nil.");
    ExpectNil([&] { m->Value(Str("k"), nullptr); }, "value cannot be nil.");
    // Remove takes either an id or a Ref<NSArray>; the cast names the id overload.
    ExpectNil([&] { m->Remove(static_cast<id>(nullptr)); }, "key cannot be nil.");
    // A wrapper of nil adds nothing here, although an empty Ref passed to the same method threw
    // above. The Remove and Replace calls that follow accept both forms and must do nothing; in
    // particular Replace must not empty the dictionary.
    m->AddEntries(NilWrapper<NSDictionary>());
    m->Remove(Ref<NSArray>());
    m->Remove(NilWrapper<NSArray>());
    m->Replace(Ref<NSDictionary>());
    m->Replace(NilWrapper<NSDictionary>());
    // Covers the whole sequence: neither the calls that threw nor the ones that were ignored may
    // have altered an entry.
    EXPECT_TRUE(m->IsEqual(kv_));
}

TEST_F(NSDictionaryTest, MutationsAgainstThePlatform) {
    const auto a = New<NSMutableDictionary>(kv_);
    const auto b = NSMutableDictionary::CreateWithObject(Str("k"), Str("new"));
    b->Value(Str("z"), Str("zz"));
    // The operator changes its left operand and returns that same object, as the pointer
    // comparison shows. {k, n} joined with {k, z} gives three entries, and the shared key k takes
    // its value from the right side, "new".
    const Ref<NSDictionary> c = a + b;
    EXPECT_EQ(c.Get(), a.Get());
    EXPECT_EQ(a->Count(), 3);
    EXPECT_EQ(Text(a->Value(Str("k"))), "new");
    // Setting a key that is already there replaces its value, so the count stays at 3.
    a->Value(Str("k"), Str("again"));
    EXPECT_EQ(a->Count(), 3);
    EXPECT_EQ(Text(a->Value(Str("k"))), "again");
    a->Remove(Str("z"));
    // Remove with an array deletes each key listed in it. After "z" and "n" are gone, "k" is the
    // one entry left.
    a->Remove(NSArray::CreateFromArrayOfStrings({"n"}));
    EXPECT_EQ(a->Count(), 1);
    // Replace discards what was there before taking the new entries: "k" goes from "again" back to
    // "v" and "n" returns.
    a->Replace(kv_);
    EXPECT_TRUE(a->IsEqual(kv_));
    a->Clear();
    EXPECT_EQ(a->Count(), 0);
    b->RemoveAll();
    EXPECT_EQ(b->Count(), 0);
    // Every constructor makes a dictionary that takes changes.
    const testsupport::TempFolder folder;
    const std::string path = folder / "d.plist";
    ASSERT_TRUE(kv_->WriteToFile(New<FolderItem>(path), true));
    // The capacities 0, -1 and 4294967295 are in the list because a capacity is merely a hint: no
    // value of it may lead to a nil object or to a dictionary that refuses entries.
    for (const Ref<NSMutableDictionary>& made :
         {New<NSMutableDictionary>(NSArray::CreateFromArrayOfStrings({"k"}), NSArray::CreateFromArrayOfStrings({"v"})),
          New<NSMutableDictionary>(New<Cocoa::NSString>(String(path))), New<NSMutableDictionary>(New<FolderItem>(path)),
          New<NSMutableDictionary>(int64_t{0}), New<NSMutableDictionary>(int64_t{-1}),
          New<NSMutableDictionary>(int64_t{4294967295}), NSMutableDictionary::CreateWithCapacity(0),
          New<NSMutableDictionary>(kv_, false), NSMutableDictionary::Create()}) {
        // Checked before the insertion because a message to nil is silently ignored in
        // Objective-C, which would hide the real cause.
        ASSERT_NE(made->id(), nullptr);
        made->Value(Str("added"), Str("yes"));
        EXPECT_EQ(Text(made->Value(Str("added"))), "yes");
    }
}

// A NaN key is found under the object it was set with and kept by copies
// and by the conversion to the framework (GNUstep's NaN equalled nothing,
// itself included: two entries, neither found, a copy without them).
TEST_F(NSDictionaryTest, NaNIsOneKey) {
    const auto nan = New<Cocoa::NSNumber>(std::numeric_limits<double>::quiet_NaN());
    // Negation flips the sign bit, so this is a second NSNumber with different bits that is still
    // NaN. Finding one key through the other rules out matching by object identity or by bit
    // pattern.
    const auto other = New<Cocoa::NSNumber>(-std::numeric_limits<double>::quiet_NaN());
    const auto d = NSMutableDictionary::Create();
    d->Value(nan->id(), Str("first"));
    d->Value(nan->id(), Str("again"));
    d->Value(other->id(), Str("other"));
    EXPECT_EQ(d->Count(), 1);
    // Three writes have gone to one slot, "first", "again" and "other", and the last is visible
    // through the object used for the first.
    EXPECT_EQ(Text(d->Value(nan->id())), "other");
    const Ref<NSDictionary> copy = d->Copy();
    EXPECT_EQ(copy->Count(), 1);
    EXPECT_EQ(Text(copy->Value(other->id())), "other");
    EXPECT_TRUE(copy->IsEqual(d));
    const auto converted = d->ToDictionary();
    EXPECT_EQ(converted->Count(), 1);
}

// --- Conversions ---

TEST_F(NSDictionaryTest, FrameworkDictionariesRoundTrip) {
    // The case-sensitive class keeps "Key" and "key" as two entries, and the count of 6 below
    // relies on both.
    auto source = New<NativeSubclass::DictionaryCaseSensitive>();
    source->Value("Key", 1);
    source->Value("key", "lower");
    source->Value("nil", Variant());
    // INT64_MAX has no exact double, so this element comes back intact only if the conversion
    // stays in integers.
    source->Value("int64", Variant(std::vector<int64_t>{INT64_MAX}));
    source->Value("date", New<framework::Date>(2001, 1, 1, 0, 0, 0, 0.0));
    auto nested = New<framework::Dictionary>();
    nested->Value("inner", true);
    source->Value("nested", nested);
    const Ref<NSDictionary> made = NSDictionary::CreateFromDictionary(source);
    ASSERT_EQ(made->Count(), 6);
    EXPECT_EQ(Send<long long>(made->Value(Str("Key")), "longLongValue"), 1);
    EXPECT_EQ(Text(made->Value(Str("key"))), "lower");
    // A platform dictionary cannot hold nil, so an empty Variant is stored as NSNull. Comparing
    // pointers is enough because NSNull has a single shared instance.
    EXPECT_EQ(made->Value(Str("nil")), Send<id>(CachedClass<"NSNull">(), "null"));

    const auto back = made->ToDictionary();
    EXPECT_EQ(back->Count(), 6);
    EXPECT_EQ(back->Value("Key"), Variant(1));
    EXPECT_EQ(back->Value("key").StringValue(), "lower");
    // The trip is not symmetrical: the empty Variant comes back as an NSNull object and not as an
    // empty Variant.
    EXPECT_TRUE(back->Value("nil").ObjectValue().IsA<Cocoa::NSNull>());
    EXPECT_EQ(back->Value("int64").Array().Element(0), Variant(INT64_MAX));
    EXPECT_EQ(back->Value("date"), Variant(New<framework::Date>(2001, 1, 1, 0, 0, 0, 0.0)));
    // The nested dictionary went in as a plain framework::Dictionary but comes back as the
    // case-sensitive class. The stored true is accepted as equal to 1.
    EXPECT_EQ(back->Value("nested").ObjectValue<NativeSubclass::DictionaryCaseSensitive>()->Value("inner"), Variant(1));
    EXPECT_EQ(made->VariantValue().ObjectValue<framework::Dictionary>()->Count(), 6);

    // Keys that become equal platform objects fall together; the later wins.
    auto equalKeys = New<framework::Dictionary>();
    equalKeys->Value(1, "integer");
    equalKeys->Value(1.0, "double");
    const auto fallen = NSDictionary::CreateFromDictionary(equalKeys);
    EXPECT_EQ(fallen->Count(), 1);
    // The key is looked up as a long long and yields the value stored under 1.0, because NSNumber
    // treats the two as equal.
    EXPECT_EQ(Text(fallen->Value(Send<id(long long)>(CachedClass<"NSNumber">(), "numberWithLongLong:", 1))), "double");
    EXPECT_EQ(NSDictionary::CreateFromDictionary(New<framework::Dictionary>())->Count(), 0);

    // What cannot cross.
    auto bad = New<framework::Dictionary>();
    bad->Value("object", New<framework::Object>());
    EXPECT_THROW(NSDictionary::CreateFromDictionary(bad), framework::TypeMismatchException);
    auto badKey = New<framework::Dictionary>();
    // The refusal goes by type: a double key was accepted above, a single-precision one is not.
    badKey->Value(1.5f, "single");
    EXPECT_THROW(NSDictionary::CreateFromDictionary(badKey), framework::TypeMismatchException);
}

// Each value is three times the number in its key, so a shift between the list of keys and the
// list of values shows up at whichever entry is looked at.
TEST_F(NSDictionaryTest, KeysAndValuesPairOnManyEntries) {
    constexpr int kCount = 100000;
    auto source = New<framework::Dictionary>();
    for (int i = 0; i < kCount; ++i) source->Value("k" + std::to_string(i), int64_t{i} * 3);
    const Ref<NSDictionary> made = NSDictionary::CreateFromDictionary(source);
    ASSERT_EQ(made->Count(), kCount);
    const auto back = made->ToDictionary();
    ASSERT_EQ(back->Count(), kCount);
    // Samples 101 entries, from 0 to 99700 in steps of 997, by key lookup in both directions of
    // the conversion.
    for (int i = 0; i < kCount; i += 997) {
        const std::string key = "k" + std::to_string(i);
        EXPECT_EQ(Send<long long>(made->Value(Str(key.c_str())), "longLongValue"), int64_t{i} * 3);
        EXPECT_EQ(back->Value(String(key)).Int64Value(), int64_t{i} * 3) << key;
    }
    // Mismatches are counted and reported once, so a broken pairing does not print a failure for
    // each of the 100000 entries.
    int mismatched = 0;
    for (int64_t i = 0; i < back->Count(); ++i) {
        const std::string key = back->Key(i).StringValue().ToUTF8();
        // Reads key and value by the same position and recomputes the value from the key: "k42"
        // must carry 126.
        if (back->ValueAt(i).Int64Value() != std::stoll(key.substr(1)) * 3) ++mismatched;
    }
    EXPECT_EQ(mismatched, 0);
}

TEST_F(NSDictionaryTest, AttributesOfARealFileAndOfNone) {
    const testsupport::TempFolder folder;
    const std::string path = folder / "f.txt";
    ASSERT_TRUE(New<Cocoa::NSString>(String("12345"))->id() != nullptr);
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("12345", f);
    fclose(f);
    // The mode is set explicitly because the one given at creation depends on the process's umask.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    const id manager = Send<id>(CachedClass<"NSFileManager">(), "defaultManager");
    const Ref<NSDictionary> attributes = New<NSDictionary>(
        Send<id(id, id*)>(manager, "attributesOfItemAtPath:error:", Str(path.c_str()), nullptr), false);
    EXPECT_EQ(attributes->FileSize(), 5u);
    EXPECT_EQ(attributes->FilePosixPermissions(), 0640u);
    EXPECT_EQ(attributes->FileOwnerAccountID()->Int64Value(), static_cast<int64_t>(st.st_uid));
    EXPECT_EQ(attributes->FileGroupOwnerAccountID()->Int64Value(), static_cast<int64_t>(st.st_gid));
    const passwd* owner = getpwuid(st.st_uid);
    const group* ownerGroup = getgrgid(st.st_gid);
    // The account running the test needs entries in the user and group databases; without them the
    // test fails here instead of passing a null pointer on.
    ASSERT_NE(owner, nullptr);
    ASSERT_NE(ownerGroup, nullptr);
    EXPECT_EQ(attributes->FileOwnerAccountName()->StringValue(), owner->pw_name);
    EXPECT_EQ(attributes->FileGroupOwnerAccountName()->StringValue(), ownerGroup->gr_name);
    // Compared for exact equality, fraction included, so a date cut to whole seconds fails unless
    // the nanoseconds happen to be zero.
    EXPECT_EQ(attributes->FileModificationDate()->TimeIntervalSince1970(), static_cast<double>(st.st_mtim.tv_sec) +
                                                                              st.st_mtim.tv_nsec / 1e9);
    EXPECT_EQ(attributes->FileType()->StringValue(), "NSFileTypeRegular");
    // The inode number is narrowed to its low 32 bits to match the accessor; on file systems with
    // larger numbers it no longer identifies the file uniquely.
    EXPECT_EQ(attributes->FileSystemFileNumber(), static_cast<uint32_t>(st.st_ino));

    // A dictionary without the entries answers 0, false and nothing.
    const Ref<NSDictionary> none = NSDictionary::Create();
    EXPECT_EQ(none->FileSize(), 0u);
    EXPECT_EQ(none->FilePosixPermissions(), 0u);
    EXPECT_EQ(none->FileSystemNumber(), 0);
    EXPECT_EQ(none->FileSystemFileNumber(), 0u);
    EXPECT_EQ(none->FileHFSCreatorCode(), 0u);
    EXPECT_EQ(none->FileHFSTypeCode(), 0u);
    EXPECT_FALSE(none->FileExtensionHidden());
    EXPECT_FALSE(none->FileIsAppendOnly());
    EXPECT_FALSE(none->FileIsImmutable());
    // Absent dates and account IDs are empty Refs, so they must be tested with IsNil before use.
    EXPECT_TRUE(none->FileCreationDate().IsNil());
    EXPECT_TRUE(none->FileModificationDate().IsNil());
    EXPECT_TRUE(none->FileOwnerAccountID().IsNil());
    EXPECT_TRUE(none->FileGroupOwnerAccountID().IsNil());
    // The text entries differ from the dates: they return a wrapper around nil, on which id() can
    // be called directly.
    EXPECT_EQ(none->FileType()->id(), nullptr);
    EXPECT_EQ(none->FileOwnerAccountName()->id(), nullptr);
    EXPECT_EQ(none->FileGroupOwnerAccountName()->id(), nullptr);
}

}  // namespace

}  // namespace HOSTBIND_TEST_UNIT
