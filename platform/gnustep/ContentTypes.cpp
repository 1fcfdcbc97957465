// The declared type tree and GIO's content types (see ContentTypes.h).
#include "platform/gnustep/ContentTypes.h"

#include <fnmatch.h>
#include <gio/gio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "framework/core/Immortal.h"
#include "framework/core/SystemCalls.h"
#include "platform/gnustep/MimePackages.h"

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

// --- the installed database ---

// The database's folders, most important first, as GIO reads them: the
// user's data folder, then the system's.
std::vector<std::string> MimeFolders() {
    std::vector<std::string> folders{std::string(g_get_user_data_dir()) + "/mime"};
    for (const char* const* dir = g_get_system_data_dirs(); *dir != nullptr; ++dir) {
        folders.push_back(std::string(*dir) + "/mime");
    }
    return folders;
}

// An extension glob of globs2 ("*.txt" as "txt"), wildcards kept.
struct ExtensionGlob {
    std::string pattern;
    std::string type;  // as the database spells it
    bool caseSensitive = false;
    bool literal = true;  // no wildcard
};

// What the database says of types, names and extensions, read once.
// shared-mime-info spells some types with capitals
// ("application/vnd.ms-word.document.macroEnabled.12", "audio/AMR") and GIO
// knows them only so spelled; here every type and alias is known in any
// case, and answers with the database's spelling.
struct Database {
    std::map<std::string, std::string, std::less<>> names;  // lower-case type or alias → the type, spelled
    std::set<std::string, std::less<>> types;               // every type, lower case
    std::vector<ExtensionGlob> globs;                       // heaviest first
    std::map<std::string, std::vector<std::string>, std::less<>> extensions;  // lower-case type → its literal ones
};

// globs2's lines ("weight:type:glob[:flags]") of each folder, the less
// important folders' left out for a type that a more important one marks
// "__NOGLOBS__"; heaviest first, folder order kept among equal weights.
void ReadGlobs(Database& database) {
    struct Weighted {
        int weight;
        ExtensionGlob glob;
    };
    std::vector<Weighted> weighted;
    std::set<std::string> noGlobs;
    for (const std::string& folder : MimeFolders()) {
        std::ifstream file(folder + "/globs2");
        std::set<std::string> cleared;
        for (std::string line; std::getline(file, line);) {
            if (line.empty() || line[0] == '#') continue;
            const size_t first = line.find(':');
            const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
            if (second == std::string::npos) continue;
            const std::string type = line.substr(first + 1, second - first - 1);
            const size_t third = line.find(':', second + 1);
            const std::string glob = line.substr(second + 1, third == std::string::npos ? third : third - second - 1);
            const std::string flags = third == std::string::npos ? std::string() : "," + line.substr(third + 1) + ",";
            if (noGlobs.count(Lower(type)) != 0) continue;
            if (glob == "__NOGLOBS__") {
                cleared.insert(Lower(type));
                continue;
            }
            if (glob.size() < 3 || glob.compare(0, 2, "*.") != 0) continue;
            ExtensionGlob extension{glob.substr(2), type, flags.find(",cs,") != std::string::npos,
                                    glob.find_first_of("*?[", 2) == std::string::npos};
            weighted.push_back({std::atoi(line.c_str()), std::move(extension)});
        }
        noGlobs.insert(cleared.begin(), cleared.end());
    }
    std::stable_sort(weighted.begin(), weighted.end(), [](const Weighted& a, const Weighted& b) { return a.weight > b.weight; });
    for (Weighted& entry : weighted) {
        if (entry.glob.literal) {
            auto& extensions = database.extensions[Lower(entry.glob.type)];
            if (std::find(extensions.begin(), extensions.end(), entry.glob.pattern) == extensions.end()) {
                extensions.push_back(entry.glob.pattern);
            }
        }
        database.globs.push_back(std::move(entry.glob));
    }
}

const Database& TheDatabase() {
    static const framework::Immortal<Database> database([] {
        Database made;
        // Each folder's "types" spells its types; GIO's list of them is in
        // lower case (the names of their files).
        const std::vector<std::string> folders = MimeFolders();
        for (const std::string& folder : folders) {
            std::ifstream types(folder + "/types");
            for (std::string type; types >> type;) made.names.emplace(Lower(type), type);
        }
        GList* list = g_content_types_get_registered();
        for (GList* item = list; item != nullptr; item = item->next) {
            const std::string type(static_cast<const char*>(item->data));
            made.names.emplace(Lower(type), type);
        }
        g_list_free_full(list, g_free);
        for (const auto& [lower, type] : made.names) made.types.insert(lower);
        // The aliases of the most important folder win; a type is never
        // another's alias.
        for (const std::string& folder : folders) {
            std::ifstream aliases(folder + "/aliases");
            for (std::string alias, type; aliases >> alias >> type;) {
                const auto spelled = made.names.find(Lower(type));
                made.names.emplace(Lower(alias), spelled == made.names.end() ? type : spelled->second);
            }
        }
        ReadGlobs(made);
        return made;
    }());
    return database.Get();
}

// Each type's literal extensions in the order of its package files, read
// only when a preferred extension is asked for: Override.xml of a folder
// first, then its other files by name, the folders most important first.
// A file larger than any package file (64 MiB) or one that does not read
// adds nothing after its fault.
using Listed = std::map<std::string, std::vector<std::string>, std::less<>>;
const Listed& ListedExtensions() {
    static const framework::Immortal<Listed> listed([] {
        Listed made;
        constexpr std::uintmax_t kLargest = 64u << 20;
        for (const std::string& folder : MimeFolders()) {
            std::vector<std::filesystem::path> files;
            std::error_code error;
            for (std::filesystem::directory_iterator it(folder + "/packages", error), end; !error && it != end;
                 it.increment(error)) {
                if (it->path().extension() == ".xml") files.push_back(it->path());
            }
            std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
                const bool overrideA = a.filename() == "Override.xml", overrideB = b.filename() == "Override.xml";
                return overrideA != overrideB ? overrideA : a < b;
            });
            for (const std::filesystem::path& path : files) {
                if (!std::filesystem::is_regular_file(path, error)) continue;
                const std::uintmax_t size = std::filesystem::file_size(path, error);
                if (error || size > kLargest) continue;
                std::ifstream file(path, std::ios::binary);
                std::string text(static_cast<size_t>(size), '\0');
                file.read(text.data(), static_cast<std::streamsize>(text.size()));
                text.resize(static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
                std::vector<PackageGlob> globs;
                ReadPackageGlobs(text, globs);
                for (PackageGlob& glob : globs) made[Lower(glob.type)].push_back(std::move(glob.extension));
            }
        }
        return made;
    }());
    return listed.Get();
}

// shared-mime-info's name for `text` (aliases resolved, spelled as the
// database spells it) when the database knows it in any case, else "". A
// whole media type ("font/*") is known (in lower case) when the database
// has a type of it.
std::string KnownMimeType(std::string_view text) {
    const std::string lower = Lower(text);
    const Database& database = TheDatabase();
    if (Whole(lower)) {
        const std::string_view media = std::string_view(lower).substr(0, lower.size() - 1);  // "font/"
        const auto next = database.types.lower_bound(media);
        return next != database.types.end() && next->compare(0, media.size(), media) == 0 ? lower : std::string();
    }
    const auto found = database.names.find(lower);
    return found == database.names.end() ? std::string() : found->second;
}

// A declared identifier's type as the database spells it (itself when the
// database does not know it).
std::string DeclaredMimeType(const DeclaredType& type) {
    if (!Concrete(type.mime)) return std::string(type.mime);
    std::string known = KnownMimeType(type.mime);
    return known.empty() ? std::string(type.mime) : known;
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
        if (Concrete(type.mime) && DeclaredMimeType(type) == mime) return {&type, {}};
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
            if (Concrete(node.declared->mime)) pending.push_back({nullptr, DeclaredMimeType(*node.declared)});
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

std::string PreferredExtensionOf(std::string_view type) {
    const DeclaredType* declared = Declared(type);
    const std::string mime = KnownMimeType(declared != nullptr ? declared->mime : type);
    if (!Concrete(mime)) return {};
    const auto& all = TheDatabase().extensions;
    const auto globs = all.find(Lower(mime));
    if (globs == all.end() || globs->second.empty()) return {};
    // The first the package lists that the compiled database still holds
    // (a later package may have taken one away), spelled as the package
    // spells it ("Z" of compress, which globs2 keeps as "z").
    const auto& listed = ListedExtensions();
    if (const auto order = listed.find(Lower(mime)); order != listed.end()) {
        for (const std::string& extension : order->second) {
            const std::string lower = Lower(extension);
            if (std::any_of(globs->second.begin(), globs->second.end(),
                            [&](const std::string& glob) { return Lower(glob) == lower; })) {
                return extension;
            }
        }
    }
    return globs->second.front();
}

bool IsValidExtension(std::string_view extension, std::string_view type) {
    std::string name(extension);
    if (!name.empty() && name[0] == '.') name.erase(0, 1);
    if (name.empty() || type.empty()) return false;
    // The types whose globs take the name, as GIO matches a file's name:
    // the extensions spelled as the name first ("c" is C source, "C" C++
    // source), then those equal but for letter case where the glob allows
    // it, then the globs with wildcards ("*.[1-9]").
    const std::vector<ExtensionGlob>& globs = TheDatabase().globs;
    std::vector<std::string> claiming;
    const auto claim = [&](const auto& matches) {
        for (const ExtensionGlob& glob : globs) {
            if (matches(glob) && std::find(claiming.begin(), claiming.end(), glob.type) == claiming.end()) {
                claiming.push_back(glob.type);
            }
        }
    };
    claim([&](const ExtensionGlob& glob) { return glob.literal && glob.pattern == name; });
    if (claiming.empty()) {
        const std::string lower = Lower(name);
        claim([&](const ExtensionGlob& glob) { return glob.literal && !glob.caseSensitive && Lower(glob.pattern) == lower; });
    }
    if (claiming.empty()) {
        claim([&](const ExtensionGlob& glob) {
            return !glob.literal &&
                   ::fnmatch(glob.pattern.c_str(), name.c_str(), glob.caseSensitive ? 0 : FNM_CASEFOLD) == 0;
        });
    }
    return std::any_of(claiming.begin(), claiming.end(), [&](const std::string& claimer) { return ConformsTo(claimer, type); });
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
    if (std::string known = KnownMimeType(mime); Concrete(known)) mime = std::move(known);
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
        int fd = framework::OpenFileToRead(path.c_str(), O_NOATIME);
        if (fd < 0 && errno == EPERM) fd = framework::OpenFileToRead(path.c_str());  // not the owner
        if (fd >= 0) {
            std::array<unsigned char, 4096> sniffed{};
            const ssize_t got = framework::ReadFully(fd, sniffed.data(), sniffed.size());
            ::close(fd);
            if (got >= 0) guessed.reset(g_content_type_guess(name.c_str(), sniffed.data(), static_cast<gsize>(got), nullptr));
        }
    }
    if (!guessed) return EIO;
    *type = guessed.get();
    return 0;
}

}  // namespace platform::gnustep::types
