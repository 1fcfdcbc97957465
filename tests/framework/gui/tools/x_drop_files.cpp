// Drops files on a window as a file manager drags them there, for the GUI
// road script, which drives a program with xdotool and needs what xdotool
// cannot do: an X client of its own drags "text/uri-list" over the middle
// of the window (XDND) and drops it.
//   x_drop_files <window id> <file>...   (decimal or 0x hexadecimal)
// Exits 0 once the window took the drop and said it finished.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "XClient.h"
#include "XdndSource.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: x_drop_files <window id> <file>...\n");
        return 2;
    }
    char* end = nullptr;
    const unsigned long window = std::strtoul(argv[1], &end, 0);
    if (end == argv[1] || *end != '\0' || window == 0) {
        std::fprintf(stderr, "x_drop_files: not a window id: %s\n", argv[1]);
        return 2;
    }
    try {
        guitest::XClient client;
        const auto place = client.PlaceOf(window);
        std::string uris;
        for (int i = 2; i < argc; ++i) {
            uris += guitest::FileUri(std::filesystem::absolute(argv[i]).string()) + "\r\n";
        }
        guitest::XdndDrag drag;
        drag.target = window;
        drag.rootX = place.x + place.width / 2;
        drag.rootY = place.y + place.height / 2;
        drag.offers = {{"text/uri-list", uris}};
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
