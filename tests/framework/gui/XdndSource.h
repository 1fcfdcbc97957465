// The test suite's XDND drag source: another X11 client that drags data onto
// a window the way file managers do (XDND messages to the target, the data
// served through the XdndSelection on request).
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace guitest {

// Where the source goes away in the middle of its drag (its window
// destroyed, its connection closed): right after it sent that step's
// message, or, for BeforeFinished, once it served the dropped data and
// before the target's XdndFinished came. AfterLeave sends XdndLeave in
// place of XdndDrop once the target accepted.
enum class XdndVanish { Never, AfterEnter, AfterPosition, AfterDrop, AfterLeave, BeforeFinished };

struct XdndDrag {
    unsigned long target = 0;  // the X11 window dropped on
    int rootX = 0, rootY = 0;  // the pointer's place, root coordinates
    // The offered types, each with the data served for it. More than three
    // go in the XdndTypeList property, as the protocol asks.
    std::vector<std::pair<std::string, std::string>> offers;
    // How long the source waits for the target's answers; then it gives up
    // without a word, as a file manager does, and goes away.
    double timeoutSeconds = 10;
    XdndVanish vanish = XdndVanish::Never;
};

struct XdndOutcome {
    int targetVersion = 0;              // from XdndAware; 0: not aware
    bool accepted = false;              // the target's first XdndStatus
    bool dropped = false;               // XdndDrop sent (else XdndLeave)
    bool finished = false;              // XdndFinished received
    std::vector<std::string> requested; // the types the target converted
    bool lostSelection = false;         // another client took the XdndSelection
    bool vanished = false;              // went away as XdndDrag::vanish asked
    std::string error;                  // what went wrong, if anything
};

// Runs the whole drag; blocks until it ended. Call it on a thread of its own
// while the main thread handles the application's events.
XdndOutcome PerformXdndDrag(const XdndDrag& drag);

// A source that misbehaves: it owns the XdndSelection and sends a flood of
// drag messages to the target at once, without waiting for an answer, then
// stays connected (idle, or serving only what its kind says) until the
// object goes.
enum class XdndFloodKind {
    // XdndPosition alone, its source alternating between a window of its
    // own and the root window; it answers no selection request.
    AlternatingPositions,
    // XdndEnter and XdndPosition from one window, again and again, listing
    // no types; it answers no selection request.
    RepeatedEnters,
    // XdndEnter, XdndPosition and XdndDrop, again and again, from one
    // window; it lists text/uri-list in TARGETS but never hands the files
    // over.
    DropsWithoutFiles,
};

class XdndFlood {
public:
    XdndFlood(unsigned long target, int rootX, int rootY, XdndFloodKind kind, int messages);
    ~XdndFlood();
    XdndFlood(const XdndFlood&) = delete;
    XdndFlood& operator=(const XdndFlood&) = delete;
    // What went wrong, if anything ("" once the messages are sent).
    const std::string& Error() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// "file://" followed by the percent-encoded path, as file managers write it.
std::string FileUri(const std::string& path);

}  // namespace guitest
