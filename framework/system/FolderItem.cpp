/*
 * Turns path text in several notations into one absolute, normalised byte string and answers
 * questions about the file at that path with system calls. Both constructors end in Normalise, and
 * the other methods rely on the form it gives path_. Text comes in through PathOfText and goes
 * back out through TextOfPath or the shell and URL encoders. File state is asked of the system at
 * each call rather than kept, so two answers may differ if the disk changes in between. Methods
 * that change something on disk leave the system's error number, or 0, in lastError_.
 */
#include "framework/system/FolderItem.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "framework/system/FileDescriptor.h"
#include "platform/gnustep/Volumes.h"

namespace framework {

namespace {

constexpr const char* kMacTypeAttribute = "user.mac.type";
constexpr const char* kMacCreatorAttribute = "user.mac.creator";

// The buffer doubles while getcwd reports ERANGE. Another failure, such as a current folder that
// has been removed, gives "/", so that callers still get an absolute path.
std::string CurrentFolder() {
    std::string buffer(PATH_MAX, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    // getcwd ends its text with a NUL inside a buffer that is still full size; the cut removes the
    // padding, which would otherwise become part of the path.
    buffer.resize(std::char_traits<char>::length(buffer.data()));
    return buffer;
}

// Absolute and lexically normal: no ".", no empty components, ".." taken
// back textually (never above the root), no trailing "/".
std::string Normalise(std::string_view path) {
    // From the current folder /home/u, "../x//y/." gives the parts home, u, then drops u, then
    // adds x and y: "/home/x/y". An empty path gives the current folder. Links are not looked at,
    // so "/link/.." is "/" wherever the link points.
    std::string base;
    if (path.empty() || path.front() != '/') base = CurrentFolder();
    // The parts are views into base and path, not copies: neither string may change before the
    // joining loop below has run.
    std::vector<std::string_view> parts;
    std::string joined;
    auto take = [&parts](std::string_view text) {
        size_t i = 0;
        // The last part ends at the text's length instead of at a slash; i then becomes size + 1
        // and ends the loop. Within the loop i never passes size, which substr would answer with
        // an exception.
        while (i <= text.size()) {
            const size_t slash = std::min(text.find('/', i), text.size());
            const std::string_view part = text.substr(i, slash - i);
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            i = slash + 1;
        }
    };
    take(base);
    take(path);
    if (parts.empty()) return "/";
    for (const auto& part : parts) {
        joined += '/';
        joined += part;
    }
    return joined;
}

// File names are bytes in no promised encoding. Those that are not valid UTF-8 get Encodings::None
// instead of a UTF-8 label that would be untrue.
String TextOfPath(const std::string& bytes) {
    String text(bytes, Encodings::UTF8);
    return text.IsValidEncoding() ? text : String(bytes, Encodings::None);
}

// Accepts a single path component. Without this check Normalise would split a name at its slashes
// or take ".." back, and Child could return an item outside the folder.
bool IsValidName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The ranges are spelled out so that no locale widens them. "%", "?" and "#" are absent and so get
// escaped by URLPath; PathOfFileURL would otherwise read them as an escape or as the start of a
// query or fragment.
bool IsUrlPathByte(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~/!$&'()*+,;=:@").find(static_cast<char>(c)) != std::string_view::npos;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The path of a "file:" URL; nullopt for another scheme, a remote host or a
// malformed escape.
std::optional<std::string> PathOfFileURL(std::string url) {
    constexpr std::string_view kScheme = "file:";
    if (url.size() < kScheme.size()) return std::nullopt;
    for (size_t i = 0; i < kScheme.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return std::nullopt;
    }
    std::string rest = url.substr(kScheme.size());
    // Query and fragment do not name a file.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.rfind("//", 0) == 0) {
        const size_t slash = rest.find('/', 2);
        std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
        if (!host.empty() && host != "localhost") return std::nullopt;
        rest = slash == std::string::npos ? "/" : rest.substr(slash);
    }
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    std::string path;
    path.reserve(rest.size());
    // Escapes are decoded after the query and fragment were cut, so a name's own "?" written as
    // %3F survives.
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // Both digits must be there: "%4" at the end is refused before rest[i + 2] could be read
        // past the text.
        if (i + 2 >= rest.size()) return std::nullopt;
        const int hi = HexValue(rest[i + 1]);
        const int lo = HexValue(rest[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, a slash, which Normalise later treats as a separator like
        // any other.
        const char c = static_cast<char>(hi * 16 + lo);
        if (c == '\0') return std::nullopt;
        path += c;
        i += 2;
    }
    return path;
}

// One shell word read back: backslash escapes, single and double quotes.
// Unquoted blanks are kept as they stand, so that a plain POSIX path reads
// unchanged. nullopt for an unterminated quote or a trailing backslash.
std::optional<std::string> PathOfShellWord(const std::string& word) {
    std::string out;
    out.reserve(word.size());
    for (size_t i = 0; i < word.size(); ++i) {
        const char c = word[i];
        if (c == '\\') {
            if (++i >= word.size()) return std::nullopt;
            if (word[i] != '\n') out += word[i];  // backslash-newline joins lines
        } else if (c == '\'') {
            // Between single quotes nothing is special, a backslash included, so the next single
            // quote is the end.
            const size_t end = word.find('\'', i + 1);
            if (end == std::string::npos) return std::nullopt;
            out.append(word, i + 1, end - i - 1);
            i = end;
        } else if (c == '"') {
            bool closed = false;
            // This loop shares i with the outer one and stops on the closing quote, which the
            // outer ++i then steps over.
            for (++i; i < word.size(); ++i) {
                if (word[i] == '"') {
                    closed = true;
                    break;
                }
                // Inside double quotes a backslash escapes just these five characters; before
                // another one it stays in the text, so "\d" keeps both characters.
                if (word[i] == '\\' && i + 1 < word.size() &&
                    std::string_view("$`\"\\\n").find(word[i + 1]) != std::string_view::npos) {
                    ++i;
                    if (word[i] != '\n') out += word[i];
                } else {
                    out += word[i];
                }
            }
            if (!closed) return std::nullopt;
        } else {
            out += c;
        }
    }
    return out;
}

// The common entry for the text constructor and GetFolderItem, which differ in how they report
// nullopt: the first throws, the second returns Nil. Absolute and Native text passes unchanged,
// and a relative path is completed later by Normalise.
std::optional<std::string> PathOfText(const String& text, PathKind kind) {
    std::string bytes = text.ToUTF8();
    switch (kind) {
        case PathKind::Shell: {
            auto path = PathOfShellWord(bytes);
            if (!path) return std::nullopt;
            bytes = std::move(*path);
            break;
        }
        case PathKind::URL: {
            auto path = PathOfFileURL(bytes);
            if (!path) return std::nullopt;
            bytes = std::move(*path);
            break;
        }
        case PathKind::Absolute:
        case PathKind::Native:
            break;
        default:
            return std::nullopt;
    }
    // Checked for all kinds, since system calls stop at the first NUL and would act on a shorter
    // path than the one given.
    if (bytes.find('\0') != std::string::npos) return std::nullopt;
    return bytes;
}

// Sorted by byte value ("B" before "a"), because readdir promises no order and Item needs the same
// index to mean the same name from call to call. A folder that cannot be opened gives an empty
// list, like an empty one.
std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir) return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        // Copied at once: the next readdir may overwrite the entry.
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The item at a path with a link resolved to its target; the link itself
// when the target cannot be reached, or a link on the way may not be
// followed (detail::ResolvePath): a write to the link then refuses it too.
Ref<FolderItem> Resolved(const std::string& path) {
    struct stat st{};
    // lstat examines the last component alone. If that is no link, the path is kept as given, even
    // when a folder above it is a link.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::string target;
        if (detail::ResolvePath(path, target) == 0) return New<FolderItem>(target);
    }
    return New<FolderItem>(path);
}

// The value carries no ending NUL, so the returned count sets its length. A missing attribute, an
// empty one, or one longer than the buffer (ERANGE) gives an empty String.
String ReadCode(const std::string& path, const char* attribute) {
    char buffer[64];
    const ssize_t n = ::getxattr(path.c_str(), attribute, buffer, sizeof buffer);
    if (n <= 0) return String();
    return String(std::string(buffer, static_cast<size_t>(n)), Encodings::UTF8);
}

// Returns 0 or the error number. The limit is measured in UTF-8 bytes, and a longer code throws
// before the file is touched. An empty code removes the attribute; otherwise flags 0 lets setxattr
// create or replace it.
int WriteCode(const std::string& path, const char* attribute, const String& code) {
    const std::string bytes = code.ToUTF8();
    if (bytes.size() > 4) {
        throw InvalidArgumentException("A Mac type or creator code has at most four characters: \"" + bytes + "\"");
    }
    const int rc = bytes.empty() ? ::removexattr(path.c_str(), attribute)
                                 : ::setxattr(path.c_str(), attribute, bytes.data(), bytes.size(), 0);
    if (rc == 0) return 0;
    // A file system without user attributes keeps no codes, and a code that
    // was never set needs no removal.
    if (errno == ENOTSUP || errno == ENODATA) return 0;
    return errno;
}

struct VolumeList {
    std::vector<std::string> mountPoints;
};

// The root first, then the mount points of file systems on block devices.
VolumeList ReadVolumes() { return VolumeList{platform::gnustep::MountedVolumes()}; }

// An absolute HOME wins over the password database. getpwuid_r returns 0 even when the user has no
// entry, hence the test of found; its strings live in buffer, so the path is copied out before
// returning.
std::optional<std::string> HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::string(home);
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/') {
        return std::string(found->pw_dir);
    }
    return std::nullopt;
}

// The folder, made (with its missing parents, private to the user) when it
// is not there; Nil when it cannot be made or something else is in its place.
Ref<FolderItem> EnsureFolder(const std::string& path) {
    // For "/a/b" the loop makes "/a", then "/a/b"; i starts at 1 to pass over the leading slash.
    // Folders already there keep their permissions.
    const std::string normal = Normalise(path);
    size_t i = 1;
    while (i <= normal.size()) {
        const size_t slash = std::min(normal.find('/', i), normal.size());
        const std::string prefix = normal.substr(0, slash);
        // EEXIST is also what a plain file in the way gives; the stat after the loop tells the two
        // apart for the final component.
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return Ref<FolderItem>();
        i = slash + 1;
    }
    struct stat st{};
    if (::stat(normal.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Ref<FolderItem>();
    return New<FolderItem>(normal);
}

// A relative or empty value counts as unset, so these settings never depend on the current folder.
std::optional<std::string> AbsoluteEnvironmentPath(const char* name) {
    const char* value = std::getenv(name);
    if (value && value[0] == '/') return std::string(value);
    return std::nullopt;
}

}  // namespace

// Takes raw bytes and skips PathOfText, so names that are not valid UTF-8 survive unchanged.
// Normalise leaves path_ beginning with "/" and, but for the root, not ending with one; Name and
// Parent cut it on that basis.
FolderItem::FolderItem(std::string nativePath) : path_(Normalise(nativePath)) {}

FolderItem::FolderItem(const String& path, PathKind kind) {
    auto bytes = PathOfText(path, kind);
    if (!bytes) {
        throw UnsupportedFormatException("\"" + path.ToUTF8() + "\" is not a path of kind " +
                                         std::to_string(static_cast<int>(kind)));
    }
    path_ = Normalise(*bytes);
}

String FolderItem::Name() const {
    if (path_ == "/") return String("/");
    return TextOfPath(path_.substr(path_.rfind('/') + 1));
}

String FolderItem::NativePath() const { return TextOfPath(path_); }

String FolderItem::ShellPath() const {
    std::string out;
    out.reserve(path_.size() + 8);
    for (const char c : path_) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') {
            // A backslash before a line feed would join lines; quotes keep it.
            out += "'\n'";
        } else if (u >= 0x80 || std::isalnum(u) ||
                   std::string_view("/._-+,:@%=^").find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '\\';
            out += c;
        }
    }
    return TextOfPath(out);
}

// path_ starts with a slash, so the result has three slashes and an empty host. Bytes outside the
// permitted set become two hex digits: a blank (0x20) gives "%20", and the UTF-8 bytes C3 A9 give
// "%C3%A9".
String FolderItem::URLPath() const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "file://";
    out.reserve(path_.size() + 16);
    for (const char c : path_) {
        const auto u = static_cast<unsigned char>(c);
        if (IsUrlPathByte(u)) {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    // The slash that marks a folder needs a look at the disk, so the same path may give another
    // URL once the folder is made or removed. Normalise drops the slash when the URL is read back.
    if (path_ != "/" && Directory()) out += '/';
    return String(std::move(out), Encodings::UTF8);
}

// lstat counts a link whose target is missing as existing. Directory follows links instead, so for
// a link to a folder both Alias and Directory are true.
bool FolderItem::Exists() const {
    struct stat st{};
    return ::lstat(path_.c_str(), &st) == 0;
}

bool FolderItem::Directory() const {
    struct stat st{};
    return ::stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FolderItem::Alias() const {
    struct stat st{};
    return ::lstat(path_.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Follows links; folders, devices and missing files report 0.
int64_t FolderItem::Length() const {
    struct stat st{};
    if (::stat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<int64_t>(st.st_size);
}

// access judges by the real user and group, not the effective ones. The answer holds for this
// moment, so a later open can still fail.
bool FolderItem::IsReadable() const { return ::access(path_.c_str(), R_OK) == 0; }

bool FolderItem::IsWriteable() const { return ::access(path_.c_str(), W_OK) == 0; }

namespace {

// Seconds from 1904-01-01 to 1970-01-01.
constexpr double kUnixEpochSince1904 = 2082844800.0;

// The epoch offset is 66 years with 17 leap days: 24107 days * 86400 = 2082844800. At present-day
// sizes a double resolves about half a microsecond, so the last nanosecond digits are lost. The
// GMT offset is asked for the file's moment, not for now.
Ref<Date> DateAt(int64_t unixSeconds, uint32_t nanoseconds) {
    const double moment = static_cast<double>(unixSeconds) + kUnixEpochSince1904 + nanoseconds / 1e9;
    return New<Date>(Date::AtMoment(moment, Date::LocalGMTOffsetAt(moment)));
}

}  // namespace

Ref<Date> FolderItem::CreationDate() const {
    struct statx st{};
    if (::statx(AT_FDCWD, path_.c_str(), 0, STATX_BTIME | STATX_CTIME, &st) != 0) return Ref<Date>();
    // The kernel sets this bit in the mask when the file system supplied a birth time; without it
    // stx_btime means nothing, and the last status change is given instead.
    if (st.stx_mask & STATX_BTIME) return DateAt(st.stx_btime.tv_sec, st.stx_btime.tv_nsec);
    return DateAt(st.stx_ctime.tv_sec, st.stx_ctime.tv_nsec);
}

Ref<Date> FolderItem::ModificationDate() const {
    struct stat st{};
    if (::stat(path_.c_str(), &st) != 0) return Ref<Date>();
    return DateAt(st.st_mtim.tv_sec, static_cast<uint32_t>(st.st_mtim.tv_nsec));
}

bool FolderItem::SetModificationDate(const Ref<Date>& date) {
    const double unix = date->UTCSeconds() - kUnixEpochSince1904;
    // floor, not truncation, keeps the nanoseconds from going negative for moments before 1970:
    // -1.25 splits into -2 seconds and 750000000 nanoseconds.
    const double whole = std::floor(unix);
    timespec times[2];
    times[0].tv_sec = 0;
    // Leaves the access time as it is; tv_sec is then ignored.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(whole);
    // utimensat refuses a nanosecond field of 1000000000 or more, so the product is capped just
    // below.
    times[1].tv_nsec = std::min<long>(static_cast<long>((unix - whole) * 1e9), 999999999L);
    const int rc = ::utimensat(AT_FDCWD, path_.c_str(), times, 0);
    lastError_ = rc == 0 ? 0 : errno;
    return rc == 0;
}

String FolderItem::MacType() const { return ReadCode(path_, kMacTypeAttribute); }

// A code that is too long throws out of WriteCode, and lastError_ then keeps its former value.
void FolderItem::SetMacType(const String& code) { lastError_ = WriteCode(path_, kMacTypeAttribute, code); }

String FolderItem::MacCreator() const { return ReadCode(path_, kMacCreatorAttribute); }

void FolderItem::SetMacCreator(const String& code) { lastError_ = WriteCode(path_, kMacCreatorAttribute, code); }

Ref<FolderItem> FolderItem::Parent() const {
    if (path_ == "/") return Ref<FolderItem>();
    const size_t slash = path_.rfind('/');
    // For "/tmp" the slash is at 0 and substr would give an empty string, which Normalise turns
    // into the current folder; the root is therefore named outright.
    return New<FolderItem>(slash == 0 ? std::string("/") : path_.substr(0, slash));
}

// Nil means an unusable name, not a missing file: a child that does not exist still gives an item,
// through which it can be created. A link gives its target here and itself in TrueChild.
Ref<FolderItem> FolderItem::Child(const String& name) const {
    const std::string bytes = name.ToUTF8();
    if (!IsValidName(bytes)) return Ref<FolderItem>();
    return Resolved(JoinPath(path_, bytes));
}

Ref<FolderItem> FolderItem::TrueChild(const String& name) const {
    const std::string bytes = name.ToUTF8();
    if (!IsValidName(bytes)) return Ref<FolderItem>();
    return New<FolderItem>(JoinPath(path_, bytes));
}

int64_t FolderItem::Count() const { return static_cast<int64_t>(ListFolder(path_).size()); }

// Indexes start at 1. Each call lists and sorts the folder anew, so a loop over n items reads it n
// times, and a name added or removed meanwhile shifts those sorted after it.
Ref<FolderItem> FolderItem::Item(int64_t index) const {
    const auto names = ListFolder(path_);
    if (index < 1 || index > static_cast<int64_t>(names.size())) return Ref<FolderItem>();
    return Resolved(JoinPath(path_, names[static_cast<size_t>(index - 1)]));
}

Ref<FolderItem> FolderItem::TrueItem(int64_t index) const {
    const auto names = ListFolder(path_);
    if (index < 1 || index > static_cast<int64_t>(names.size())) return Ref<FolderItem>();
    return New<FolderItem>(JoinPath(path_, names[static_cast<size_t>(index - 1)]));
}

// lstat makes a link to a folder count as a link, so unlink removes the link and leaves its
// target. rmdir refuses a folder that is not empty.
bool FolderItem::Delete() {
    struct stat st{};
    int rc;
    if (::lstat(path_.c_str(), &st) != 0) {
        // errno still holds lstat's error and is what lastError_ receives below.
        rc = -1;
    } else {
        rc = S_ISDIR(st.st_mode) ? ::rmdir(path_.c_str()) : ::unlink(path_.c_str());
    }
    lastError_ = rc == 0 ? 0 : errno;
    return rc == 0;
}

// A folder already there, or a link to one, counts as success. Missing parents are not made,
// unlike in EnsureFolder, and the umask narrows the 0777.
bool FolderItem::CreateAsFolder() {
    if (::mkdir(path_.c_str(), 0777) == 0 || (errno == EEXIST && Directory())) {
        lastError_ = 0;
        return true;
    }
    lastError_ = errno;
    return false;
}

int64_t FolderItem::VolumeCount() { return static_cast<int64_t>(ReadVolumes().mountPoints.size()); }

// Counts from 0, where Item counts from 1; index 0 is the root.
Ref<FolderItem> FolderItem::Volume(int64_t index) {
    const auto volumes = ReadVolumes();
    if (index < 0 || index >= static_cast<int64_t>(volumes.mountPoints.size())) return Ref<FolderItem>();
    return New<FolderItem>(volumes.mountPoints[static_cast<size_t>(index)]);
}

int FolderItem::MacVRefNum() const {
    if (!Exists()) return 0;
    const auto volumes = ReadVolumes();
    // The volume is the one with the longest mount point above the item.
    size_t best = 0;
    size_t bestLength = 0;
    for (size_t i = 0; i < volumes.mountPoints.size(); ++i) {
        const std::string& mount = volumes.mountPoints[i];
        // The added slash keeps "/home" from claiming "/home2/x".
        const bool above = mount == "/" || path_ == mount || path_.rfind(mount + "/", 0) == 0;
        if (above && mount.size() > bestLength) {
            best = i;
            bestLength = mount.size();
        }
    }
    // With "/" and "/home" mounted, "/home/u" matches lengths 1 and 5, so best is 1 and the result
    // is -101; items on the root volume give -100. The number follows the position in the list and
    // can change as volumes come and go. 0 is kept for a missing item.
    return -100 - static_cast<int>(best);
}

Ref<FolderItem> GetFolderItem(const String& path, PathKind kind) {
    auto bytes = PathOfText(path, kind);
    if (!bytes) return Ref<FolderItem>();
    return New<FolderItem>(std::move(*bytes));
}

namespace SpecialFolder {

// Asking for the folder creates it. If XDG_CONFIG_HOME is set but its folder cannot be made, the
// result is Nil; the home folder is not tried instead.
Ref<FolderItem> Preferences() {
    if (auto config = AbsoluteEnvironmentPath("XDG_CONFIG_HOME")) return EnsureFolder(*config);
    if (auto home = HomeFolder()) return EnsureFolder(*home + "/.config");
    return Ref<FolderItem>();
}

Ref<FolderItem> ApplicationData() {
    if (auto data = AbsoluteEnvironmentPath("XDG_DATA_HOME")) return EnsureFolder(*data);
    if (auto home = HomeFolder()) return EnsureFolder(*home + "/.local/share");
    return Ref<FolderItem>();
}

// Creates nothing: a TMPDIR that is not an existing folder is passed over for /tmp.
Ref<FolderItem> Temporary() {
    if (auto tmp = AbsoluteEnvironmentPath("TMPDIR")) {
        struct stat st{};
        if (::stat(tmp->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return New<FolderItem>(*tmp);
    }
    return New<FolderItem>(std::string("/tmp"));
}

Ref<FolderItem> UserHome() {
    if (auto home = HomeFolder()) return New<FolderItem>(*home);
    return Ref<FolderItem>();
}

// The path is fixed at the call; a later change of the current folder does not move the item.
Ref<FolderItem> CurrentWorkingDirectory() { return New<FolderItem>(CurrentFolder()); }

}  // namespace SpecialFolder

}  // namespace framework
