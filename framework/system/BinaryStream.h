// Random-access byte streams over a file or over bytes in memory, with typed
// values in either byte order. A failure raises IOException: a file that
// cannot be opened or created, a failed read or write, and a typed read past
// the end (Read of a byte count gives what is there instead).
//
// Any position may be set, but a write (or SetLength) must end within what
// the stream can hold: a file within the largest file offset (2^63 - 1
// bytes), bytes in memory within the machine's memory. A write that cannot be
// placed raises IOException (EFBIG, or ENOMEM when memory runs out) and
// changes nothing: neither the bytes, nor the length, nor the position.
//
// Create follows the replacement rule of the text streams: the bytes go to a
// temporary file, which takes the target's place (or is copied over its
// content, where the folder forbids the rename) only when Close succeeds; a
// FIFO or a device is written through, never replaced (see TextStreams.h).
#pragma once

#include <cstdint>
#include <string>

#include "framework/system/FileDescriptor.h"
#include "framework/system/FolderItem.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace framework {

class BinaryStream : public Object {
    struct Key {
        explicit Key() = default;
    };

public:
    // Opens an existing file, for reading or for reading and writing in place,
    // without waiting (a FIFO without a writer opens at once). The stream's
    // length is the file's size when it was opened: a FIFO or a device has
    // none, so nothing is read from it, and a write to a FIFO fails (ESPIPE).
    static Ref<BinaryStream> Open(const Ref<FolderItem>& file, bool readWrite = false);
    // A new, empty file; without overwrite an existing file raises IOException.
    static Ref<BinaryStream> Create(const Ref<FolderItem>& file, bool overwrite = false);

    // A stream over a copy of the bytes, readable and writable; Data() gives them.
    explicit BinaryStream(const String& bytes = String());
    BinaryStream(Key, detail::FileDescriptor fd, bool writable, std::string path);
    BinaryStream(Key, detail::ReplacementFile replacement);
    ~BinaryStream() override;

    // The byte offset of the next read or write; it may be set past the end,
    // and a write there fills the gap with zeros.
    uint64_t Position() const noexcept { return position_; }
    void SetPosition(uint64_t position) noexcept { position_ = position; }
    uint64_t Length() const noexcept { return length_; }
    // Cuts or extends (with zeros) the stream's bytes.
    void SetLength(uint64_t length);
    // The byte order of typed values; the machine's (little endian) unless set.
    bool LittleEndian() const noexcept { return littleEndian_; }
    void SetLittleEndian(bool littleEndian) noexcept { littleEndian_ = littleEndian; }
    bool EndOfFile() const noexcept { return position_ >= length_; }
    bool IsWritable() const noexcept { return writable_; }

    // Up to count bytes from the position (fewer at the end), labelled with
    // the encoding. More bytes than the machine's memory raise IOException.
    String Read(size_t count, TextEncoding encoding = Encodings::None);
    uint8_t ReadUInt8();
    uint8_t ReadByte() { return ReadUInt8(); }
    int8_t ReadInt8();
    uint16_t ReadUInt16();
    int16_t ReadInt16();
    uint32_t ReadUInt32();
    int32_t ReadInt32();
    uint64_t ReadUInt64();
    int64_t ReadInt64();
    float ReadSingle();
    double ReadDouble();
    // One byte: zero is False.
    bool ReadBoolean();
    // A length byte followed by that many bytes.
    String ReadPString(TextEncoding encoding = Encodings::None);

    // The string's bytes as they are.
    void Write(const String& bytes);
    void WriteUInt8(uint8_t value);
    void WriteByte(uint8_t value) { WriteUInt8(value); }
    void WriteInt8(int8_t value);
    void WriteUInt16(uint16_t value);
    void WriteInt16(int16_t value);
    void WriteUInt32(uint32_t value);
    void WriteInt32(int32_t value);
    void WriteUInt64(uint64_t value);
    void WriteInt64(int64_t value);
    void WriteSingle(float value);
    void WriteDouble(double value);
    void WriteBoolean(bool value);
    // A length byte and the bytes; a text of more than 255 bytes raises
    // InvalidArgumentException rather than being cut.
    void WritePString(const String& bytes);

    // The bytes of a stream in memory (for a file stream: its whole content;
    // a file longer than the machine's memory raises IOException).
    String Data();

    void Flush();
    // Closes the file; a created file then takes its target's place. Every
    // later read or write raises IOException. Closing again does nothing.
    void Close();

private:
    size_t ReadAt(uint64_t offset, char* out, size_t count);
    void WriteAt(uint64_t offset, const char* data, size_t size);
    // The largest length the stream can have.
    uint64_t Limit() const noexcept;
    // Raises IOException unless size bytes fit at offset.
    void CheckPlacement(uint64_t offset, uint64_t size) const;
    void ResizeMemory(uint64_t size);
    void ReadExactly(char* out, size_t count);
    template <class T>
    T ReadValue();
    template <class T>
    void WriteValue(T value);
    void EnsureOpen() const;
    void EnsureWritable() const;
    int Descriptor() const noexcept;

    bool inMemory_ = true;
    std::string memory_;
    detail::FileDescriptor fd_;
    detail::ReplacementFile replacement_;
    std::string path_;
    // Bytes of the file from cacheOffset_, kept for small reads.
    std::string cache_;
    uint64_t cacheOffset_ = 0;
    uint64_t position_ = 0;
    uint64_t length_ = 0;
    bool littleEndian_;
    bool writable_ = true;
    bool closed_ = false;
    int uncaughtAtCreation_ = 0;
};

}  // namespace framework
