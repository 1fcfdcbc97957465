#include "framework/system/TextStreams.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "support/TempFolder.h"

using namespace framework;
using testsupport::TempFolder;

namespace {

class TextStreamsTest : public ::testing::Test {
protected:
    Ref<FolderItem> Item(const std::string& name) const { return New<FolderItem>(temp / name); }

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
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder temp;
};

// Lets a test exceed a file-size limit: the write then fails with EFBIG
// instead of the process receiving SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    sighandler_t old_handler_;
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
    EXPECT_EQ(stream->ReadAll().LenB(), 0u);

    auto again = TextInputStream::Open(Item("file"));
    EXPECT_EQ(again->ReadLine().Bytes(), "line one");
    const String rest = again->ReadAll(Encodings::ISOLatin1);
    EXPECT_EQ(rest.Bytes(), bytes.substr(10));
    EXPECT_EQ(rest.Encoding(), Encodings::ISOLatin1);
}

TEST_F(TextStreamsTest, ReadLineAcceptsEveryLineEnd) {
    using Lines_ = std::vector<std::string>;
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
    const std::string be = std::string("\x0D\x0A", 2) + std::string("\0\r\0B\0\r", 6);
    EXPECT_EQ(Lines(be, Encodings::UTF16BE),
              (std::vector<std::string>{std::string("\x0D\x0A", 2), std::string("\0B", 2)}));
    const std::string utf32 = std::string("x\0\0\0\r\0\0\0\n\0\0\0y\0\0\0", 16);
    EXPECT_EQ(Lines(utf32, Encodings::UTF32LE),
              (std::vector<std::string>{std::string("x\0\0\0", 4), std::string("y\0\0\0", 4)}));
}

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
    EXPECT_THROW(stream->EndOfFile(), IOException);
}

TEST_F(TextStreamsTest, CreateWritesTextWithTheDelimiter) {
    auto out = TextOutputStream::Create(Item("new.txt"));
    ASSERT_FALSE(out.IsNil());
    out->WriteLine(String("APPLICATIONNAME = Name"));
    out->Write(String("no end"));
    out->WriteLine();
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
    EXPECT_EQ(TempFolder::Read(temp / "enc"), std::string("A\0\xE4\0\xFF\x01\xC3\xA4", 8));
}

TEST_F(TextStreamsTest, CreateReplacesAnExistingFileOnlyWhenClosed) {
    const std::string path = temp.Write("prefs", "old content\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    auto out = TextOutputStream::Create(Item("prefs"));
    ASSERT_FALSE(out.IsNil());
    out->WriteLine(String("new content"));
    out->Flush();
    EXPECT_EQ(TempFolder::Read(path), "old content\n");
    out->Close();
    EXPECT_EQ(TempFolder::Read(path), "new content\n");
    struct stat st{};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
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
    EXPECT_TRUE(New<FolderItem>(temp / "link")->Alias());
}

TEST_F(TextStreamsTest, CreateGivesNoStreamWhereNoFileCanBeMade) {
    ASSERT_EQ(::mkdir((temp / "folder").c_str(), 0755), 0);
    EXPECT_TRUE(TextOutputStream::Create(Item("folder")).IsNil());
    EXPECT_TRUE(TextOutputStream::Create(Item("missing/file")).IsNil());
    EXPECT_TRUE(TextOutputStream::Append(Item("folder")).IsNil());
    EXPECT_TRUE(TextOutputStream::Append(Item("missing/file")).IsNil());
    EXPECT_THROW(TextOutputStream::Create(Ref<FolderItem>()), NilObjectException);
    EXPECT_EQ(Names(), std::vector<std::string>{"folder"});
}

TEST_F(TextStreamsTest, AFailedWriteLeavesTheOldFileIntact) {
    const std::string path = temp.Write("prefs", "APPLICATIONNAME = Old\n");
    const std::string big(200000, 'x');
    {
        FileSizeLimit limit(4096);
        auto out = TextOutputStream::Create(Item("prefs"));
        ASSERT_FALSE(out.IsNil());
        bool failed = false;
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

    auto full = TextOutputStream::Append(New<FolderItem>(std::string("/dev/full")));
    ASSERT_FALSE(full.IsNil());
    full->Write(String("no room"));
    try {
        full->Flush();
        FAIL() << "a write to a full device succeeded";
    } catch (const IOException& e) {
        EXPECT_EQ(e.ErrorNumber(), ENOSPC);
    }
    EXPECT_THROW(full->Close(), IOException);
}

TEST_F(TextStreamsTest, DroppingAStreamClosesIt) {
    temp.Write("kept", "old");
    { TextOutputStream::Create(Item("kept"))->Write(String("new")); }
    EXPECT_EQ(TempFolder::Read(temp / "kept"), "new");

    // Dropped while an exception unwinds: most likely incomplete, so discarded.
    temp.Write("discarded", "old");
    try {
        auto out = TextOutputStream::Create(Item("discarded"));
        out->Write(String("half"));
        throw std::runtime_error("the caller failed halfway");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(TempFolder::Read(temp / "discarded"), "old");
    EXPECT_EQ(Names(), (std::vector<std::string>{"discarded", "kept"}));
}

TEST_F(TextStreamsTest, LargeTextRoundTrip) {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "vertex " + std::to_string(i) + ";1.0;-1.0;0.0\n";
    auto out = TextOutputStream::Create(Item("big"));
    out->Write(String(text));
    out->Close();
    auto in = TextInputStream::Open(Item("big"));
    EXPECT_EQ(in->ReadAll().Bytes(), text);
}
