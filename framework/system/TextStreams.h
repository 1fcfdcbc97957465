// Text streams over files. Opening or creating answers Nil ("no stream") when
// the file cannot be opened or created; a read or write error on an open
// stream raises IOException.
//
// Replacement rule: what TextOutputStream.Create writes takes the old
// content's place only when Close succeeds; until then the old file (or no
// file) stays at the name. The road is decided at Create (see
// detail::ReplacementFile in FileDescriptor.h): a regular file (or a missing
// one) is written to a temporary file beside it and renamed over it, with
// the old file's permissions and extended attributes (such as its Mac type
// and creator); a writable file that may not be replaced by a rename (its
// folder is read-only, or sticky and not the writer's) is written to a
// temporary file elsewhere and copied over its content at Close, which keeps
// the file itself; a FIFO or a device is written through, in place, and is
// never replaced. A failed write, flush or close raises IOException, removes
// the temporary file and leaves the old file intact (should a failure come
// after the old content was touched, the old content is put back; only when
// that fails too does the exception name the file that keeps the new text,
// as KeptTextPath does). A stream dropped without Close is closed then, silently (on
// a failure the old file stays as well); one dropped while an exception
// unwinds is discarded, since its text is most likely incomplete.
//
// A writer whose reader went away (a FIFO) gets IOException (EPIPE), not the
// signal that would end the process.
//
// Opening never waits, whatever is at the name (see OpenWithoutWaiting in
// FileDescriptor.h); a caller that wants regular files only says so with
// FileKinds::RegularFiles, and a FIFO, a device or a socket is then refused
// (Nil, LastErrorCode EINVAL) before a byte moves. With FileKinds::Any a FIFO
// or a device is read and written as the system does: a FIFO without a
// writer reads as empty, one whose writer does not write waits in the read,
// and a write to a FIFO whose reader does not read waits in the write.
//
// Reading never takes memory without bound: a regular file is read as long
// as it was when it was opened (what is added later is not read; one that
// gives no size, as those under /proc, is read to its end), and text beyond
// the machine's memory (a sparse file, a device that never ends) raises
// IOException (ENOMEM) before it is asked of the allocator, as does an
// allocation that fails.
#pragma once

#include <cstdint>
#include <string>

#include "framework/system/FileDescriptor.h"
#include "framework/system/FolderItem.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/core/TextEncoding.h"

namespace framework {

class TextInputStream : public Object {
    struct Key {
        explicit Key() = default;
    };

public:
    // Opens a file for reading; Nil when the file is missing, is a folder, may
    // not be read or is of a kind that kinds refuses; the reason is then the
    // file's LastErrorCode. A Nil file raises NilObjectException.
    static Ref<TextInputStream> Open(const Ref<FolderItem>& file, FileKinds kinds = FileKinds::Any);

    // left: the bytes to read at most (a regular file's size at opening), or
    // kToTheEnd.
    TextInputStream(Key, detail::FileDescriptor fd, uint64_t left);
    static constexpr uint64_t kToTheEnd = UINT64_MAX;

    // The encoding that read text is labelled with (UTF-8 unless set); its
    // code unit size also decides how line ends are found in ReadLine.
    TextEncoding Encoding() const noexcept { return encoding_; }
    void SetEncoding(TextEncoding encoding) noexcept { encoding_ = encoding; }

    // The rest of the file as one text, in the stream's encoding or the given one.
    String ReadAll();
    String ReadAll(TextEncoding encoding);
    // The next line without its end (LF, CR LF or CR); "" at the end of the file.
    String ReadLine();
    String ReadLine(TextEncoding encoding);
    // True when every byte has been read.
    bool EndOfFile();
    void Close() noexcept;

private:
    bool Fill();
    // Reads up to size bytes into data, never past left_; as ReadSome.
    ssize_t ReadSomeOfFile(char* data, size_t size);
    void EnsureOpen() const;

    detail::FileDescriptor fd_;
    uint64_t left_ = kToTheEnd;
    TextEncoding encoding_ = Encodings::UTF8;
    std::string buffer_;
    size_t position_ = 0;
    bool atEnd_ = false;
};

class TextOutputStream : public Object {
    struct Key {
        explicit Key() = default;
    };

public:
    // A new file in place of any file of that name (see the replacement rule);
    // Nil when the file cannot be made: its folder is missing (ENOENT), a
    // folder is in its place (EISDIR), it may not be written (EACCES, EPERM,
    // EROFS), it is a FIFO without a reader or a socket (ENXIO), or a node
    // that kinds refuses (EINVAL). The reason is then the file's
    // LastErrorCode. A Nil file raises NilObjectException.
    static Ref<TextOutputStream> Create(const Ref<FolderItem>& file, FileKinds kinds = FileKinds::Any);
    // Writes at the end of the file, made when missing; Nil as for Create.
    // Appended text goes straight into the file.
    static Ref<TextOutputStream> Append(const Ref<FolderItem>& file, FileKinds kinds = FileKinds::Any);

    TextOutputStream(Key, detail::ReplacementFile replacement);
    TextOutputStream(Key, detail::FileDescriptor fd, std::string path);
    ~TextOutputStream() override;

    // The encoding that written text is converted to (UTF-8 unless set; none
    // writes every text's bytes as they are). Text without an encoding is
    // always written as it is.
    TextEncoding Encoding() const noexcept { return encoding_; }
    void SetEncoding(TextEncoding encoding) noexcept { encoding_ = encoding; }
    // What WriteLine puts after each line; the platform's end of line unless set.
    const String& Delimiter() const noexcept { return delimiter_; }
    void SetDelimiter(const String& delimiter) { delimiter_ = delimiter; }

    void Write(const String& text);
    void WriteLine(const String& text = String());
    // Hands the buffered text to the file.
    void Flush();
    // Flushes and closes; for a created file, moves it over the old one.
    // Closing again does nothing.
    void Close();
    // After a Close that failed once the old file was touched, and could not
    // put it back: the file that keeps the written text; "" otherwise.
    std::string KeptTextPath() const { return replacement_.KeptContent(); }

private:
    void WriteBytes(const char* data, size_t size);
    void FlushBuffer();
    [[noreturn]] void Fail(int error, const char* what);
    void EnsureWritable() const;
    int Descriptor() const noexcept;

    detail::ReplacementFile replacement_;
    detail::FileDescriptor fd_;
    std::string path_;
    TextEncoding encoding_ = Encodings::UTF8;
    String delimiter_;
    std::string buffer_;
    bool closed_ = false;
    bool failed_ = false;
    int uncaughtAtCreation_ = 0;
};

}  // namespace framework
