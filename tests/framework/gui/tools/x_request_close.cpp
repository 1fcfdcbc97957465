// Closes windows as a window manager's close box does, for the GUI road
// script, which drives a program with xdotool and needs what xdotool cannot
// do. With a window manager running, it is asked (_NET_CLOSE_WINDOW, as a
// pager asks); without one, the tool does what openbox does: WM_DELETE_WINDOW
// to a window that lists it in WM_PROTOCOLS, and for one that does not, the
// end of its program's X connection (XKillClient).
//   x_request_close <window id>...   (decimal or 0x hexadecimal)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "XClient.h"

namespace {

bool WindowManagerRuns(guitest::XClient& client) {
    const auto check = client.Items(0, "_NET_SUPPORTING_WM_CHECK");
    if (check.empty() || check.front() == 0) return false;
    const auto own = client.Items(check.front(), "_NET_SUPPORTING_WM_CHECK");
    return !own.empty() && own.front() == check.front();
}

void Close(guitest::XClient& client, unsigned long window, bool windowManager) {
    if (windowManager) {
        constexpr long kPager = 2;  // the request's source: a pager, as a user's
        client.Message(window, "_NET_CLOSE_WINDOW", {0, kPager, 0, 0, 0});
        return;
    }
    const auto protocols = client.AtomNames(window, "WM_PROTOCOLS");
    if (std::find(protocols.begin(), protocols.end(), "WM_DELETE_WINDOW") != protocols.end()) {
        client.RequestClose(window);
    } else {
        client.KillClient(window);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: x_request_close <window id>...\n");
        return 2;
    }
    try {
        guitest::XClient client;
        const bool windowManager = WindowManagerRuns(client);
        for (int i = 1; i < argc; ++i) {
            char* end = nullptr;
            const unsigned long window = std::strtoul(argv[i], &end, 0);
            if (end == argv[i] || *end != '\0' || window == 0) {
                std::fprintf(stderr, "x_request_close: not a window id: %s\n", argv[i]);
                return 2;
            }
            Close(client, window, windowManager);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "x_request_close: %s\n", e.what());
        return 1;
    }
    return 0;
}
