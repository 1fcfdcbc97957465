/*
 * Checks BinaryStream against literal byte strings, in memory and over real files. The tests on
 * values write through typed calls, then compare the raw bytes or rewind and read them back in the
 * same order. One table of writes and one helper serve both kinds of stream for positions where
 * nothing can be stored. The file tests work in a temporary folder and look at the file itself
 * before or after Close, because that is where a replaced file and one edited in place differ.
 */
#include "framework/system/BinaryStream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

namespace HOSTBIND_TEST_UNIT {

using namespace framework;
using testsupport::FileSizeLimit;
using testsupport::TempFolder;

TEST(BinaryStreamValues, TypedValuesInBothByteOrders) {
    struct Case {
        bool littleEndian;
        std::string bytes;
    };
    // Both strings hold the seven values written below: 1 + 2 + 4 + 4 + 4 + 8 + 1 = 24 bytes. The
    // length is passed explicitly because the bytes contain zeros, where a plain literal would
    // end. 1.5f is 0x3FC00000, so it appears as 3F C0 00 00 or as 00 00 C0 3F.
    const Case cases[] = {
        {false, std::string("\x81\xFE\xDC\x01\x02\x03\x04\x05\x06\x07\x08\x3F\xC0\x00\x00"
                            "\xC0\x09\x21\xFB\x54\x44\x2D\x18\x01",
                            24)},
        {true, std::string("\x81\xDC\xFE\x04\x03\x02\x01\x08\x07\x06\x05\x00\x00\xC0\x3F"
                           "\x18\x2D\x44\x54\xFB\x21\x09\xC0\x01",
                           24)},
    };
    for (const auto& c : cases) {
        BinaryStream out;
        out.SetLittleEndian(c.littleEndian);
        out.WriteInt8(-127);
        out.WriteUInt16(0xFEDC);
        out.WriteInt32(0x01020304);
        out.WriteUInt32(0x05060708);
        out.WriteSingle(1.5f);
        out.WriteDouble(-3.141592653589793);
        out.WriteBoolean(true);
        EXPECT_EQ(out.Data().Bytes(), c.bytes) << c.littleEndian;

        // Reading starts from the literal bytes, not from what was just written, so an error made
        // alike in writing and reading cannot cancel itself out.
        BinaryStream in{String(c.bytes, Encodings::None)};
        in.SetLittleEndian(c.littleEndian);
        EXPECT_EQ(in.ReadInt8(), -127);
        EXPECT_EQ(in.ReadUInt16(), 0xFEDC);
        EXPECT_EQ(in.ReadInt32(), 0x01020304);
        EXPECT_EQ(in.ReadUInt32(), 0x05060708u);
        EXPECT_EQ(in.ReadSingle(), 1.5f);
        EXPECT_EQ(in.ReadDouble(), -3.141592653589793);
        EXPECT_TRUE(in.ReadBoolean());
        EXPECT_TRUE(in.EndOfFile());
    }
}

TEST(BinaryStreamValues, SixtyFourBitAndPascalStrings) {
    BinaryStream s;
    EXPECT_TRUE(s.LittleEndian());  // the machine's order
    s.WriteInt64(INT64_MIN);
    s.WriteUInt64(UINT64_MAX - 1);
    s.WritePString(String("pascal"));
    s.WritePString(String(""));
    // 255 is the longest text a single length byte can announce. The refused write must also leave
    // no bytes behind: the four reads below would otherwise not end at the end of the stream.
    EXPECT_THROW(s.WritePString(String(std::string(256, 'x'))), InvalidArgumentException);
    s.SetPosition(0);
    EXPECT_EQ(s.ReadInt64(), INT64_MIN);
    EXPECT_EQ(s.ReadUInt64(), UINT64_MAX - 1);
    EXPECT_EQ(s.ReadPString().Bytes(), "pascal");
    EXPECT_EQ(s.ReadPString().Bytes(), "");
    EXPECT_TRUE(s.EndOfFile());
}

TEST(BinaryStreamValues, ReadingPastTheEnd) {
    BinaryStream s{String("\x01\x02\x03", Encodings::None)};
    s.SetPosition(1);
    // Two bytes remain after position 1 and a UInt32 needs four. Typed reads are all or nothing,
    // while Read(10) below returns what there is.
    EXPECT_THROW(s.ReadUInt32(), IOException);
    EXPECT_EQ(s.Position(), 1u);  // a failed read moves nothing
    EXPECT_EQ(s.Read(10).Bytes(), "\x02\x03");
    EXPECT_EQ(s.Position(), 3u);
    EXPECT_EQ(s.Read(10).Bytes(), "");
    s.SetPosition(0);
    // This overwrites the first byte, leaving 0A 02 03: a length of ten followed by two bytes. The
    // failed read has to give back the length byte too, hence position 0 afterwards.
    s.WriteUInt8(10);  // a length byte that promises more than there is
    s.SetPosition(0);
    EXPECT_THROW(s.ReadPString(), IOException);
    EXPECT_EQ(s.Position(), 0u);
}

TEST(BinaryStreamValues, PositionAndLength) {
    BinaryStream s;
    s.SetPosition(4);
    s.WriteUInt8(0xAA);  // the gap fills with zeros
    EXPECT_EQ(s.Data().Bytes(), std::string("\0\0\0\0\xAA", 5));
    EXPECT_EQ(s.Length(), 5u);
    // The position was 5 after the write, so the cut leaves the stream at its end; a position
    // beyond the new length must not count as readable.
    s.SetLength(2);
    EXPECT_EQ(s.Data().Bytes(), std::string("\0\0", 2));
    EXPECT_TRUE(s.EndOfFile());
    s.SetLength(3);
    EXPECT_EQ(s.Length(), 3u);
}

// Writes that cannot be placed: the end of the write lies beyond what the
// stream can hold, or past 64 bits altogether. Each must raise IOException
// and change nothing, in memory and in a file.
struct UnplaceableWrite {
    const char* name;
    std::function<void(BinaryStream&)> write;
};

// The writes take 1, 4, 8, 10 and 7 bytes, the last with its length byte, so that some ends wrap
// and others do not. At UINT64_MAX - 3, four bytes would end at exactly 2^64, which wraps to 0,
// while one byte ends at UINT64_MAX - 2 without wrapping.
const UnplaceableWrite kUnplaceableWrites[] = {
    {"UInt8", [](BinaryStream& s) { s.WriteUInt8(1); }},
    {"UInt32", [](BinaryStream& s) { s.WriteUInt32(0xDEADBEEF); }},
    {"Double", [](BinaryStream& s) { s.WriteDouble(1.5); }},
    {"bytes", [](BinaryStream& s) { s.Write(String("some bytes")); }},
    {"Pascal string", [](BinaryStream& s) { s.WritePString(String("pascal")); }},
};

// Past 64 bits, and past the largest file offset (2^63 - 1), which every
// file system refuses.
const std::vector<uint64_t> kPastEveryFile = {UINT64_MAX, UINT64_MAX - 1, UINT64_MAX - 3, uint64_t{1} << 63};
// Within a file's offsets, but past a stream in memory (the machine's memory)
// and past what a file system may hold: its own limit decides (ext4 refuses,
// tmpfs takes them as sparse files).
const std::vector<uint64_t> kPastMemory = {(uint64_t{1} << 63) - 2, uint64_t{1} << 62};

// Expects the stream to hold exactly the given bytes on entry and to be writable. It leaves the
// same content behind, so it can run again on the same stream.
void ExpectUnplaceableWritesChangeNothing(BinaryStream& stream, const std::string& bytes,
                                          const std::vector<uint64_t>& positions) {
    for (const uint64_t position : positions) {
        for (const auto& c : kUnplaceableWrites) {
            // Moving to such a position is allowed in itself; only the write or SetLength is
            // refused.
            stream.SetPosition(position);
            EXPECT_THROW(c.write(stream), IOException) << c.name << " at " << position;
            EXPECT_EQ(stream.Position(), position) << c.name << " at " << position;
            EXPECT_EQ(stream.Length(), bytes.size()) << c.name << " at " << position;
        }
        EXPECT_THROW(stream.SetLength(position), IOException) << position;
    }
    EXPECT_EQ(stream.Data().Bytes(), bytes);
    // The stream goes on working.
    stream.SetPosition(bytes.size());
    stream.WriteUInt8(7);
    EXPECT_EQ(stream.Data().Bytes(), bytes + "\x07");
    // Takes off the byte added above, since callers compare the content again later.
    stream.SetLength(bytes.size());
}

std::vector<uint64_t> AllUnplaceable() {
    std::vector<uint64_t> all = kPastEveryFile;
    all.insert(all.end(), kPastMemory.begin(), kPastMemory.end());
    return all;
}

TEST(BinaryStreamValues, AWriteThatCannotBePlacedChangesNothing) {
    const std::string bytes(100, 'b');
    BinaryStream stream{String(bytes, Encodings::None)};
    ExpectUnplaceableWritesChangeNothing(stream, bytes, AllUnplaceable());
    // Far beyond the machine's memory, though within 64 bits.
    stream.SetPosition(uint64_t{1} << 50);
    // 2^50 + 1 does not overflow, so a check for wrapping alone would let this through. The sheer
    // size has to be refused, and as an IOException like the others.
    EXPECT_THROW(stream.WriteUInt8(1), IOException);
    EXPECT_EQ(stream.Length(), 100u);
}

class BinaryStreamFileTest : public ::testing::Test {
protected:
    // Only names a path in the temporary folder; nothing is created, so tests can also use it for
    // items that must be missing.
    Ref<FolderItem> Item(const std::string& name) const { return New<FolderItem>(temp / name); }
    TempFolder temp;
};

TEST_F(BinaryStreamFileTest, OpenAndCreateFailuresRaiseIOException) {
    ASSERT_EQ(::mkdir((temp / "folder").c_str(), 0755), 0);
    temp.Write("existing", "data");
    EXPECT_THROW(BinaryStream::Open(Item("missing")), IOException);
    EXPECT_THROW(BinaryStream::Open(Item("folder")), IOException);
    // Without the second argument Create refuses an existing file; with true it may replace a
    // file, but neither a folder nor a path whose parent is missing.
    EXPECT_THROW(BinaryStream::Create(Item("existing")), IOException);
    EXPECT_THROW(BinaryStream::Create(Item("folder"), true), IOException);
    EXPECT_THROW(BinaryStream::Create(Item("missing/file"), true), IOException);
    EXPECT_THROW(BinaryStream::Open(Ref<FolderItem>()), NilObjectException);

    auto reading = BinaryStream::Open(Item("existing"));
    EXPECT_EQ(reading->Read(100).Bytes(), "data");
    // Open without the second argument gives a stream for reading only. The last check of this
    // test confirms that the refused write did not reach the file.
    EXPECT_THROW(reading->WriteUInt8(1), IOException);
    reading->Close();
    EXPECT_THROW(reading->Read(1), IOException);
    EXPECT_EQ(TempFolder::Read(temp / "existing"), "data");
}

TEST_F(BinaryStreamFileTest, CreateReplacesOnCloseAndOpenWritesInPlace) {
    temp.Write("file", "old bytes");
    auto created = BinaryStream::Create(Item("file"), true);
    created->WriteUInt32(0x11223344);
    created->SetPosition(0);
    EXPECT_EQ(created->ReadUInt32(), 0x11223344u);  // readable before it is in place
    // The new content takes the path's place only on Close; until then other readers see the old
    // file.
    EXPECT_EQ(TempFolder::Read(temp / "file"), "old bytes");
    created->Close();
    // Four bytes, not nine: the old content is replaced as a whole, not overwritten at its start.
    EXPECT_EQ(TempFolder::Read(temp / "file").size(), 4u);

    auto edited = BinaryStream::Open(Item("file"), true);
    edited->SetPosition(2);
    // Both bytes are equal, so the result does not depend on the byte order.
    edited->WriteUInt16(0xFFFF);
    edited->Close();
    EXPECT_EQ(TempFolder::Read(temp / "file").substr(2), "\xFF\xFF");
}

TEST_F(BinaryStreamFileTest, ReadsAndWritesAgreeWithAModel) {
    // Random reads and writes of random sizes against the same operations on
    // a byte string: the stream's read cache must always show what the file holds.
    std::mt19937 random(12345);
    std::string model(300000, '\0');
    for (auto& c : model) c = static_cast<char>(random());
    temp.Write("data", model);
    auto stream = BinaryStream::Open(Item("data"), true);
    for (int step = 0; step < 2000; ++step) {
        // Positions reach up to 99 bytes past the end, so that reads there come back empty and
        // writes there leave a gap.
        const uint64_t at = random() % (model.size() + 100);
        // About a third of the steps move up to 99999 bytes and the others at most 15, which mixes
        // long transfers with many tiny ones.
        const size_t size = random() % 3 == 0 ? random() % 100000 : random() % 16;
        stream->SetPosition(at);
        if (random() % 2) {
            std::string bytes(size, '\0');
            for (auto& c : bytes) c = static_cast<char>(random());
            stream->Write(String(bytes, Encodings::None));
            // The gap is filled with zeros and the model is then lengthened, so that replace
            // overwrites exactly size bytes. With 10 bytes, a write of 4 at 12 grows the model to
            // 12 and then to 16.
            if (at > model.size()) model.resize(at, '\0');
            if (at + size > model.size()) model.resize(at + size);
            model.replace(at, size, bytes);
        } else {
            // substr throws when its start lies beyond the end, so those reads are expected as an
            // empty string here.
            const std::string expected = at < model.size() ? model.substr(at, size) : std::string();
            ASSERT_EQ(stream->Read(size).Bytes(), expected) << "step " << step;
        }
        ASSERT_EQ(stream->Length(), model.size());
    }
    stream->Close();
    EXPECT_EQ(TempFolder::Read(temp / "data"), model);
}

TEST_F(BinaryStreamFileTest, AWriteThatCannotBePlacedChangesNothingInAFile) {
    const std::string bytes(100, 'f');
    temp.Write("data", bytes);
    auto opened = BinaryStream::Open(Item("data"), true);
    auto created = BinaryStream::Create(Item("new"), true);
    created->Write(String(bytes, Encodings::None));
    for (BinaryStream* stream : {opened.Get(), created.Get()}) {
        // Without a limit only the positions beyond every file offset are certain to fail; the
        // others might succeed as a sparse file.
        ExpectUnplaceableWritesChangeNothing(*stream, bytes, kPastEveryFile);
        // The file system's own refusal, made certain by a file-size limit.
        const FileSizeLimit limit(4096);
        // The byte that the helper adds brings the file to 101 bytes, well under the limit, so
        // ordinary writes still succeed.
        ExpectUnplaceableWritesChangeNothing(*stream, bytes, AllUnplaceable());
        EXPECT_THROW(stream->SetLength(4097), IOException);
        EXPECT_EQ(stream->Length(), bytes.size());
        stream->Close();
    }
    EXPECT_EQ(TempFolder::Read(temp / "data"), bytes);
    EXPECT_EQ(TempFolder::Read(temp / "new"), bytes);
}

TEST_F(BinaryStreamFileTest, AFileLongerThanMemoryIsNotReadWhole) {
    // A sparse file: tmpfs and ext4 both take a length of 1 TiB.
    const uint64_t length = uint64_t{1} << 40;
    temp.Write("sparse", "");
    auto stream = BinaryStream::Open(Item("sparse"), true);
    stream->SetLength(length);
    // Data would need the whole 1 TiB at once; the stream has to report that as an IOException.
    EXPECT_THROW(stream->Data(), IOException);
    EXPECT_THROW(stream->Read(SIZE_MAX), IOException);
    EXPECT_EQ(stream->Position(), 0u);
    EXPECT_EQ(stream->Read(4).Bytes(), std::string(4, '\0'));
    stream->SetPosition(length - 2);
    // The same request that failed at position 0 succeeds here, because the size is cut to the two
    // bytes that remain before it is judged.
    EXPECT_EQ(stream->Read(SIZE_MAX).Bytes(), std::string(2, '\0'));
    stream->SetLength(0);
    stream->Close();
}

}  // namespace HOSTBIND_TEST_UNIT
