/*
 * Reports the number, position, size and colour depth of the attached screens, asking AppKit anew
 * at each call. At hands out a Screen that retains its NSScreen, and the position and size getters
 * go through Frame, which turns AppKit's upward coordinates into downward ones. The public queries
 * have to run on the main thread.
 */
#include "framework/gui/Screen.h"

#include <cmath>
#include <string>

#include "framework/gui/AppKitSupport.h"
#include "framework/core/Exceptions.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"

extern "C" long NSBitsPerPixelFromDepth(int depth);

namespace framework {

namespace objc = platform::objc;

namespace {

id Screens() {
    appkit::EnsureSharedApplication();
    return objc::Send<id>(objc::CachedClass<"NSScreen">(), objc::Sel<"screens">());
}

// Rounds to the nearest whole number, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int64_t Whole(double v) {
    return static_cast<int64_t>(std::lround(v));
}

}  // namespace

int64_t Screen::Count() {
    appkit::RequireMainThread("Screen");
    objc::AutoreleasePool pool;
    return static_cast<int64_t>(objc::Send<objc::NSUInteger>(Screens(), objc::Sel<"count">()));
}

Ref<Screen> Screen::At(int64_t index) {
    appkit::RequireMainThread("Screen");
    objc::AutoreleasePool pool;
    id screens = Screens();
    const auto count = static_cast<int64_t>(objc::Send<objc::NSUInteger>(screens, objc::Sel<"count">()));
    if (index < 0 || index >= count) {
        throw OutOfBoundsException("Screen " + std::to_string(index) + " does not exist (" + std::to_string(count) +
                                   " screens)");
    }
    id screen = objc::Send<id(objc::NSUInteger)>(screens, objc::Sel<"objectAtIndex:">(),
                                                 static_cast<objc::NSUInteger>(index));
    // The screen comes from an array the pool may release on return, so the new object takes a
    // reference of its own.
    return New<Screen>(objc::StrongId::Retain(screen), index);
}

Screen::Screen(objc::StrongId screen, int64_t index) : screen_(std::move(screen)), index_(index) {}

Screen::Area Screen::Frame(bool available) const {
    appkit::RequireMainThread("Screen");
    objc::AutoreleasePool pool;
    // Platform frames grow upwards from the bottom-left corner of the first
    // screen; the framework measures downwards from its top-left corner.
    id first = objc::Send<id(objc::NSUInteger)>(Screens(), objc::Sel<"objectAtIndex:">(), 0);
    // The first screen's full height is the reference even for another screen or for the available
    // area, so that all results share one origin.
    const double firstHeight = objc::Send<appkit::Rect>(first, objc::Sel<"frame">()).size.height;
    const appkit::Rect r = available ? objc::Send<appkit::Rect>(screen_.Get(), objc::Sel<"visibleFrame">())
                                     : objc::Send<appkit::Rect>(screen_.Get(), objc::Sel<"frame">());
    // The top edge is the origin plus the height, measured from the first screen's top. With a
    // first screen 1080 high, a screen of height 1024 at y 0 gets top 1080 - 1024 = 56; one lying
    // above the first gets a negative top.
    return Area{Whole(r.origin.x), Whole(firstHeight - (r.origin.y + r.size.height)), Whole(r.size.width),
                Whole(r.size.height)};
}

int64_t Screen::Left() const { return Frame(false).left; }
int64_t Screen::Top() const { return Frame(false).top; }
int64_t Screen::Width() const { return Frame(false).width; }
int64_t Screen::Height() const { return Frame(false).height; }
int64_t Screen::AvailableLeft() const { return Frame(true).left; }
int64_t Screen::AvailableTop() const { return Frame(true).top; }
int64_t Screen::AvailableWidth() const { return Frame(true).width; }
int64_t Screen::AvailableHeight() const { return Frame(true).height; }

int64_t Screen::Depth() const {
    appkit::RequireMainThread("Screen");
    const int depth = objc::Send<int>(screen_.Get(), objc::Sel<"depth">());
    // AppKit's depth value is an encoded window depth, not a bit count, so it has to be converted.
    return NSBitsPerPixelFromDepth(depth);
}

}  // namespace framework
