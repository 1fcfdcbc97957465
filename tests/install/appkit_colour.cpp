// A consumer of the installed AppKit wrappers: it links them (and the
// Foundation wrappers they name) and makes a colour through them.
#include <cstdio>

#include "cocoa/images/NSColor.h"

int main() {
    const auto red = Cocoa::NSColor::ColorWithRGB(1, 0, 0, 1);
    if (!red) {
        std::fprintf(stderr, "appkit_colour: no colour\n");
        return 1;
    }
    std::printf("appkit_colour: a colour made through the installed AppKit wrappers\n");
    return 0;
}
