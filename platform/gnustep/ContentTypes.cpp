// The declared type tree and GIO's content types (see ContentTypes.h).
#include "platform/gnustep/ContentTypes.h"

#include <gio/gio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <set>
#include <vector>

namespace platform::gnustep::types {

namespace {

struct TypesTextFree {
    void operator()(char* text) const noexcept { g_free(text); }
};
// A text that GLib allocated.
using TypesText = std::unique_ptr<char, TypesTextFree>;

// A well-known identifier: the shared-mime-info type it stands for (a
// concrete type claimed by this identifier alone, a whole media type as
// "image/*", or none), its words when it stands for no single type, and
// its parents. Each shared-mime-info type is claimed by one identifier at
// most, so that a parent never shares its child's type (and never conforms
// to it through it). The tree is the platform's published one, cut to the
// types that have a shared-mime-info counterpart or parent one.
struct DeclaredType {
    std::string_view identifier;
    std::string_view mime;
    std::string_view description;
    std::array<std::string_view, 3> parents;
};

constexpr std::array<DeclaredType, 56> kDeclaredTypes = {{
    // Roots and the kinds of items.
    {"public.item", "", "item", {}},
    {"public.content", "", "content", {}},
    {"public.composite-content", "", "composite content", {"public.content"}},
    {"public.data", "application/octet-stream", "", {"public.item"}},
    {"public.directory", "", "directory", {"public.item"}},
    {"public.folder", "inode/directory", "", {"public.directory"}},
    {"public.volume", "inode/mount-point", "", {"public.folder"}},
    {"public.symlink", "inode/symlink", "", {"public.item"}},
    {"com.apple.package", "", "package", {"public.directory"}},
    {"com.apple.bundle", "", "bundle", {"public.directory"}},
    {"com.apple.application", "", "application", {"public.data"}},
    {"com.apple.application-bundle", "", "application bundle",
     {"com.apple.application", "com.apple.bundle", "com.apple.package"}},
    {"public.executable", "", "executable", {"public.item"}},
    {"public.unix-executable", "application/x-executable", "", {"public.data", "public.executable"}},
    {"public.url", "", "URL", {"public.data"}},
    {"public.file-url", "", "file URL", {"public.url"}},
    // Text.
    {"public.text", "text/*", "text", {"public.data", "public.content"}},
    {"public.plain-text", "text/plain", "", {"public.text"}},
    {"public.utf8-plain-text", "", "Unicode (UTF-8) text", {"public.plain-text"}},
    {"public.utf16-plain-text", "", "Unicode (UTF-16) text", {"public.plain-text"}},
    {"public.utf16-external-plain-text", "", "Unicode (UTF-16) text with byte-order mark", {"public.plain-text"}},
    {"public.rtf", "application/rtf", "", {"public.text"}},
    {"public.html", "text/html", "", {"public.text"}},
    {"public.xml", "application/xml", "", {"public.text"}},
    {"public.json", "application/json", "", {"public.text"}},
    {"public.comma-separated-values-text", "text/csv", "", {"public.text"}},
    {"public.source-code", "", "source code", {"public.plain-text"}},
    {"public.c-source", "text/x-csrc", "", {"public.source-code"}},
    {"public.c-header", "text/x-chdr", "", {"public.source-code"}},
    {"public.c-plus-plus-source", "text/x-c++src", "", {"public.source-code"}},
    {"public.script", "", "script", {"public.source-code"}},
    {"public.shell-script", "application/x-shellscript", "", {"public.script"}},
    {"public.python-script", "text/x-python", "", {"public.script"}},
    // Images.
    {"public.image", "image/*", "image", {"public.data", "public.content"}},
    {"public.png", "image/png", "", {"public.image"}},
    {"public.jpeg", "image/jpeg", "", {"public.image"}},
    {"public.tiff", "image/tiff", "", {"public.image"}},
    {"com.compuserve.gif", "image/gif", "", {"public.image"}},
    {"com.microsoft.bmp", "image/bmp", "", {"public.image"}},
    {"public.svg-image", "image/svg+xml", "", {"public.image"}},
    {"com.adobe.pdf", "application/pdf", "", {"public.data", "public.composite-content"}},
    // Sound and pictures that move.
    {"public.audiovisual-content", "", "audiovisual content", {"public.data", "public.content"}},
    {"public.audio", "audio/*", "audio", {"public.audiovisual-content"}},
    {"public.movie", "video/*", "movie", {"public.audiovisual-content"}},
    {"public.mp3", "audio/mpeg", "", {"public.audio"}},
    {"com.microsoft.waveform-audio", "audio/x-wav", "", {"public.audio"}},
    {"public.aiff-audio", "audio/x-aiff", "", {"public.audio"}},
    {"public.mpeg-4", "video/mp4", "", {"public.movie"}},
    {"public.mpeg-4-audio", "audio/mp4", "", {"public.mpeg-4", "public.audio"}},
    {"public.mpeg", "video/mpeg", "", {"public.movie"}},
    {"public.avi", "video/x-msvideo", "", {"public.movie"}},
    {"com.apple.quicktime-movie", "video/quicktime", "", {"public.movie"}},
    // Archives.
    {"public.archive", "", "archive", {"public.data"}},
    {"public.zip-archive", "application/zip", "", {"public.archive"}},
    {"org.gnu.gnu-zip-archive", "application/gzip", "", {"public.archive"}},
    {"public.tar-archive", "application/x-tar", "", {"public.archive"}},
}};

// Identifiers and MIME types compare without case: ASCII, as both are.
std::string Lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = g_ascii_tolower(c);
    return lower;
}

const DeclaredType* Declared(std::string_view identifier) {
    const std::string lower = Lower(identifier);
    for (const DeclaredType& type : kDeclaredTypes) {
        if (type.identifier == lower) return &type;
    }
    return nullptr;
}

bool Whole(std::string_view mime) { return mime.size() > 2 && mime.substr(mime.size() - 2) == "/*"; }
bool Concrete(std::string_view mime) { return !mime.empty() && !Whole(mime); }

const std::set<std::string, std::less<>>& Registered() {
    static const std::set<std::string, std::less<>> registered = [] {
        std::set<std::string, std::less<>> made;
        GList* list = g_content_types_get_registered();
        for (GList* item = list; item != nullptr; item = item->next) made.emplace(static_cast<const char*>(item->data));
        g_list_free_full(list, g_free);
        return made;
    }();
    return registered;
}

// shared-mime-info's name for `text` (aliases resolved, lower case) when
// the database knows it, else "". A whole media type ("font/*") is known
// when the database has a type of it.
std::string KnownMimeType(std::string_view text) {
    const std::string lower = Lower(text);
    if (Whole(lower)) {
        const std::string_view media = std::string_view(lower).substr(0, lower.size() - 1);  // "font/"
        const auto next = Registered().lower_bound(media);
        return next != Registered().end() && next->compare(0, media.size(), media) == 0 ? lower : std::string();
    }
    const TypesText canonical(g_content_type_from_mime_type(lower.c_str()));
    if (!canonical || Registered().find(canonical.get()) == Registered().end()) return {};
    return canonical.get();
}

// What a text names: a declared identifier (also when it is the type that
// one claims, so "text/plain" is "public.plain-text"), a shared-mime-info
// type no identifier claims, or nothing known.
struct TypeNode {
    const DeclaredType* declared = nullptr;
    std::string mime;
};

TypeNode NodeOf(std::string_view text) {
    if (const DeclaredType* declared = Declared(text)) return {declared, {}};
    const std::string lower = Lower(text);
    for (const DeclaredType& type : kDeclaredTypes) {
        if (Whole(type.mime) && type.mime == lower) return {&type, {}};
    }
    const std::string mime = KnownMimeType(lower);
    if (mime.empty()) return {};
    for (const DeclaredType& type : kDeclaredTypes) {
        if (type.mime == mime) return {&type, {}};
    }
    return {nullptr, mime};
}

// shared-mime-info's sub-class-of, transitive, with its implied parents
// (text/plain of every text type, application/octet-stream of every type
// that is no inode) and whole media types ("text/*").
bool MimeIsA(const std::string& type, std::string_view parent) {
    const std::string other(parent);
    return g_content_type_is_a(type.c_str(), other.c_str()) != FALSE;
}

// Everything a known type conforms to: the declared identifiers reached
// and the concrete shared-mime-info types among them. One graph holds both
// kinds of parent: an identifier's declared parents, the type it claims,
// and every identifier whose type a reached shared-mime-info type is a
// kind of; so a chain that runs through both kinds (public.json, its
// application/json, a kind of application/javascript, a kind of text/plain,
// which public.plain-text claims) is followed to its end.
struct Reached {
    std::set<const DeclaredType*> declared;
    std::vector<std::string> mimes;
};

Reached Ancestors(const TypeNode& start) {
    Reached reached;
    std::vector<TypeNode> pending{start};
    while (!pending.empty()) {
        const TypeNode node = std::move(pending.back());
        pending.pop_back();
        if (node.declared != nullptr) {
            if (!reached.declared.insert(node.declared).second) continue;
            for (std::string_view parent : node.declared->parents) {
                if (const DeclaredType* declared = parent.empty() ? nullptr : Declared(parent)) pending.push_back({declared, {}});
            }
            if (Concrete(node.declared->mime)) pending.push_back({nullptr, std::string(node.declared->mime)});
            continue;
        }
        if (std::find(reached.mimes.begin(), reached.mimes.end(), node.mime) != reached.mimes.end()) continue;
        reached.mimes.push_back(node.mime);
        for (const DeclaredType& type : kDeclaredTypes) {
            if (!type.mime.empty() && reached.declared.count(&type) == 0 && MimeIsA(node.mime, type.mime)) {
                pending.push_back({&type, {}});
            }
        }
    }
    return reached;
}

}  // namespace

std::string MimeTypeOf(std::string_view type) {
    if (const DeclaredType* declared = Declared(type)) return std::string(declared->mime);
    return std::string(type);
}

bool ConformsTo(std::string_view type, std::string_view to) {
    if (type.empty() || to.empty()) return false;
    if (Lower(type) == Lower(to)) return true;
    const TypeNode from = NodeOf(type);
    const TypeNode target = NodeOf(to);
    if ((from.declared == nullptr && from.mime.empty()) || (target.declared == nullptr && target.mime.empty())) {
        return false;  // an unknown type conforms to itself only
    }
    if (from.declared == target.declared && from.mime == target.mime) return true;  // one type by two names
    const Reached reached = Ancestors(from);
    if (target.declared != nullptr) return reached.declared.count(target.declared) != 0;
    return std::any_of(reached.mimes.begin(), reached.mimes.end(),
                       [&](const std::string& mime) { return MimeIsA(mime, target.mime); });
}

std::string DescriptionOf(std::string_view type) {
    std::string mime(type);
    if (const DeclaredType* declared = Declared(type)) {
        if (declared->mime.empty() || Whole(declared->mime)) return std::string(declared->description);
        mime = declared->mime;
    }
    if (mime.empty()) return {};
    const TypesText description(g_content_type_get_description(mime.c_str()));
    return description ? std::string(description.get()) : std::string();
}

// GIO's own rules for a local file's content type, without its GFile and
// GFileInfo: one stat, the special kinds by mode, an empty file as plain
// text, else the name's guess, sniffing the first 4 KiB only when the name
// leaves it unsure. (Querying through g_file_query_info costs two more
// stats and two objects per file, half the time of a type look-up.)
int ContentTypeOfFile(const std::string& path, std::string* type) {
    if (path.empty()) return ENOENT;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    const char* special = S_ISDIR(info.st_mode)    ? "inode/directory"
                          : S_ISCHR(info.st_mode)  ? "inode/chardevice"
                          : S_ISBLK(info.st_mode)  ? "inode/blockdevice"
                          : S_ISFIFO(info.st_mode) ? "inode/fifo"
                          : S_ISSOCK(info.st_mode) ? "inode/socket"
                          : S_ISREG(info.st_mode) && info.st_size == 0 ? "text/plain"
                                                                       : nullptr;
    if (special != nullptr) {
        *type = special;
        return 0;
    }
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    gboolean uncertain = FALSE;
    TypesText guessed(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
    if (uncertain) {
        int fd = ::open(path.c_str(), O_RDONLY | O_NOATIME | O_CLOEXEC);
        if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // not the owner
        if (fd >= 0) {
            std::array<unsigned char, 4096> sniffed{};
            const ssize_t got = ::read(fd, sniffed.data(), sniffed.size());
            ::close(fd);
            if (got >= 0) guessed.reset(g_content_type_guess(name.c_str(), sniffed.data(), static_cast<gsize>(got), nullptr));
        }
    }
    if (!guessed) return EIO;
    *type = guessed.get();
    return 0;
}

}  // namespace platform::gnustep::types
