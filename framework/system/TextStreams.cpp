#include "framework/system/TextStreams.h"

#include "framework/core/LargeMemory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <exception>
#include <new>
#include <optional>
#include <string>

namespace framework {

namespace {

constexpr size_t kChunk = 64 * 1024;

// How line ends are found: the size of a code unit and its byte order.
struct UnitLayout {
    size_t size = 1;
    bool littleEndian = true;
};

UnitLayout LayoutOf(TextEncoding encoding) {
    UnitLayout layout;
    if (encoding.IsNone()) return layout;
    layout.size = static_cast<size_t>(encoding.UnitSize());
    if (layout.size != 2 && layout.size != 4) {
        layout.size = 1;
        return layout;
    }
    const uint32_t code = encoding.Code();
    if (code == Encodings::UTF16BE.Code() || code == Encodings::UTF32BE.Code()) {
        layout.littleEndian = false;
    } else if (code == Encodings::UTF16LE.Code() || code == Encodings::UTF32LE.Code()) {
        layout.littleEndian = true;
    } else {
        layout.littleEndian = std::endian::native == std::endian::little;
    }
    return layout;
}

uint32_t UnitAt(const char* p, const UnitLayout& layout) {
    uint32_t value = 0;
    for (size_t i = 0; i < layout.size; ++i) {
        const auto byte = static_cast<uint8_t>(p[layout.littleEndian ? layout.size - 1 - i : i]);
        value = (value << 8) | byte;
    }
    return value;
}

struct LineEnd {
    size_t at;      // offset of the line end from the start of the search
    size_t length;  // bytes of the line end
};

// The first line end in data. nullopt when none is there, or when a CR ends
// the data and the next unit (a possible LF) has not been read yet.
std::optional<LineEnd> FindLineEnd(std::string_view data, const UnitLayout& layout, bool atEnd) {
    if (layout.size == 1) {
        const size_t at = data.find_first_of("\r\n");
        if (at == std::string_view::npos) return std::nullopt;
        if (data[at] == '\n') return LineEnd{at, 1};
        if (at + 1 < data.size()) return LineEnd{at, static_cast<size_t>(data[at + 1] == '\n' ? 2 : 1)};
        if (atEnd) return LineEnd{at, 1};
        return std::nullopt;
    }
    const size_t u = layout.size;
    for (size_t at = 0; at + u <= data.size(); at += u) {
        const uint32_t unit = UnitAt(data.data() + at, layout);
        if (unit == '\n') return LineEnd{at, u};
        if (unit == '\r') {
            if (at + 2 * u <= data.size()) {
                return LineEnd{at, UnitAt(data.data() + at + u, layout) == '\n' ? 2 * u : u};
            }
            if (atEnd) return LineEnd{at, u};
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Room for size bytes of read text in s. Text beyond the machine's memory (a
// sparse file far larger than it, a device or a FIFO that never ends) fails
// as a read that cannot be held, before the allocator is asked; so does an
// allocation that fails (under an address-space limit, say).
void Reserve(std::string& s, uint64_t size) {
    if (size > PhysicalMemory() || size > s.max_size()) {
        throw IOException("The file could not be read: " + std::to_string(size) + " bytes of text do not fit in memory",
                          ENOMEM);
    }
    try {
        ReserveLarge(s, static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        throw IOException("The file could not be read: no memory for " + std::to_string(size) + " bytes of text",
                          ENOMEM);
    }
}

[[noreturn]] void RaiseReadError(int error) {
    throw IOException("The file could not be read: " + detail::ErrorText(error), error);
}

}  // namespace

// --- TextInputStream ---

Ref<TextInputStream> TextInputStream::Open(const Ref<FolderItem>& file, FileKinds kinds) {
    const std::string& path = file->Path();
    detail::FileDescriptor fd;
    struct stat st{};
    file->lastError_ = detail::OpenWithoutWaiting(path, O_RDONLY, kinds, fd, st);
    if (file->lastError_ != 0) return Ref<TextInputStream>();
    // A regular file is read as long as it is now, so that one that grows
    // while it is read (a log, a file still being written) ends. One that
    // gives no size (the system's files under /proc) is read to its end.
    const uint64_t left = S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : kToTheEnd;
    return New<TextInputStream>(Key{}, std::move(fd), left);
}

TextInputStream::TextInputStream(Key, detail::FileDescriptor fd, uint64_t left) : fd_(std::move(fd)), left_(left) {}

void TextInputStream::EnsureOpen() const {
    if (!fd_) throw IOException("The text input stream is closed");
}

ssize_t TextInputStream::ReadSomeOfFile(char* data, size_t size) {
    if (left_ != kToTheEnd) size = static_cast<size_t>(std::min<uint64_t>(size, left_));
    if (size == 0) return 0;
    const ssize_t n = detail::ReadSome(fd_.Get(), data, size);
    if (n > 0 && left_ != kToTheEnd) left_ -= static_cast<uint64_t>(n);
    return n;
}

// Reads the next chunk after what is buffered; False at the end of the file.
bool TextInputStream::Fill() {
    if (atEnd_) return false;
    if (position_ > 0) {
        buffer_.erase(0, position_);
        position_ = 0;
    }
    const size_t old = buffer_.size();
    // A line that never ends (a device of zeros) stops at the memory's size.
    if (buffer_.capacity() < old + kChunk) {
        Reserve(buffer_, std::max<uint64_t>(uint64_t{buffer_.capacity()} * 2, old + kChunk));
    }
    buffer_.resize(old + kChunk);
    const ssize_t n = ReadSomeOfFile(buffer_.data() + old, kChunk);
    if (n < 0) {
        const int error = errno;
        buffer_.resize(old);
        RaiseReadError(error);
    }
    buffer_.resize(old + static_cast<size_t>(n));
    if (n == 0) atEnd_ = true;
    return n > 0;
}

String TextInputStream::ReadAll() { return ReadAll(encoding_); }

String TextInputStream::ReadAll(TextEncoding encoding) {
    EnsureOpen();
    std::string out;
    // The rest of a regular file at once, sized from what is left of it.
    Reserve(out, buffer_.size() - position_ + (atEnd_ || left_ == kToTheEnd ? 0 : left_));
    out.append(buffer_, position_);
    buffer_.clear();
    position_ = 0;
    while (!atEnd_) {
        if (out.size() == out.capacity()) {
            // Read to its size, or of no size known: look for more without
            // growing the text for a read that is most likely empty.
            char probe[4096];
            const ssize_t n = ReadSomeOfFile(probe, sizeof probe);
            if (n < 0) RaiseReadError(errno);
            if (n == 0) break;
            Reserve(out, std::max<uint64_t>(uint64_t{out.capacity()} * 2, out.size() + kChunk));
            out.append(probe, static_cast<size_t>(n));
            continue;
        }
        const size_t old = out.size();
        const size_t room = out.capacity() - old;
        out.resize(old + room);
        const ssize_t n = ReadSomeOfFile(out.data() + old, room);
        out.resize(old + static_cast<size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0) RaiseReadError(errno);
        if (n == 0) break;
    }
    atEnd_ = true;
    return String(std::move(out), encoding);
}

String TextInputStream::ReadLine() { return ReadLine(encoding_); }

String TextInputStream::ReadLine(TextEncoding encoding) {
    EnsureOpen();
    const UnitLayout layout = LayoutOf(encoding);
    size_t searched = 0;
    for (;;) {
        const std::string_view pending(buffer_.data() + position_, buffer_.size() - position_);
        // Resume the search at a unit boundary before the end of what was
        // searched already (a CR there may have waited for its LF).
        const size_t from = searched - searched % layout.size;
        if (auto end = FindLineEnd(pending.substr(from), layout, atEnd_)) {
            std::string line(pending.substr(0, from + end->at));
            position_ += from + end->at + end->length;
            return String(std::move(line), encoding);
        }
        if (atEnd_) {
            std::string line(pending);
            position_ = buffer_.size();
            return String(std::move(line), encoding);
        }
        searched = pending.size() >= layout.size ? pending.size() - layout.size : 0;
        Fill();
    }
}

bool TextInputStream::EndOfFile() {
    EnsureOpen();
    if (position_ < buffer_.size()) return false;
    return !Fill();
}

void TextInputStream::Close() noexcept {
    fd_.Close();
    buffer_.clear();
    position_ = 0;
}

// --- TextOutputStream ---

Ref<TextOutputStream> TextOutputStream::Create(const Ref<FolderItem>& file, FileKinds kinds) {
    const std::string& path = file->Path();
    detail::ReplacementFile replacement;
    file->lastError_ = replacement.Open(path, kinds);
    if (file->lastError_ == 0) return New<TextOutputStream>(Key{}, std::move(replacement));
    return Ref<TextOutputStream>();
}

Ref<TextOutputStream> TextOutputStream::Append(const Ref<FolderItem>& file, FileKinds kinds) {
    const std::string& path = file->Path();
    detail::FileDescriptor fd;
    struct stat st{};
    file->lastError_ = detail::OpenWithoutWaiting(path, O_WRONLY | O_APPEND | O_CREAT, kinds, fd, st);
    if (file->lastError_ != 0) return Ref<TextOutputStream>();
    return New<TextOutputStream>(Key{}, std::move(fd), path);
}

TextOutputStream::TextOutputStream(Key, detail::ReplacementFile replacement)
    : replacement_(std::move(replacement)), path_(replacement_.TargetPath()), delimiter_(EndOfLine()),
      uncaughtAtCreation_(std::uncaught_exceptions()) {}

TextOutputStream::TextOutputStream(Key, detail::FileDescriptor fd, std::string path)
    : fd_(std::move(fd)), path_(std::move(path)), delimiter_(EndOfLine()) {}

TextOutputStream::~TextOutputStream() {
    // A created file that is dropped while an exception unwinds is most likely
    // incomplete: it is discarded and the old file stays.
    if (replacement_.IsOpen() && std::uncaught_exceptions() > uncaughtAtCreation_) {
        replacement_.Discard();
        return;
    }
    try {
        Close();
    } catch (const RuntimeException&) {
        // A destructor cannot report; the replacement rule has kept the old file.
    }
}

void TextOutputStream::EnsureWritable() const {
    if (closed_) throw IOException("The text output stream for \"" + path_ + "\" is closed");
    if (failed_) throw IOException("An earlier write to \"" + path_ + "\" failed");
}

void TextOutputStream::Fail(int error, const char* what) {
    failed_ = true;
    throw IOException(std::string("The file \"") + path_ + "\" could not be " + what + ": " +
                          detail::ErrorText(error),
                      error);
}

int TextOutputStream::Descriptor() const noexcept { return replacement_.IsOpen() ? replacement_.Fd() : fd_.Get(); }

void TextOutputStream::FlushBuffer() {
    if (buffer_.empty()) return;
    const int error = detail::WriteAll(Descriptor(), buffer_.data(), buffer_.size());
    buffer_.clear();
    if (error != 0) Fail(error, "written");
}

void TextOutputStream::WriteBytes(const char* data, size_t size) {
    if (buffer_.size() + size <= kChunk) {
        buffer_.append(data, size);
        return;
    }
    FlushBuffer();
    if (size <= kChunk) {
        buffer_.append(data, size);
        return;
    }
    const int error = detail::WriteAll(Descriptor(), data, size);
    if (error != 0) Fail(error, "written");
}

void TextOutputStream::Write(const String& text) {
    EnsureWritable();
    if (encoding_.IsNone() || text.Encoding().IsNone() || text.Encoding() == encoding_) {
        WriteBytes(text.Data(), text.LenB());
    } else {
        const String converted = text.ConvertEncoding(encoding_);
        WriteBytes(converted.Data(), converted.LenB());
    }
}

void TextOutputStream::WriteLine(const String& text) {
    Write(text);
    Write(delimiter_);
}

void TextOutputStream::Flush() {
    EnsureWritable();
    FlushBuffer();
}

void TextOutputStream::Close() {
    if (closed_) return;
    closed_ = true;
    if (failed_) {
        replacement_.Discard();
        fd_.Close();
        throw IOException("The file \"" + path_ + "\" was not written: an earlier write failed");
    }
    try {
        FlushBuffer();
    } catch (...) {
        replacement_.Discard();
        fd_.Close();
        throw;
    }
    if (replacement_.IsOpen()) {
        replacement_.Commit();
    } else if (const int error = fd_.Close(); error != 0) {
        failed_ = true;
        throw IOException("The file \"" + path_ + "\" could not be closed: " + detail::ErrorText(error), error);
    }
}

}  // namespace framework
