// The test suite's XDND drag source: another X11 client that drags data onto
// a window the way file managers do (XDND messages to the target, the data
// served through the XdndSelection on request).
#pragma once

#include <string>
#include <vector>

namespace guitest {

struct XdndDrag {
    unsigned long target = 0;  // the X11 window dropped on
    int rootX = 0, rootY = 0;  // the pointer's place, root coordinates
    // The offered types, each with the data served for it. More than three
    // go in the XdndTypeList property, as the protocol asks.
    std::vector<std::pair<std::string, std::string>> offers;
    double timeoutSeconds = 10;
};

struct XdndOutcome {
    int targetVersion = 0;              // from XdndAware; 0: not aware
    bool accepted = false;              // the target's first XdndStatus
    bool dropped = false;               // XdndDrop sent (else XdndLeave)
    bool finished = false;              // XdndFinished received
    std::vector<std::string> requested; // the types the target converted
    bool lostSelection = false;         // another client took the XdndSelection
    std::string error;                  // what went wrong, if anything
};

// Runs the whole drag; blocks until it ended. Call it on a thread of its own
// while the main thread handles the application's events.
XdndOutcome PerformXdndDrag(const XdndDrag& drag);

// "file://" followed by the percent-encoded path, as file managers write it.
std::string FileUri(const std::string& path);

}  // namespace guitest
