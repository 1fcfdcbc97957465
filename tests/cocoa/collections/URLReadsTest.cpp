// Data, arrays, dictionaries and strings read from http URLs, against a
// server on 127.0.0.1: whole answers arrive, and anything else (a cut
// answer, a flood, a silent or trickling peer) is nil, within bounds of
// time and memory.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge/Convert.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/system/NSURL.h"
#include "platform/gnustep/HTTPFetch.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "support/PeakMemory.h"
#include "support/TestHttpServer.h"

namespace HOSTBIND_TEST_UNIT {

using Cocoa::NSArray;
using Cocoa::NSData;
using Cocoa::NSDictionary;
using Cocoa::NSMutableArray;
using Cocoa::NSMutableDictionary;
using Cocoa::NSURL;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::CachedClass;
using platform::objc::NSUInteger;
using platform::objc::Send;
using testsupport::TestServer;
using Clock = std::chrono::steady_clock;

namespace {

constexpr char kArrayList[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array><string>whole</string></array></plist>\n";
constexpr char kDictionaryList[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\"><dict><key>answer</key><string>whole</string></dict></plist>\n";

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

Ref<NSURL> Url(const TestServer& server, const std::string& path) {
    return NSURL::CreateWithString(String(server.Url(path)));
}

// The text NSString reads from the URL as UTF-8; nullopt for nil.
std::optional<std::string> StringRead(const Ref<NSURL>& url) {
    const platform::objc::AutoreleasePool pool;
    id error = nullptr;
    const id text = Send<id(id, NSUInteger, id*)>(CachedClass<"NSString">(), "stringWithContentsOfURL:encoding:error:",
                                                  url->id(), NSUInteger{4}, &error);
    if (text == nullptr) return std::nullopt;
    return platform::objc::StringToUTF8(text);
}

// Every road of Foundation that reads a URL's contents, each answering
// whether it read something.
struct Road {
    const char* name;
    std::function<bool(const Ref<NSURL>&)> reads;
};
const std::vector<Road>& Roads() {
    static const std::vector<Road> roads = {
        {"NSData::CreateWithURL", [](const Ref<NSURL>& url) { return !NSData::CreateWithURL(url).IsNil(); }},
        {"NSData(url)", [](const Ref<NSURL>& url) { return New<NSData>(url)->id() != nullptr; }},
        {"NSMutableData dataWithContentsOfURL:",
         [](const Ref<NSURL>& url) {
             const platform::objc::AutoreleasePool pool;
             return Send<id(id)>(CachedClass<"NSMutableData">(), "dataWithContentsOfURL:", url->id()) != nullptr;
         }},
        {"NSString", [](const Ref<NSURL>& url) { return StringRead(url).has_value(); }},
        {"NSArray::CreateWithURL", [](const Ref<NSURL>& url) { return !NSArray::CreateWithURL(url).IsNil(); }},
        {"NSMutableArray(url)", [](const Ref<NSURL>& url) { return New<NSMutableArray>(url)->id() != nullptr; }},
        {"NSDictionary::CreateFromURL",
         [](const Ref<NSURL>& url) { return !NSDictionary::CreateFromURL(url).IsNil(); }},
        {"NSMutableDictionary(url)",
         [](const Ref<NSURL>& url) { return New<NSMutableDictionary>(url)->id() != nullptr; }},
    };
    return roads;
}

void Answer(int fd, const std::string& body) { TestServer::Send(fd, TestServer::Response("200 OK", body)); }

// Small limits for the rows that reach them, restored at the end.
class SmallReadLimits {
public:
    SmallReadLimits() {
        platform::gnustep::http::Limits limits;
        limits.body = 1 << 20;
        limits.idle = std::chrono::seconds(1);
        limits.whole = std::chrono::seconds(2);
        platform::gnustep::http::SetURLReadLimitsForTesting(limits);
    }
    ~SmallReadLimits() { platform::gnustep::http::SetURLReadLimitsForTesting(std::nullopt); }
    SmallReadLimits(const SmallReadLimits&) = delete;
    SmallReadLimits& operator=(const SmallReadLimits&) = delete;
};

}  // namespace

// Whole answers are read on every road, after a redirect too; an error
// status or a cut answer is nil on every road.
TEST(URLReads, WholeAnswersArriveAndCutOnesAreNilOnEveryRoad) {
    auto routes = testsupport::MisbehavingRoutes(0);
    routes["/array"] = [](TestServer&, int fd, const std::string&) { Answer(fd, kArrayList); };
    routes["/dictionary"] = [](TestServer&, int fd, const std::string&) { Answer(fd, kDictionaryList); };
    routes["/moved"] = [](TestServer& s, int fd, const std::string&) {
        TestServer::Send(fd, TestServer::Response("302 Found", "", "Location: " + s.Url("/array") + "\r\n"));
    };
    routes["/gone"] = [](TestServer&, int fd, const std::string&) {
        TestServer::Send(fd, TestServer::Response("410 Gone", kArrayList));
    };
    TestServer server(routes);

    EXPECT_EQ(NSData::CreateWithURL(Url(server, "/array"))->StringValue().Bytes(), kArrayList);
    EXPECT_EQ(StringRead(Url(server, "/moved")), kArrayList);
    EXPECT_EQ(NSArray::CreateWithURL(Url(server, "/moved"))->Count(), 1u);
    EXPECT_EQ(NSDictionary::CreateFromURL(Url(server, "/dictionary"))->Count(), 1);
    for (const Road& road : Roads()) {
        SCOPED_TRACE(road.name);
        const bool isDictionary = std::string(road.name).find("Dictionary") != std::string::npos;
        EXPECT_TRUE(road.reads(Url(server, isDictionary ? "/dictionary" : "/array")));
        for (const char* path : {"/gone", "/length-not-met", "/chunk-not-ended", "/last-chunk-missing", "/reset"}) {
            EXPECT_FALSE(road.reads(Url(server, path))) << path;
        }
    }
}

// Every byte a peer sends counts against a limit, and every request meets
// a deadline: each row ends nil, in little time, holding little memory,
// where the peer would go on for 32 MiB or 30 s.
TEST(URLReads, MisbehavingPeersGiveNilWithinBoundsOfTimeAndMemory) {
    TestServer server(testsupport::MisbehavingRoutes(size_t{32} << 20));
    const SmallReadLimits limits;
    // The HTTP library's first use (TLS included) is no row's cost.
    EXPECT_TRUE(NSData::CreateWithURL(Url(server, "/length-not-met")).IsNil());
    for (const char* path : {"/header-flood", "/trailer-flood", "/continue-flood", "/body-flood", "/length-not-met",
                             "/chunk-not-ended", "/last-chunk-missing", "/reset", "/silent", "/trickle"}) {
        SCOPED_TRACE(path);
        const testsupport::PeakMemoryRise memory;
        const auto start = Clock::now();
        EXPECT_TRUE(NSData::CreateWithURL(Url(server, path)).IsNil());
        EXPECT_LT(SecondsSince(start), 5.0);
        EXPECT_LT(memory.Bytes(), uint64_t{32} << 20);
    }
}

// The platform writes file URLs only: a write to an http URL answers NO
// and sends nothing (GNUstep sent it to the host and waited for the answer
// as long as the peer was silent).
TEST(URLReads, WritesToHttpURLsAnswerNoAndSendNothing) {
    TestServer server(testsupport::MisbehavingRoutes(0));
    const Ref<NSURL> url = Url(server, "/silent");
    const auto start = Clock::now();
    EXPECT_FALSE(New<NSData>(String("bytes"))->WriteToURL(url, true));
    EXPECT_FALSE(NSArray::CreateFromObjectsArray(framework::Variant(std::vector<int64_t>{1}))->Write(url, true));
    const platform::objc::AutoreleasePool pool;
    const auto text = Cocoa::convert::StringObject(String("text"));
    EXPECT_EQ(Send<BOOL(id, BOOL)>(text.Get(), "writeToURL:atomically:", url->id(), YES), NO);
    EXPECT_LT(SecondsSince(start), 5.0);
    EXPECT_EQ(server.LastRequest(), "");
}

}  // namespace HOSTBIND_TEST_UNIT
