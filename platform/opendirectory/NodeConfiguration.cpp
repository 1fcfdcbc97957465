/*
 * Turns a name-service switch file into two ordered source lists, one for users and one for
 * groups, and derives directory node names from them. ReadNodeConfiguration does the parsing; the
 * listing and opening functions work on the result it returns and never reread the file. Nothing
 * is cached: whether a source's module can be loaded is tried again on each query.
 */
#include "platform/opendirectory/NodeConfiguration.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace platform::opendirectory {

namespace {

bool IsLocalSource(const std::string& source) { return source == "files" || source == "compat"; }

// A source name as glibc accepts one in a module file name.
bool IsSourceName(const std::string& word) {
    // A slash is refused, so the library name built in SourceLoads stays a bare file name that
    // dlopen looks up on its search path.
    return !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '_' || c == '-' || c == '.';
    });
}

// The sources of one line's value: words outside brackets. A bracket that is
// never closed, or a word that cannot name a module, makes the line
// malformed.
std::optional<std::vector<std::string>> Sources(const std::string& value) {
    // For example, "files [NOTFOUND=return] ldap" gives files and ldap, while "files [NOTFOUND"
    // gives nullopt. A blank value gives an empty list, not nullopt.
    std::vector<std::string> sources;
    bool inAction = false;
    std::string word;
    auto flush = [&]() -> bool {
        if (word.empty()) return true;
        const bool ok = IsSourceName(word);
        if (ok) sources.push_back(word);
        word.clear();
        return ok;
    };
    for (const char c : value) {
        if (inAction) {
            if (c == ']') inAction = false;
        } else if (c == '[') {
            // A bracket ends the word before it even without a space, as in
            // "files[NOTFOUND=return]".
            if (!flush()) return std::nullopt;
            inAction = true;
        } else if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            if (!flush()) return std::nullopt;
        } else {
            word += c;
        }
    }
    // The last word has no space after it, so it is still pending here.
    if (inAction || !flush()) return std::nullopt;
    return sources;
}

void AddOnce(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

}  // namespace

NodeConfiguration ReadNodeConfiguration(const std::string& path) {
    NodeConfiguration configuration;
    // As glibc does, a database without a line (or without a file) is
    // answered by the local files.
    const std::vector<std::string> local{"files"};
    struct stat info {};
    // Checked before opening because a failed stream does not tell a missing file, which means the
    // defaults, from a real error.
    if (::stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            configuration.readError = errno;
        } else {
            configuration.passwdSources = configuration.groupSources = local;
        }
        return configuration;
    }
    // On Linux a directory can be opened for reading and fails only at the first read, so it is
    // caught here.
    if (S_ISDIR(info.st_mode)) {
        configuration.readError = EISDIR;
        return configuration;
    }
    std::ifstream file(path);
    if (!file) {
        // The stream need not set errno; the fallback keeps readError nonzero, which is how
        // callers recognise a failure.
        configuration.readError = errno != 0 ? errno : EACCES;
        return configuration;
    }
    bool havePasswd = false;
    bool haveGroup = false;
    std::string line;
    while (std::getline(file, line)) {
        // Cut before the colon is sought, so "# passwd: files" is skipped.
        if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string database = line.substr(0, colon);
        database.erase(std::remove_if(database.begin(), database.end(),
                                      [](unsigned char c) { return std::isspace(c) != 0; }),
                       database.end());
        const bool passwd = database == "passwd";
        if (!(passwd || database == "group")) continue;
        // The first usable line for a database wins. A malformed or empty one leaves its flag
        // unset, so a later line can still supply the sources.
        if ((passwd && havePasswd) || (!passwd && haveGroup)) continue;
        const auto sources = Sources(line.substr(colon + 1));
        if (!sources || sources->empty()) continue;
        (passwd ? configuration.passwdSources : configuration.groupSources) = *sources;
        (passwd ? havePasswd : haveGroup) = true;
    }
    if (file.bad()) configuration.readError = EIO;
    if (!havePasswd) configuration.passwdSources = local;
    if (!haveGroup) configuration.groupSources = local;
    return configuration;
}

std::string NodeOfSource(const std::string& source) {
    // Both "files" and "compat" become the one local node; "ldap" becomes "/NSS/ldap".
    return IsLocalSource(source) ? kLocalNode : "/NSS/" + source;
}

bool SourceLoads(const std::string& source) {
    if (IsLocalSource(source)) return true;
    const std::string library = "libnss_" + source + ".so.2";
    // Loading is only a probe, so the handle is closed at once.
    void* handle = ::dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr) return false;
    ::dlclose(handle);
    return true;
}

std::vector<std::string> NodeNames(const NodeConfiguration& configuration) {
    std::vector<std::string> names{kSearchNode, kContactsNode, kLocalNode};
    for (const auto* sources : {&configuration.passwdSources, &configuration.groupSources}) {
        for (const std::string& source : *sources) {
            // Local sources are skipped because their node is already among the fixed names.
            if (!IsLocalSource(source) && SourceLoads(source)) AddOnce(names, NodeOfSource(source));
        }
    }
    return names;
}

std::vector<std::string> SubnodeNames(const NodeConfiguration& configuration, const std::string& node) {
    std::vector<std::string> names;
    if (node != kSearchNode && node != kContactsNode) return names;
    // Only user sources count here: a source listed for groups alone appears in NodeNames but not
    // as a subnode.
    for (const std::string& source : configuration.passwdSources) {
        if (SourceLoads(source)) AddOnce(names, NodeOfSource(source));
    }
    return names;
}

OpenResult OpenByName(const NodeConfiguration& configuration, const std::string& name) {
    if (name == kSearchNode || name == kContactsNode || name == kLocalNode) return OpenResult::Opened;
    for (const auto* sources : {&configuration.passwdSources, &configuration.groupSources}) {
        for (const std::string& source : *sources) {
            if (IsLocalSource(source) || NodeOfSource(source) != name) continue;
            // A configured source whose module will not load is reported apart from an unknown
            // name, and callers give the two different error codes.
            return SourceLoads(source) ? OpenResult::Opened : OpenResult::SourceUnavailable;
        }
    }
    return OpenResult::NotFound;
}

std::optional<std::string> NodeOfType(unsigned type) {
    switch (type) {
        case kLocalNodesType: return std::string(kLocalNode);
        case kAuthenticationSearchType: return std::string(kSearchNode);
        case kContactsSearchType: return std::string(kContactsNode);
        default: return std::nullopt;
    }
}

}  // namespace platform::opendirectory
