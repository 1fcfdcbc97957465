/*
 * Checks text reading and writing against real files in a temporary folder, comparing the bytes on
 * disk with what went through the streams. Readers open a stream and take lines or the whole rest
 * until EndOfFile; writers call Create or Append, then Write, then Close. Create keeps new text
 * apart from the target until Close, so many tests look at the old content before that point and
 * at leftover names after it. The later tests swap the plain file for FIFOs, devices, sockets,
 * links and folders with restricted modes, some of them needing a run as root.
 */
#include "framework/system/TextStreams.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "framework/system/BinaryStream.h"

#include "support/FileSizeLimit.h"
#include "support/OtherUser.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

using namespace framework;
using testsupport::AsOtherUser;
using testsupport::FileSizeLimit;
using testsupport::TempFolder;

namespace {

class TextStreamsTest : public ::testing::Test {
protected:
    Ref<FolderItem> Item(const std::string& name) const { return New<FolderItem>(temp / name); }

    // Reads until EndOfFile, so the number of lines tests that answer as well as ReadLine: an end
    // reported too late would add an empty line. Each call overwrites the same file, so a test can
    // run many inputs one after the other.
    std::vector<std::string> Lines(const std::string& bytes, TextEncoding encoding = Encodings::UTF8) {
        temp.Write("lines", bytes);
        auto stream = TextInputStream::Open(Item("lines"));
        stream->SetEncoding(encoding);
        std::vector<std::string> lines;
        while (!stream->EndOfFile()) lines.push_back(stream->ReadLine().Bytes());
        return lines;
    }

    // The names in the folder: a replacement write leaves no temporary file.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temp.Path())) {
            names.push_back(entry.path().filename().string());
        }
        // A directory is listed in no particular order, so the names are sorted before they are
        // compared with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder temp;
};

}  // namespace

TEST_F(TextStreamsTest, ReadAllGivesTheWholeFileInTheStreamsEncoding) {
    const std::string bytes = "line one\r\nline two\n\xC3\xA4\0end";
    temp.Write("file", std::string(bytes.data(), bytes.size()));
    auto stream = TextInputStream::Open(Item("file"));
    ASSERT_FALSE(stream.IsNil());
    const String text = stream->ReadAll();
    EXPECT_EQ(text.Bytes(), bytes);
    EXPECT_EQ(text.Encoding(), Encodings::UTF8);
    EXPECT_TRUE(stream->EndOfFile());
    // At the end ReadAll gives an empty string, not an exception.
    EXPECT_EQ(stream->ReadAll().LenB(), 0u);

    auto again = TextInputStream::Open(Item("file"));
    EXPECT_EQ(again->ReadLine().Bytes(), "line one");
    const String rest = again->ReadAll(Encodings::ISOLatin1);
    // "line one" and its CR LF take 10 bytes. The rest must start right after the LF, and the
    // encoding passed to ReadAll labels the bytes without converting them.
    EXPECT_EQ(rest.Bytes(), bytes.substr(10));
    EXPECT_EQ(rest.Encoding(), Encodings::ISOLatin1);
}

TEST_F(TextStreamsTest, ReadLineAcceptsEveryLineEnd) {
    using Lines_ = std::vector<std::string>;
    // A line end closes a line and does not open another, so "a\n" is one line. CR LF counts as
    // one end, but LF CR as two: "a\r\r\n" is "a" and an empty line, and "a\n\rb" has an empty
    // line in the middle.
    const std::pair<std::string, Lines_> cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\nb\r\nc\rd", {"a", "b", "c", "d"}},
        {"a\r", {"a"}},
        {"a\r\r\n", {"a", ""}},
        {"\n\n", {"", ""}},
        {"a\n\rb", {"a", "", "b"}},
        {"# comment\nKEY = value\n", {"# comment", "KEY = value"}},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(Lines(bytes), expected) << bytes;
}

TEST_F(TextStreamsTest, ReadLineAcrossTheReadBuffer) {
    // Line ends that straddle the stream's 64 KiB reads, a CR LF split in two
    // included, and a line longer than one read.
    for (const size_t first : {65535u, 65534u, 65536u, 200000u}) {
        const std::string a(first, 'a');
        const std::string b(70000, 'b');
        EXPECT_EQ(Lines(a + "\r\n" + b + "\r\nc"), (std::vector<std::string>{a, b, "c"})) << first;
    }
}

TEST_F(TextStreamsTest, ReadLineFindsLineEndsByCodeUnit) {
    // U+0D0A has the bytes of CR LF in UTF-16 without being a line end.
    const std::string le = std::string("\x0A\x0D", 2) + std::string("A\0\r\0\n\0B\0\n\0", 10);
    EXPECT_EQ(Lines(le, Encodings::UTF16LE),
              (std::vector<std::string>{std::string("\x0A\x0D" "A\0", 4), std::string("B\0", 2)}));
    // The same in big-endian order: 0D 0A is one unit and stays text, while 00 0D ends the line. A
    // lone CR at the very end closes the last line.
    const std::string be = std::string("\x0D\x0A", 2) + std::string("\0\r\0B\0\r", 6);
    EXPECT_EQ(Lines(be, Encodings::UTF16BE),
              (std::vector<std::string>{std::string("\x0D\x0A", 2), std::string("\0B", 2)}));
    // CR and LF take four bytes each here and still form one line end, so eight bytes vanish
    // between the two lines.
    const std::string utf32 = std::string("x\0\0\0\r\0\0\0\n\0\0\0y\0\0\0", 16);
    EXPECT_EQ(Lines(utf32, Encodings::UTF32LE),
              (std::vector<std::string>{std::string("x\0\0\0", 4), std::string("y\0\0\0", 4)}));
}

// Three kinds of failure are kept apart: a name that cannot be opened gives a nil stream, a nil
// item throws NilObjectException, and a stream used after Close throws IOException.
TEST_F(TextStreamsTest, OpeningWhatIsNoReadableFileGivesNoStream) {
    ASSERT_EQ(::mkdir((temp / "folder").c_str(), 0755), 0);
    EXPECT_TRUE(TextInputStream::Open(Item("missing")).IsNil());
    EXPECT_TRUE(TextInputStream::Open(Item("folder")).IsNil());
    EXPECT_TRUE(TextInputStream::Open(Item("missing/deeper")).IsNil());
    EXPECT_THROW(TextInputStream::Open(Ref<FolderItem>()), NilObjectException);

    temp.Write("file", "x");
    auto stream = TextInputStream::Open(Item("file"));
    stream->Close();
    EXPECT_THROW(stream->ReadLine(), IOException);
    EXPECT_THROW(stream->ReadAll(), IOException);
    // EndOfFile throws as well, so a loop over a closed stream does not end quietly as if the file
    // had been read.
    EXPECT_THROW(stream->EndOfFile(), IOException);
}

TEST_F(TextStreamsTest, CreateWritesTextWithTheDelimiter) {
    auto out = TextOutputStream::Create(Item("new.txt"));
    ASSERT_FALSE(out.IsNil());
    out->WriteLine(String("APPLICATIONNAME = Name"));
    out->Write(String("no end"));
    out->WriteLine();
    // Applies to later lines only; the two lines before it keep the default LF. WriteLine without
    // text adds just the delimiter, which completes "no end".
    out->SetDelimiter(String("\r\n"));
    out->WriteLine(String("crlf"));
    out->Close();
    out->Close();  // a second close does nothing
    EXPECT_EQ(TempFolder::Read(temp / "new.txt"), "APPLICATIONNAME = Name\nno end\ncrlf\r\n");
    EXPECT_THROW(out->Write(String("late")), IOException);
    EXPECT_EQ(Names(), std::vector<std::string>{"new.txt"});
}

TEST_F(TextStreamsTest, TextIsConvertedToTheStreamsEncoding) {
    auto out = TextOutputStream::Create(Item("enc"));
    out->SetEncoding(Encodings::UTF16LE);
    out->Write(String("A\xC3\xA4"));                                    // UTF-8 text: converted
    out->Write(String(std::string("\xFF\x01", 2), Encodings::None));  // plain bytes: as they are
    out->SetEncoding(Encodings::None);
    out->Write(String("\xC3\xA4"));  // no stream encoding: the text's bytes
    out->Close();
    // Traced by call: 41 00 E4 00 from the converted text, FF 01 passed through because it has no
    // encoding to convert from, then C3 A4 unchanged once the stream has no encoding either.
    EXPECT_EQ(TempFolder::Read(temp / "enc"), std::string("A\0\xE4\0\xFF\x01\xC3\xA4", 8));
}

TEST_F(TextStreamsTest, CreateReplacesAnExistingFileOnlyWhenClosed) {
    const std::string path = temp.Write("prefs", "old content\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    auto out = TextOutputStream::Create(Item("prefs"));
    ASSERT_FALSE(out.IsNil());
    out->WriteLine(String("new content"));
    out->Flush();
    // Flush does not make the text visible under the target's name; until Close, other readers go
    // on seeing the complete old file.
    EXPECT_EQ(TempFolder::Read(path), "old content\n");
    out->Close();
    EXPECT_EQ(TempFolder::Read(path), "new content\n");
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type from st_mode and leaves the permission bits. A replacement is a
    // new file, so the old mode has to be carried over to it.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(), std::vector<std::string>{"prefs"});
}

TEST_F(TextStreamsTest, CreateThroughALinkReplacesItsTarget) {
    temp.Write("real", "old");
    ASSERT_EQ(::symlink("real", (temp / "link").c_str()), 0);
    auto out = TextOutputStream::Create(New<FolderItem>(temp / "link"));
    out->Write(String("new"));
    out->Close();
    EXPECT_EQ(TempFolder::Read(temp / "real"), "new");
    // A rename onto the link's own name would have put a regular file in its place, so the link
    // must still be one afterwards.
    EXPECT_TRUE(New<FolderItem>(temp / "link")->Alias());
}

TEST_F(TextStreamsTest, CreateGivesNoStreamWhereNoFileCanBeMade) {
    ASSERT_EQ(::mkdir((temp / "folder").c_str(), 0755), 0);
    EXPECT_TRUE(TextOutputStream::Create(Item("folder")).IsNil());
    EXPECT_TRUE(TextOutputStream::Create(Item("missing/file")).IsNil());
    EXPECT_TRUE(TextOutputStream::Append(Item("folder")).IsNil());
    EXPECT_TRUE(TextOutputStream::Append(Item("missing/file")).IsNil());
    EXPECT_THROW(TextOutputStream::Create(Ref<FolderItem>()), NilObjectException);
    // The refused calls left no temporary file behind.
    EXPECT_EQ(Names(), std::vector<std::string>{"folder"});
}

TEST_F(TextStreamsTest, AFailedWriteLeavesTheOldFileIntact) {
    const std::string path = temp.Write("prefs", "APPLICATIONNAME = Old\n");
    const std::string big(200000, 'x');
    {
        // Declared before the stream and so destroyed after it: the stream's own clean-up also
        // runs while the limit is in force.
        FileSizeLimit limit(4096);
        auto out = TextOutputStream::Create(Item("prefs"));
        ASSERT_FALSE(out.IsNil());
        bool failed = false;
        // The 200000 bytes may hit the limit of 4096 while they are written or only at Close, so
        // the whole sequence sits in one try block.
        try {
            out->WriteLine(String("APPLICATIONNAME = New"));
            out->Write(String(big));
            out->Close();
        } catch (const IOException& e) {
            failed = true;
            EXPECT_EQ(e.ErrorNumber(), EFBIG);
        }
        EXPECT_TRUE(failed);
        // Once failed, the stream stays failed: closing reports it again.
        EXPECT_THROW(out->Write(String("more")), IOException);
    }
    EXPECT_EQ(TempFolder::Read(path), "APPLICATIONNAME = Old\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"prefs"});
}

TEST_F(TextStreamsTest, AFailureAtCloseIsReportedAndKeepsTheOldFile) {
    const std::string path = temp.Write("prefs", "old\n");
    {
        FileSizeLimit limit(4096);
        auto out = TextOutputStream::Create(Item("prefs"));
        // Twice the limit is nearly reached, yet Write alone succeeds; the failure first shows at
        // Close, which must therefore be checked by callers that need to know the text arrived.
        out->Write(String(std::string(8000, 'y')));  // held in the buffer until Close
        EXPECT_THROW(out->Close(), IOException);
    }
    EXPECT_EQ(TempFolder::Read(path), "old\n");
    EXPECT_EQ(Names(), std::vector<std::string>{"prefs"});
}

TEST_F(TextStreamsTest, AppendAddsToTheFileAndReportsAFullDevice) {
    temp.Write("log", "one\n");
    auto out = TextOutputStream::Append(Item("log"));
    out->WriteLine(String("two"));
    out->Close();
    EXPECT_EQ(TempFolder::Read(temp / "log"), "one\ntwo\n");
    auto fresh = TextOutputStream::Append(Item("fresh"));
    fresh->Write(String("made"));
    fresh->Close();
    EXPECT_EQ(TempFolder::Read(temp / "fresh"), "made");

    // /dev/full can be opened, but writing to it fails with ENOSPC. Write only fills the buffer,
    // so the error appears at Flush.
    auto full = TextOutputStream::Append(New<FolderItem>(std::string("/dev/full")));
    ASSERT_FALSE(full.IsNil());
    full->Write(String("no room"));
    try {
        full->Flush();
        FAIL() << "a write to a full device succeeded";
    } catch (const IOException& e) {
        EXPECT_EQ(e.ErrorNumber(), ENOSPC);
    }
    // The text could not be delivered, so Close reports the failure too and does not pass for
    // success.
    EXPECT_THROW(full->Close(), IOException);
}

TEST_F(TextStreamsTest, DroppingAStreamClosesIt) {
    temp.Write("kept", "old");
    { TextOutputStream::Create(Item("kept"))->Write(String("new")); }
    // The temporary stream is destroyed at the end of the statement above, and that alone
    // completes the replacement.
    EXPECT_EQ(TempFolder::Read(temp / "kept"), "new");

    // Dropped while an exception unwinds: most likely incomplete, so discarded.
    temp.Write("discarded", "old");
    try {
        auto out = TextOutputStream::Create(Item("discarded"));
        out->Write(String("half"));
        // out is destroyed during unwinding, before the handler is entered, so its destructor has
        // to tell this case from a normal end of scope.
        throw std::runtime_error("the caller failed halfway");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(TempFolder::Read(temp / "discarded"), "old");
    EXPECT_EQ(Names(), (std::vector<std::string>{"discarded", "kept"}));
}

TEST_F(TextStreamsTest, LargeTextRoundTrip) {
    std::string text;
    // About 5.3 million bytes, many times the size of one read.
    for (int i = 0; i < 200000; ++i) text += "vertex " + std::to_string(i) + ";1.0;-1.0;0.0\n";
    auto out = TextOutputStream::Create(Item("big"));
    out->Write(String(text));
    out->Close();
    auto in = TextInputStream::Open(Item("big"));
    EXPECT_EQ(in->ReadAll().Bytes(), text);
}

namespace {

// The kind of what is at path (S_IFREG, S_IFIFO, ...), 0 when nothing is.
mode_t KindAt(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Uses stat, so it follows links, unlike KindAt. The tests compare two results for one path: a
// write in place keeps the inode, a replacement by rename brings another.
ino_t InodeOf(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Writes text through TextOutputStream::Create; "" when the text went in,
// else what went wrong.
std::string CreateAndWrite(const std::string& path, const std::string& text) {
    const auto file = New<FolderItem>(path);
    try {
        auto out = TextOutputStream::Create(file);
        // The error code is stored in the item passed to Create, so it must be read from that same
        // object. The tables below compare this text literally, so its wording is part of their
        // expectations.
        if (out.IsNil()) return "no stream (" + std::to_string(file->LastErrorCode()) + ")";
        out->Write(String(text));
        out->Close();
        return "";
    } catch (const RuntimeException& e) {
        return "exception: " + e.Message();
    }
}

}  // namespace

TEST_F(TextStreamsTest, CreateWritesThroughFIFOsAndDevicesAndNeverReplacesThem) {
    // With a reader, a FIFO gets the text; the node stays a FIFO.
    const std::string fifo = temp / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    // Opened first and without blocking: a FIFO can then be opened for reading before there is a
    // writer, and once a reader exists the writer's opening succeeds instead of failing with
    // ENXIO.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    // 200017 bytes, more than a pipe usually holds, so the writer depends on the other thread
    // taking data out while it writes.
    const std::string text = "through the pipe\n" + std::string(200000, 'p');
    std::string received;
    {
        auto out = TextOutputStream::Create(New<FolderItem>(fifo));
        ASSERT_FALSE(out.IsNil());
        // Started once the writer is open, since a read with no writer would return 0 and end the
        // loop at once. Clearing O_NONBLOCK makes read wait for data instead of failing with
        // EAGAIN.
        std::thread reading([&] {
            ::fcntl(reader, F_SETFL, 0);
            char buffer[4096];
            for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) {
                received.append(buffer, static_cast<size_t>(n));
            }
        });
        out->Write(String(text));
        out->Close();
        // Must follow Close: the reading loop ends only when the last writer has gone, so joining
        // earlier would wait forever.
        reading.join();
    }
    ::close(reader);
    // Compared as a bool, so a mismatch prints the number of bytes and not both long strings.
    EXPECT_TRUE(received == text) << received.size() << " bytes arrived";

    // A reader that goes away: the writer hears of it, and lives.
    const int leaving = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(leaving, 0);
    // Opened while the reader is still there, which then closes before the first write. Such a
    // write fails with EPIPE and by default also raises SIGPIPE, which would end the process, so
    // reaching the handler is part of the test.
    auto orphan = TextOutputStream::Create(New<FolderItem>(fifo));
    ASSERT_FALSE(orphan.IsNil());
    ::close(leaving);
    try {
        orphan->Write(String(text));
        orphan->Close();
        FAIL() << "a write without a reader succeeded";
    } catch (const IOException& e) {
        EXPECT_EQ(e.ErrorNumber(), EPIPE);
    }

    // A device: as root one of our own (the null device), else /dev/null,
    // which an unprivileged process could not have replaced anyway.
    std::string device = "/dev/null";
    if (::geteuid() == 0) {
        device = temp / "null";
        ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    }
    const std::string socket = temp / "socket";
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    // bind alone creates the node in the folder. Calling open on a socket fails with ENXIO, so the
    // table expects the same code as for a FIFO without a reader.
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    struct Case {
        std::string path;
        mode_t kind;
        const char* expected;  // CreateAndWrite's report
    };
    const Case cases[] = {
        {fifo, S_IFIFO, "no stream (6)"},  // no reader: ENXIO at once, no wait
        {device, S_IFCHR, ""},
        {socket, S_IFSOCK, "no stream (6)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CreateAndWrite(c.path, "text\n"), c.expected) << c.path;
        EXPECT_EQ(KindAt(c.path), c.kind) << c.path;
    }
    // A binary stream takes the same road: a FIFO without a reader cannot be
    // opened, a device is written through.
    EXPECT_THROW(BinaryStream::Create(New<FolderItem>(fifo), true), IOException);
    auto binary = BinaryStream::Create(New<FolderItem>(device), true);
    binary->WriteUInt32(1);
    binary->Close();
    for (const auto& c : cases) EXPECT_EQ(KindAt(c.path), c.kind) << c.path;
    ::close(listening);
    // Nothing was left beside the nodes.
    for (const auto& name : Names()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

namespace {

// "no stream (<LastErrorCode>)", or what the caller makes of the stream.
template <class S>
std::string Opened(const Ref<S>& stream, const Ref<FolderItem>& file, const std::function<std::string(S&)>& use) {
    return stream.IsNil() ? "no stream (" + std::to_string(file->LastErrorCode()) + ")" : use(*stream);
}

}  // namespace

// Opening never waits, whatever is at the name; a caller that takes regular
// files only has FIFOs and devices refused before they are opened. Each row
// runs in a child process of its own, which an opening that waits would
// keep until its alarm ends it: a FIFO without a peer held the reader in
// open() for good, and so did one without a reader an appending writer.
TEST_F(TextStreamsTest, OpeningNeverWaitsAndRegularFilesOnlyRefusesFIFOsAndDevices) {
    // This style forks and continues in the child with the folder, items and lambdas already built
    // here. The other style would start the test program anew.
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string fifo = temp / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    ASSERT_EQ(::symlink("/dev/zero", (temp / "zero").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/null", (temp / "null").c_str()), 0);
    const auto fifoItem = New<FolderItem>(fifo);
    const auto zero = New<FolderItem>(temp / "zero");
    const auto null = New<FolderItem>(temp / "null");
    // Without a writer a FIFO reads as ended at once, so the expected report holds an empty text.
    const auto text = [](TextInputStream& s) { return "text \"" + s.ReadAll().Bytes() + "\""; };
    const auto written = [](TextOutputStream& s) {
        s.Write(String("written"));
        s.Close();
        return std::string("written");
    };
    using Kinds = FileKinds;
    struct Row {
        const char* what;
        std::function<std::string()> open;
        const char* expected;
    };
    // Code 22 is EINVAL, the refusal of a kind that was not asked for; 6 is ENXIO, the system's
    // answer to a writer without a reader. Reading has no such error, so a FIFO without a writer
    // opens and is simply empty.
    const Row rows[] = {
        {"reading a FIFO, regular files only",
         [&] { return Opened<TextInputStream>(TextInputStream::Open(fifoItem, Kinds::RegularFiles), fifoItem, text); },
         "no stream (22)"},
        {"reading a link to /dev/zero, regular files only",
         [&] { return Opened<TextInputStream>(TextInputStream::Open(zero, Kinds::RegularFiles), zero, text); },
         "no stream (22)"},
        {"reading a FIFO without a writer",
         [&] { return Opened<TextInputStream>(TextInputStream::Open(fifoItem), fifoItem, text); }, "text \"\""},
        {"creating on a FIFO whose reader does not read, regular files only",
         [&] {
             // With a reader present the FIFO could be opened for writing, so only the restriction
             // to regular files can refuse it. The read afterwards does not block and tells
             // whether text slipped through all the same.
             const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
             std::string report =
                 Opened<TextOutputStream>(TextOutputStream::Create(fifoItem, Kinds::RegularFiles), fifoItem, written);
             char byte;
             if (::read(reader, &byte, 1) > 0) report += ", and bytes arrived";
             return report;
         },
         "no stream (22)"},
        {"creating on a link to /dev/null, regular files only",
         [&] { return Opened<TextOutputStream>(TextOutputStream::Create(null, Kinds::RegularFiles), null, written); },
         "no stream (22)"},
        {"appending to a FIFO without a reader",
         [&] { return Opened<TextOutputStream>(TextOutputStream::Append(fifoItem), fifoItem, written); },
         "no stream (6)"},
        {"appending to a link to /dev/null, regular files only",
         [&] { return Opened<TextOutputStream>(TextOutputStream::Append(null, Kinds::RegularFiles), null, written); },
         "no stream (22)"},
        {"a binary stream on a FIFO without a writer",
         [&] {
             const auto stream = BinaryStream::Open(fifoItem);
             return "stream of " + std::to_string(stream->Length()) + " bytes";
         },
         "stream of 0 bytes"},
    };
    for (const auto& row : rows) {
        // An opening that waits is ended by SIGALRM after 10 seconds, which does not count as exit
        // code 0. _Exit leaves without running destructors, so the child does not clean up objects
        // the parent still uses. The report goes to stderr, where the failure message can show it.
        EXPECT_EXIT(
            {
                ::alarm(10);
                std::string report;
                try {
                    report = row.open();
                } catch (const RuntimeException& e) {
                    report = "exception: " + e.Message();
                }
                std::fprintf(stderr, "%s\n", report.c_str());
                std::_Exit(report == row.expected ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << row.what << ": " << row.expected;
    }
    EXPECT_EQ(KindAt(fifo), S_IFIFO);
    // The nodes are compared without following links, so a link replaced by a regular file would
    // be noticed.
    EXPECT_EQ(KindAt(temp / "zero"), S_IFLNK);
    EXPECT_EQ(KindAt(temp / "null"), S_IFLNK);
    EXPECT_EQ(Names(), (std::vector<std::string>{"fifo", "null", "zero"}));
}

// A file that grows while it is read ends where it ended when it was opened,
// and one that holds more than memory can (a sparse file) is refused at once
// rather than asking the allocator for it.
TEST_F(TextStreamsTest, ReadingTakesNoMoreThanTheFileHeldWhenOpened) {
    const std::string path = temp.Write("growing", "first\nsecond\n");
    auto all = TextInputStream::Open(Item("growing"));
    auto lines = TextInputStream::Open(Item("growing"));
    // The temporary ofstream closes at the end of the statement, so the added bytes are in the
    // file before either stream reads. Both streams were opened earlier and have to stop at the
    // first 13 bytes.
    std::ofstream(path, std::ios::binary | std::ios::app) << "added while it was read\n";
    EXPECT_EQ(all->ReadAll().Bytes(), "first\nsecond\n");
    std::vector<std::string> read;
    while (!lines->EndOfFile()) read.push_back(lines->ReadLine().Bytes());
    EXPECT_EQ(read, (std::vector<std::string>{"first", "second"}));

    const std::string sparse = temp / "sparse";
    const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // ftruncate only sets the length, so hardly any disk space is used. The shift is done in
    // off_t, since 43 places would not fit an int.
    const bool made = ::ftruncate(fd, off_t{1} << 43) == 0;  // 8 TiB, within ext4's and tmpfs's largest file
    ::close(fd);
    if (!made) GTEST_SKIP() << "the temporary folder's file system takes no file of 8 TiB";
    auto huge = TextInputStream::Open(Item("sparse"));
    try {
        huge->ReadAll();
        FAIL() << "8 TiB of text were read";
    } catch (const IOException& e) {
        // The refusal arrives as an IOException with ENOMEM, so callers can handle it like other
        // read errors and need not catch std::bad_alloc.
        EXPECT_EQ(e.ErrorNumber(), ENOMEM);
    }
}

TEST_F(TextStreamsTest, CreateKeepsTheFilesModeAndExtendedAttributes) {
    const std::string path = temp.Write("model.3dmf", "old\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    auto file = New<FolderItem>(path);
    // Type and creator are kept as extended attributes of the file. A replacement is a new file
    // without them, so they survive only if Create copies them across.
    file->SetMacType(String("TEXT"));
    file->SetMacCreator(String("ttxt"));
    if (file->LastErrorCode() == ENOTSUP) GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
    EXPECT_EQ(CreateAndWrite(path, "new\n"), "");
    EXPECT_EQ(TempFolder::Read(path), "new\n");
    EXPECT_EQ(file->MacType().ToUTF8(), "TEXT");
    EXPECT_EQ(file->MacCreator().ToUTF8(), "ttxt");
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(TextStreamsTest, CreateWritesInPlaceWhereTheFolderForbidsTheRename) {
    // Folders where the writer may write the file but not replace it by a
    // rename: read-only, or sticky with a file that is neither the writer's
    // nor in the writer's folder. As root the writer is a second user.
    const bool root = ::geteuid() == 0;
    // The second user has to pass through this folder to reach the ones below it.
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
    struct Case {
        const char* name;
        mode_t folderMode;
        mode_t fileMode;
        bool needsRoot;
        const char* expected;  // CreateAndWrite's report
    };
    // Mode 0555 forbids making or renaming names in the folder, while 0666 still lets the file
    // itself be written. In the sticky folder names can be made, but another user's file cannot be
    // renamed over. In the last row neither way is open, and 13 is EACCES.
    const Case cases[] = {
        {"read-only", 0555, 0666, false, ""},
        {"sticky", 01777, 0666, true, ""},
        {"read-only, file not writable", 0555, 0444, false, "no stream (13)"},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && !root) {
            std::printf("skipped the %s folder: it needs a second user, so a run as root\n", c.name);
            continue;
        }
        const std::string folder = temp / c.name;
        const std::string path = temp.Write(std::string(c.name) + "/notes.txt", "old text\n");
        ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
        auto file = New<FolderItem>(path);
        file->SetMacType(String("TEXT"));
        // Setting the attribute needs write permission on the file, and some file systems keep
        // none, so the later check runs only where it was set.
        const bool attributes = file->LastErrorCode() == 0;
        // Locked once the file is in place, because nothing can be added afterwards. The mode is
        // opened again at the end of the round so that the folder can be emptied.
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        const ino_t inode = InodeOf(path);

        EXPECT_EQ(AsOtherUser([&] { return CreateAndWrite(path, "new text\n"); }), c.expected) << c.name;
        const bool written = std::string(c.expected).empty();
        EXPECT_EQ(TempFolder::Read(path), written ? "new text\n" : "old text\n") << c.name;
        // The same inode before and after shows that the existing file was written, not replaced,
        // and in the refused case that it was left alone.
        EXPECT_EQ(InodeOf(path), inode) << c.name;
        if (attributes) {
            EXPECT_EQ(file->MacType().ToUTF8(), "TEXT") << c.name;
        }
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"notes.txt"}) << c.name;
        ::chmod(folder.c_str(), 0755);
    }
}

TEST_F(TextStreamsTest, AnInPlaceWriteTouchesTheFileOnlyAtClose) {
    ASSERT_EQ(::chmod(temp.Path().c_str(), 0755), 0);
    const std::string folder = temp / "locked";
    const std::string path = temp.Write("locked/notes.txt", "old text\n");
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::string text(300000, 'n');
    // The checks run as the other user and hand back the first deviation as text; an empty report
    // means that each step held.
    const std::string report = AsOtherUser([&]() -> std::string {
        auto out = TextOutputStream::Create(New<FolderItem>(path));
        if (out.IsNil()) return "no stream";
        out->Write(String(text));
        out->Flush();
        // Even 300000 flushed bytes must not reach the file yet. A file written in place has no
        // old copy to fall back on, so the text is held back until Close.
        if (TempFolder::Read(path) != "old text\n") return "changed before Close";
        out->Close();
        if (TempFolder::Read(path) != text) return "not written at Close";
        try {
            auto dropped = TextOutputStream::Create(New<FolderItem>(path));
            dropped->Write(String("half"));
            // The stream is dropped by unwinding without a Close, so "half" must be discarded and
            // the longer text stay.
            throw std::runtime_error("the caller failed halfway");
        } catch (const std::runtime_error&) {
        }
        if (TempFolder::Read(path) != text) return "a discarded stream changed the file";
        return "";
    });
    EXPECT_EQ(report, "");
    ::chmod(folder.c_str(), 0755);
}

// Every writer gives a new file what the umask allows, and a file it replaces
// keeps its mode.
TEST_F(TextStreamsTest, WrittenFilesHaveTheUmasksModeOrTheOldFilesMode) {
    struct Writer {
        const char* name;
        std::function<void(const Ref<FolderItem>&)> write;
    };
    // Each writer drops its stream without calling Close, so the destructor finishes the file.
    // That happens inside the call, while the umask under test is still set.
    const Writer writers[] = {
        {"Create", [](const Ref<FolderItem>& f) { TextOutputStream::Create(f)->Write(String("new")); }},
        {"Append", [](const Ref<FolderItem>& f) { TextOutputStream::Append(f)->Write(String("new")); }},
        {"BinaryStream::Create", [](const Ref<FolderItem>& f) { BinaryStream::Create(f, true)->Write(String("new")); }},
    };
    int number = 0;
    for (const Writer& writer : writers) {
        for (const mode_t umask : {mode_t{077}, mode_t{022}}) {
            // -1 stands for no old file. The mode 0606 grants others more than either umask would
            // allow, and 0640 grants the group read access that 077 takes away, so a mode left to
            // the umask would not match.
            for (const int oldMode : {-1, 0640, 0606}) {
                // Numbers appear in decimal here: umask 077 prints as 63 and mode 0640 as 416.
                SCOPED_TRACE(std::string(writer.name) + ", umask " + std::to_string(umask) + ", old mode " +
                             std::to_string(oldMode));
                const std::string name = "file-" + std::to_string(++number);
                if (oldMode >= 0) {
                    ASSERT_EQ(::chmod(temp.Write(name, "old").c_str(), static_cast<mode_t>(oldMode)), 0);
                }
                // umask belongs to the whole process, so it is changed just around the write and
                // put back at once; the old file was prepared before that.
                const mode_t before = ::umask(umask);
                writer.write(Item(name));
                ::umask(before);
                struct stat st {};
                ASSERT_EQ(::stat((temp / name).c_str(), &st), 0);
                // A new file starts from 0666 less the umask: 0600 under 077 and 0644 under 022.
                EXPECT_EQ(st.st_mode & 07777, oldMode >= 0 ? static_cast<mode_t>(oldMode) : 0666 & ~umask);
            }
        }
    }
}

// A link that another user left is followed only where the kernel follows
// links under fs.protected_symlinks, whatever the system's setting: in a
// sticky folder that everyone may write, only the writer's own links and
// the folder owner's. Another's is refused as the kernel refuses it
// (EACCES), and the file it names stays as it was, or is not made; the link
// stays. The writers resolve links themselves, so the kernel's rule never
// came into play: a link that another user left in /tmp at a name that a
// root process wrote sent the text into any file of the system.
TEST_F(TextStreamsTest, LinksInSharedFoldersAreFollowedOnlyWhereTheKernelWould) {
    if (!testsupport::CanPlayOtherUser()) GTEST_SKIP() << "another user is needed: a run as root";
    const testsupport::SharedFolderScene scene(temp.Path().string());
    struct Row {
        const char* what;
        mode_t folderMode;
        bool folderOthers;  // the folder belongs to the other user
        bool linkOthers;    // the link was made by the other user
        bool targetThere;
        bool followed;
    };
    const Row rows[] = {
        {"another user's link in a sticky folder that everyone may write", 01777, false, true, true, false},
        {"another user's link there to a file that is not there yet", 01777, false, true, false, false},
        {"the link of the folder's owner", 01777, true, true, true, true},
        {"the writer's own link", 01777, false, false, true, true},
        {"another user's link in a folder that is not sticky", 0777, false, true, true, true},
    };
    // These four lambdas bring the different ways of failing, a nil stream or an exception, into
    // one form of report, with "" for success, so the loop can treat the writers alike.
    const auto text = [](const std::string& path) { return CreateAndWrite(path, "new\n"); };
    const auto binary = [](const std::string& path) -> std::string {
        try {
            auto out = BinaryStream::Create(New<FolderItem>(path), true);
            out->Write(String("new\n"));
            out->Close();
            return "";
        } catch (const IOException& e) {
            return "exception (" + std::to_string(e.ErrorNumber()) + ")";
        }
    };
    // Writers that open the name themselves, where the kernel's own rule
    // is all that stood in the way, and that rule may be off.
    const auto appended = [](const std::string& path) -> std::string {
        const auto file = New<FolderItem>(path);
        auto out = TextOutputStream::Append(file);
        if (out.IsNil()) return "no stream (" + std::to_string(file->LastErrorCode()) + ")";
        out->Write(String("new\n"));
        out->Close();
        return "";
    };
    const auto overwritten = [](const std::string& path) -> std::string {
        try {
            auto out = BinaryStream::Open(New<FolderItem>(path), true);
            out->Write(String("new\n"));
            out->Close();
            return "";
        } catch (const IOException& e) {
            return "exception (" + std::to_string(e.ErrorNumber()) + ")";
        }
    };
    struct Writer {
        const char* name;
        std::function<std::string(const std::string&)> write;
        const char* refused;
        const char* written;  // what the file holds where the link is followed
    };
    // The last column starts from a target holding "SECRET\n". Appending adds after it. The binary
    // stream opened to write keeps the old length and overwrites the first four bytes, so "SECR"
    // becomes "new\n" and "ET\n" remains. The two that create hold the new text alone. Code 13 is
    // EACCES.
    const Writer writers[] = {
        {"a text stream", text, "no stream (13)", "new\n"},
        {"a binary stream", binary, "exception (13)", "new\n"},
        {"a text stream appending", appended, "no stream (13)", "SECRET\nnew\n"},
        {"a binary stream opened to write", overwritten, "exception (13)", "new\nET\n"},
    };
    int number = 0;
    for (const Row& row : rows) {
        for (const Writer& writer : writers) {
            SCOPED_TRACE(std::string(writer.name) + ", " + row.what);
            // Each pair of row and writer gets a folder and a target of its own, 20 in all,
            // because a followed link changes its target and would spoil the next round.
            const std::string folder = temp / ("shared-" + std::to_string(++number));
            const std::string target = scene.secret + "-" + std::to_string(number);
            ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
            // The mode given to mkdir is cut by the umask; chmod sets it exactly, including the
            // sticky bit and write access for everyone.
            ASSERT_EQ(::chmod(folder.c_str(), row.folderMode), 0);
            if (row.folderOthers) {
                ASSERT_EQ(::chown(folder.c_str(), testsupport::kNobody, testsupport::kNobody), 0);
            }
            if (row.targetThere) {
                // Write takes a name relative to the temporary folder, so the folder's path and
                // the slash after it are cut from the front of the target.
                temp.Write(target.substr(temp.Path().string().size() + 1), "SECRET\n");
                ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
            }
            const std::string link = folder + "/out";
            if (row.linkOthers) {
                ASSERT_EQ(testsupport::PlantLink(target, link), "");
            } else {
                // Made by the test process itself, so the link belongs to the same user as the
                // writer.
                ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
            }

            EXPECT_EQ(writer.write(link), row.followed ? "" : writer.refused);
            if (row.followed) {
                EXPECT_EQ(TempFolder::Read(target), writer.written);
            } else if (row.targetThere) {
                EXPECT_EQ(TempFolder::Read(target), "SECRET\n");
            } else {
                // With no target there, following the link would have created one; its absence
                // shows that the refusal came before anything was made.
                EXPECT_EQ(KindAt(target), 0u) << "the file was made";
            }
            EXPECT_EQ(KindAt(link), S_IFLNK);
            // The name does not stand for what such a link names, either.
            const auto child = New<FolderItem>(folder)->Child(String("out"));
            // Child gives the target's path where the link may be followed and otherwise keeps the
            // link's own path, so later work on the item does not reach the target by another way.
            EXPECT_EQ(child->NativePath().ToUTF8(), row.followed && row.targetThere ? target : link);
            std::vector<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                names.push_back(entry.path().filename().string());
            }
            EXPECT_EQ(names, std::vector<std::string>{"out"}) << "a temporary file was left";
        }
    }
}

}  // namespace HOSTBIND_TEST_UNIT
