// The directory nodes of this machine, read from the name-service switch
// configuration (/etc/nsswitch.conf): the user ("passwd") and group
// databases and the sources that answer them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace platform::opendirectory {

inline constexpr const char* kSearchNode = "/Search";
inline constexpr const char* kContactsNode = "/Search/Contacts";
inline constexpr const char* kLocalNode = "/Local/Default";

// Node types that have a Linux counterpart.
inline constexpr unsigned kLocalNodesType = 0x2200;
inline constexpr unsigned kAuthenticationSearchType = 0x2201;
inline constexpr unsigned kContactsSearchType = 0x2204;

struct NodeConfiguration {
    // The sources of the first well-formed "passwd" and "group" lines, in
    // order, bracketed actions left out; "files" for a database without a
    // line.
    std::vector<std::string> passwdSources;
    std::vector<std::string> groupSources;
    // errno when the file exists but cannot be read (a folder, no
    // permission); 0 otherwise. A missing file is no error: the machine then
    // has the local node only.
    int readError = 0;
};

// Reads the configuration at `path`.
NodeConfiguration ReadNodeConfiguration(const std::string& path);

// The node of a source: "/Local/Default" for "files" and "compat",
// "/NSS/<source>" otherwise.
std::string NodeOfSource(const std::string& source);

// True when the source's module (libnss_<source>.so.2) can be loaded; the
// local sources are built in.
bool SourceLoads(const std::string& source);

// Every node name: the search nodes, the local node, then the nodes of the
// other sources of both lines whose modules load, in first-seen order.
std::vector<std::string> NodeNames(const NodeConfiguration& configuration);

// The subnodes of a search node: the nodes of the passwd line's sources that
// are listed (the local node once), in that order. Other nodes have none.
std::vector<std::string> SubnodeNames(const NodeConfiguration& configuration, const std::string& node);

enum class OpenResult { Opened, NotFound, SourceUnavailable };

// Whether a node of that name opens.
OpenResult OpenByName(const NodeConfiguration& configuration, const std::string& name);

// The node of a node type, or nothing for a type without one here.
std::optional<std::string> NodeOfType(unsigned type);

}  // namespace platform::opendirectory
