// Drops files on a window as a file manager drags them there, for the GUI
// road script, which drives a program with xdotool and needs what xdotool
// cannot do: an X client of its own drags "text/uri-list" over the middle
// of the window (XDND) and drops it.
//   x_drop_files [--give-up SECONDS] <window id> <file>...
// (the id decimal or 0x hexadecimal). Exits 0 once the window took the drop
// and said it finished; 1 when it did not, among others when it did not
// answer within the seconds given (10 by default): the drag then ends
// without a word and its window goes, as a file manager gives up on a
// program that is busy.
//   x_drop_files --flood COUNT <window id>
// A source that never answers: owns the XDND selection, sends COUNT
// positions over the window's middle, their source alternating between a
// window of its own and the root window, prints "flooded" and stays
// connected until it is ended.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "XClient.h"
#include "XdndSource.h"

namespace {

int Flood(const char* count, const char* target) {
    char* end = nullptr;
    const long messages = std::strtol(count, &end, 10);
    const unsigned long window = std::strtoul(target, &end, 0);
    if (messages <= 0 || window == 0) {
        std::fprintf(stderr, "usage: x_drop_files --flood COUNT <window id>\n");
        return 2;
    }
    guitest::XClient client;
    const auto place = client.PlaceOf(window);
    const guitest::XdndFlood flood(window, place.x + place.width / 2, place.y + place.height / 2,
                                   guitest::XdndFloodKind::AlternatingPositions, static_cast<int>(messages));
    if (!flood.Error().empty()) {
        std::fprintf(stderr, "x_drop_files: %s\n", flood.Error().c_str());
        return 1;
    }
    std::printf("flooded\n");
    std::fflush(stdout);
    for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--flood") {
        try {
            return Flood(argv[2], argv[3]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "x_drop_files: %s\n", e.what());
            return 1;
        }
    }
    int first = 1;
    double giveUp = 10;
    if (argc > 2 && std::string(argv[1]) == "--give-up") {
        char* end = nullptr;
        giveUp = std::strtod(argv[2], &end);
        if (end == argv[2] || *end != '\0' || !(giveUp > 0)) {
            std::fprintf(stderr, "x_drop_files: not a number of seconds: %s\n", argv[2]);
            return 2;
        }
        first = 3;
    }
    if (argc < first + 2) {
        std::fprintf(stderr, "usage: x_drop_files [--give-up SECONDS] <window id> <file>...\n");
        return 2;
    }
    char* end = nullptr;
    const unsigned long window = std::strtoul(argv[first], &end, 0);
    if (end == argv[first] || *end != '\0' || window == 0) {
        std::fprintf(stderr, "x_drop_files: not a window id: %s\n", argv[first]);
        return 2;
    }
    try {
        guitest::XClient client;
        const auto place = client.PlaceOf(window);
        std::string uris;
        for (int i = first + 1; i < argc; ++i) {
            uris += guitest::FileUri(std::filesystem::absolute(argv[i]).string()) + "\r\n";
        }
        guitest::XdndDrag drag;
        drag.target = window;
        drag.rootX = place.x + place.width / 2;
        drag.rootY = place.y + place.height / 2;
        drag.offers = {{"text/uri-list", uris}};
        drag.timeoutSeconds = giveUp;
        const guitest::XdndOutcome outcome = guitest::PerformXdndDrag(drag);
        if (!outcome.error.empty() || !outcome.dropped || !outcome.finished) {
            std::fprintf(stderr, "x_drop_files: the window did not take the drop%s%s\n",
                         outcome.error.empty() ? "" : ": ", outcome.error.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "x_drop_files: %s\n", e.what());
        return 1;
    }
    return 0;
}
