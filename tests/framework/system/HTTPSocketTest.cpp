/*
 * Drives HTTPSocket against a TestServer in the same process, whose route handlers write
 * well-formed or broken answers straight to the connection's descriptor. Get takes a time-out in
 * seconds and hands back the body, while ErrorCode, HTTPStatusCode and ErrorMessage tell how the
 * latest request ended, so a test reads them before it calls Get again on that socket. Where
 * waiting matters, the elapsed time is bounded too, because a request that ends with the right
 * error only after the server gives up would otherwise pass.
 */
#include "framework/system/HTTPSocket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/system/Thread.h"
#include "support/PeakMemory.h"
#include "support/TestHttpServer.h"

namespace HOSTBIND_TEST_UNIT {

using namespace framework;
using Clock = std::chrono::steady_clock;

namespace {

// The steady clock is not moved by changes to the system time, so such a change cannot stretch or
// shrink a measured wait.
double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

using testsupport::ClosedPort;
using testsupport::TestServer;

// Sends nothing, not even a status line. The 30 s outlast the bounds in the tests that use it, so
// a request that ends in time was ended by the client's side.
void Stall(TestServer& server, int, const std::string&) { server.Pause(std::chrono::seconds(30)); }

}  // namespace

TEST(HTTPSocket, GetSendsTheHeadersAndAnswersTheBody) {
    TestServer server({
        {"/mytool/version.txt",
         [](TestServer&, int fd, const std::string&) { TestServer::Send(fd, TestServer::Response("200 OK", "My Tool 1.3")); }},
    });
    HTTPSocket socket;
    socket.SetRequestHeader(String("User-Agent"), String("My Tool"));
    socket.SetRequestHeader(String("X-Extra"), String("first"));
    socket.SetRequestHeader(String("x-extra"), String("second"));  // replaces, whatever the case
    // No scheme: plain HTTP.
    const String body = socket.Get(String("127.0.0.1:" + std::to_string(server.Port()) + "/mytool/version.txt"), 10);
    EXPECT_EQ(body.ToUTF8(), "My Tool 1.3");
    EXPECT_EQ(socket.HTTPStatusCode(), 200);
    EXPECT_EQ(socket.ErrorCode(), HTTPSocket::NoError);
    // "My Tool 1.3" is 11 bytes long.
    EXPECT_EQ(socket.ResponseHeader(String("content-length")).ToUTF8(), "11");
    const std::string request = server.LastRequest();
    // A search backwards from position 0 can match only at position 0, so this tests how the
    // request begins.
    EXPECT_EQ(request.rfind("GET /mytool/version.txt HTTP/1.1\r\n", 0), 0u) << request;
    // The line breaks on both sides make this match a whole header line, not a piece of a longer
    // one.
    EXPECT_NE(request.find("\r\nUser-Agent: My Tool\r\n"), std::string::npos) << request;
    // The later call replaces the spelling of the name as well as the value.
    EXPECT_NE(request.find("\r\nx-extra: second\r\n"), std::string::npos) << request;
    EXPECT_EQ(request.find("first"), std::string::npos) << request;

    // A line break inside a name or value would end the header line early and turn the rest into a
    // line of its own, so both are refused when set, before any request is made.
    EXPECT_THROW(socket.SetRequestHeader(String("Bad\r\nHeader"), String("x")), InvalidArgumentException);
    EXPECT_THROW(socket.SetRequestHeader(String("A"), String("x\r\ny")), InvalidArgumentException);
}

TEST(HTTPSocket, ErrorPagesRedirectsAndCharsets) {
    TestServer server({
        {"/moved",
         [](TestServer& s, int fd, const std::string&) {
             TestServer::Send(fd, TestServer::Response("302 Found", "", "Location: " + s.Url("/latin1") + "\r\n"));
         }},
        {"/latin1",
         [](TestServer&, int fd, const std::string&) {
             // The charset is in quotes, which must not become part of its name.
             TestServer::Send(fd, TestServer::Response("200 OK", "\xE4", "Content-Type: text/plain; charset=\"ISO-8859-1\"\r\n"));
         }},
        {"/binary",
         [](TestServer&, int fd, const std::string&) { TestServer::Send(fd, TestServer::Response("200 OK", "\xFF\xFE")); }},
    });
    HTTPSocket socket;
    // An error page is a body like any other.
    EXPECT_EQ(socket.Get(String(server.Url("/missing")), 10).ToUTF8(), "no such page");
    EXPECT_EQ(socket.HTTPStatusCode(), 404);
    EXPECT_EQ(socket.ErrorCode(), HTTPSocket::NoError);

    // Get follows the 302 by itself, so the status and encoding below are those of /latin1, not of
    // the redirect.
    const String latin1 = socket.Get(String(server.Url("/moved")), 10);
    EXPECT_EQ(socket.HTTPStatusCode(), 200);
    EXPECT_EQ(latin1.Encoding(), Encodings::ISOLatin1);
    // The body is the single byte E4. It becomes the two bytes C3 A4 only when converted to UTF-8.
    EXPECT_EQ(latin1.ToUTF8(), "\xC3\xA4");

    const String bytes = socket.Get(String(server.Url("/binary")), 10);
    // FF and FE cannot occur in UTF-8. The body is expected back without an encoding and with its
    // bytes unchanged.
    EXPECT_TRUE(bytes.Encoding().IsNone());
    EXPECT_EQ(bytes.Bytes(), "\xFF\xFE");
}

TEST(HTTPSocket, TheTimeOutCountsFromTheLastDataReceived) {
    TestServer server({
        {"/stall", &Stall},
        {"/stall-after-headers",
         [](TestServer& s, int fd, const std::string&) {
             // Seven of the 100 announced bytes arrive before the silence, so the time-out strikes
             // in the middle of a body.
             TestServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
             s.Pause(std::chrono::seconds(30));
         }},
        {"/slow",
         [](TestServer& s, int fd, const std::string&) {
             // Six pieces 400 ms apart: 2.4 s in all, never 1 s without data.
             TestServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n");
             for (const char c : std::string("abcdef")) {
                 s.Pause(std::chrono::milliseconds(400));
                 TestServer::Send(fd, std::string(1, c));
             }
         }},
    });
    HTTPSocket socket;
    auto start = Clock::now();
    EXPECT_EQ(socket.Get(String(server.Url("/stall")), 1).ToUTF8(), "");
    EXPECT_EQ(socket.ErrorCode(), HTTPSocket::TimedOut);
    // The lower bound shows that the socket really waited. It lies a little under the 1 s time-out
    // to leave room for timer inaccuracy.
    EXPECT_GE(SecondsSince(start), 0.9);
    EXPECT_LT(SecondsSince(start), 3.0);

    start = Clock::now();
    // What arrived before the time-out is handed back along with the error.
    EXPECT_EQ(socket.Get(String(server.Url("/stall-after-headers")), 1).ToUTF8(), "partial");
    EXPECT_EQ(socket.ErrorCode(), HTTPSocket::TimedOut);
    EXPECT_LT(SecondsSince(start), 3.0);

    start = Clock::now();
    EXPECT_EQ(socket.Get(String(server.Url("/slow")), 1).ToUTF8(), "abcdef");
    EXPECT_EQ(socket.ErrorCode(), HTTPSocket::NoError);
    // Together with NoError this shows that the 1 s limit starts anew with each piece: the request
    // lasts more than twice as long as its time-out.
    EXPECT_GE(SecondsSince(start), 2.0);
}

TEST(HTTPSocket, AHugeBodyArrivesWhole) {
    constexpr size_t kSize = 64 * 1024 * 1024;
    TestServer server({
        {"/huge",
         [](TestServer&, int fd, const std::string&) {
             TestServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) + "\r\n\r\n");
             std::string block(1 << 20, '\0');
             for (size_t sent = 0; sent < kSize; sent += block.size()) {
                 // The period 251 does not divide the block size: 1048576 % 251 is 149, so the
                 // second block starts with 149 where the first starts with 0. A lost, repeated or
                 // swapped block therefore shows up as wrong bytes.
                 for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((sent + i) % 251);
                 TestServer::Send(fd, block);
             }
         }},
    });
    HTTPSocket socket;
    const String body = socket.Get(String(server.Url("/huge")), 10);
    EXPECT_EQ(socket.ErrorCode(), HTTPSocket::NoError);
    // This has to stop the test, since the loop below indexes kSize bytes and would read past the
    // end of a shorter body.
    ASSERT_EQ(body.LenB(), kSize);
    const std::string& bytes = body.Bytes();
    size_t wrong = 0;
    // Mismatches are summed up and checked once, as an expectation per byte would run 64 Mi times.
    for (size_t i = 0; i < kSize; ++i) wrong += bytes[i] != static_cast<char>(i % 251);
    EXPECT_EQ(wrong, 0u);
}

TEST(HTTPSocket, FailuresGiveAnEmptyOrPartialBody) {
    TestServer server({
        {"/cut",
         [](TestServer&, int fd, const std::string&) {
             // Nine of the 100 announced bytes are sent, then the handler returns. Get keeps the
             // nine and reports the loss.
             TestServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this");
         }},
    });
    HTTPSocket socket;
    EXPECT_EQ(socket.Get(String(server.Url("/cut")), 10).ToUTF8(), "only this");
    EXPECT_EQ(socket.ErrorCode(), HTTPSocket::LostConnection);

    auto start = Clock::now();
    EXPECT_EQ(socket.Get(String("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x"), 10).ToUTF8(), "");
    EXPECT_EQ(socket.ErrorCode(), HTTPSocket::CannotConnect);
    // The same socket has just had a 200 from /cut. With no answer received, the status must go
    // back to 0.
    EXPECT_EQ(socket.HTTPStatusCode(), 0);
    EXPECT_LT(SecondsSince(start), 5.0);

    // The reserved top-level domain never resolves; where no resolver answers
    // at all, the time-out ends the wait instead.
    start = Clock::now();
    EXPECT_EQ(socket.Get(String("http://update-check.invalid/mytool/version.txt"), 3).ToUTF8(), "");
    EXPECT_TRUE(socket.ErrorCode() == HTTPSocket::NameResolution || socket.ErrorCode() == HTTPSocket::TimedOut)
        << socket.ErrorCode() << " " << socket.ErrorMessage().ToUTF8();
    EXPECT_LT(SecondsSince(start), 8.0);

    EXPECT_EQ(socket.Get(String("ftp://127.0.0.1/file"), 3).ToUTF8(), "");
    EXPECT_EQ(socket.ErrorCode(), HTTPSocket::InvalidURL);
    EXPECT_EQ(socket.Get(String(""), 3).ToUTF8(), "");
    EXPECT_EQ(socket.ErrorCode(), HTTPSocket::InvalidURL);
}

TEST(HTTPSocket, AWaitingGetEndsOnDisconnectAndOnKill) {
    TestServer server({{"/stall", &Stall}});
    HTTPSocket socket;
    std::thread canceller([&] {
        // The pause lets the Get below reach its wait first, so that Disconnect meets a request in
        // progress.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        socket.Disconnect();
    });
    auto start = Clock::now();
    EXPECT_EQ(socket.Get(String(server.Url("/stall")), 30).ToUTF8(), "");
    EXPECT_EQ(socket.ErrorCode(), HTTPSocket::Cancelled);
    EXPECT_LT(SecondsSince(start), 5.0);
    // The canceller uses the socket by reference, so it must be finished before the socket goes
    // away.
    canceller.join();

    auto thread = New<Thread>();
    std::atomic<bool> returned{false};
    thread->SetRunHandler([&](Thread&) {
        HTTPSocket inner;
        inner.Get(String(server.Url("/stall")), 30);
        returned = true;
    });
    start = Clock::now();
    thread->Run();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    thread->Kill();
    EXPECT_TRUE(thread->WaitUntilDone(5000));
    // Kill ends the wait without Get returning to the handler, so the assignment after it is not
    // reached.
    EXPECT_FALSE(returned);
    EXPECT_LT(SecondsSince(start), 5.0);
}

TEST(HTTPSocket, TimeOutsBeyondTheClockOrNotANumberAreNoLimit) {
    TestServer server({
        {"/late",
         [](TestServer& s, int fd, const std::string&) {
             s.Pause(std::chrono::milliseconds(300));
             TestServer::Send(fd, TestServer::Response("200 OK", "late"));
         }},
    });
    // 1e10 s are 1e19 ns, more than a signed 64-bit count can hold (about 9.2e18). Zero, negative
    // values and NaN also mean no limit. Any of them taken as a time already past would end the
    // request before the answer comes after 300 ms.
    const double timeOuts[] = {1e10, 1e300, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(), 0, -1, -std::numeric_limits<double>::infinity()};
    for (const double timeOut : timeOuts) {
        HTTPSocket socket;
        EXPECT_EQ(socket.Get(String(server.Url("/late")), timeOut).ToUTF8(), "late") << timeOut;
        EXPECT_EQ(socket.ErrorCode(), HTTPSocket::NoError) << timeOut << " " << socket.ErrorMessage().ToUTF8();
    }
}

TEST(HTTPSocket, ABodyLargerThanTheLimitEndsTheRequest) {
    constexpr uint64_t kLimit = 100000;
    const auto endless = [](TestServer& s, int fd, const std::string&) {
        TestServer::Send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        // Chunk sizes are written in hexadecimal, so "1000" announces the 0x1000 (4096) bytes that
        // follow. 24 chunks make 98304 bytes, and the 25th passes kLimit.
        const std::string chunk = "1000\r\n" + std::string(0x1000, 'x') + "\r\n";
        // The handler must end by itself even if the client goes on reading, hence the deadline
        // beside Stopping.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!s.Stopping() && std::chrono::steady_clock::now() < end) TestServer::Send(fd, chunk);
    };
    TestServer server({
        {"/endless", endless},
        {"/announced",
         [](TestServer&, int fd, const std::string&) {
             // Only four bytes are sent, far below the limit. The limit error expected for this
             // path must therefore come from the announced length, not from bytes received.
             TestServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\nxxxx");
         }},
        {"/fits", [](TestServer&, int fd, const std::string&) {
             TestServer::Send(fd, TestServer::Response("200 OK", std::string(kLimit, 'y')));
         }},
    });
    HTTPSocket socket;
    EXPECT_EQ(socket.MaximumBodySize(), HTTPSocket::kDefaultMaximumBodySize);
    socket.SetMaximumBodySize(kLimit);
    for (const char* path : {"/endless", "/announced"}) {
        const auto start = Clock::now();
        const String body = socket.Get(String(server.Url(path)), 10);
        EXPECT_EQ(socket.ErrorCode(), HTTPSocket::OtherError) << path;
        EXPECT_NE(socket.ErrorMessage().ToUTF8().find("limit"), std::string::npos) << socket.ErrorMessage().ToUTF8();
        EXPECT_LE(body.LenB(), kLimit) << path;
        // The body holds data only: a chunk's size line or line break left in it would show as a
        // character other than x.
        EXPECT_EQ(body.Bytes().find_first_not_of('x'), std::string::npos) << path;
        EXPECT_LT(SecondsSince(start), 5.0) << path;
    }
    // The limit is inclusive: a body of exactly kLimit bytes is accepted.
    EXPECT_EQ(socket.Get(String(server.Url("/fits")), 10).LenB(), kLimit);
    EXPECT_EQ(socket.ErrorCode(), HTTPSocket::NoError);
}

// Every byte a peer sends counts against a limit (the body's, and one for
// all header and trailer lines), a cut answer is a failure, and a silent
// peer meets the time-out: each row ends with its error, in little time,
// holding little memory, where the peer would go on for 32 MiB or 30 s.
TEST(HTTPSocket, MisbehavingPeersEndInAnErrorWithinBoundsOfTimeAndMemory) {
    TestServer server(testsupport::MisbehavingRoutes(size_t{32} << 20));
    struct Row {
        const char* path;
        int error;
        const char* says;  // in the error message
    };
    const Row rows[] = {
        {"/header-flood", HTTPSocket::OtherError, "limit"},
        {"/trailer-flood", HTTPSocket::OtherError, "limit"},
        {"/continue-flood", HTTPSocket::OtherError, "limit"},
        {"/body-flood", HTTPSocket::OtherError, "limit"},
        {"/length-not-met", HTTPSocket::LostConnection, ""},
        {"/chunk-not-ended", HTTPSocket::LostConnection, ""},
        {"/last-chunk-missing", HTTPSocket::LostConnection, ""},
        {"/reset", HTTPSocket::LostConnection, ""},
        {"/silent", HTTPSocket::TimedOut, "Nothing arrived"},
    };
    // The HTTP library's first use (TLS included) is no row's cost.
    HTTPSocket().Get(String(server.Url("/length-not-met")), 5);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        HTTPSocket socket;
        // 1 MiB is well below the 32 MiB the routes are given, so a flood meets the limit long
        // before it runs dry.
        socket.SetMaximumBodySize(uint64_t{1} << 20);
        // Measuring starts after the socket is set up and just before its request, so the rise
        // belongs to this row.
        const testsupport::PeakMemoryRise memory;
        const auto start = Clock::now();
        const String body = socket.Get(String(server.Url(row.path)), 1);
        EXPECT_EQ(socket.ErrorCode(), row.error) << socket.ErrorMessage().ToUTF8();
        EXPECT_NE(socket.ErrorMessage().ToUTF8().find(row.says), std::string::npos) << socket.ErrorMessage().ToUTF8();
        EXPECT_LT(SecondsSince(start), 5.0);
        // A client that stored the whole flood before checking its limit would reach this bound.
        EXPECT_LT(memory.Bytes(), uint64_t{32} << 20);
    }
}

}  // namespace HOSTBIND_TEST_UNIT
