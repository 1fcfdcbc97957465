// The platform's named system images that gnustep-gui does not ship (46 of
// the 60: the folder, user, status and network icons, most templates):
// +[NSImage hostbindSystemImageNamed:] answers the image of such a name from
// the installed icon theme, by freedesktop's standard icon names (the
// symbolic icons, black on clear, for the templates; the coloured ones for
// the others), and draws the three that no theme has. Each image is made
// once and kept for the rest of the process, as GNUstep keeps its named
// images; template images are marked so.
//
// It is a method of its own, asked only after imageNamed: answered nil:
// GNUstep's imageNamed: runs under its own lock, and the shared application
// calls it while it starts, so it is not taken over.
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "framework/core/Immortal.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/BitmapPixels.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/IconTheme.h"
#include "platform/gnustep/gui/ImageSupport.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Strings.h"

namespace platform::gnustep::gui::completions {

namespace {

using objc::AsId;
using objc::CachedClass;
using objc::NSUInteger;
using objc::Sel;

// The pictures drawn here, for names no icon theme has a picture of.
enum class DrawnImage { kNone, kColumns, kMixedState, kPath };

struct SystemImage {
    std::string_view name;           // the platform's image name
    int points;                      // the image's size (square)
    std::array<std::string_view, 2> icons;  // icon names, the first found wins
    DrawnImage drawn = DrawnImage::kNone;
};

// Templates and status lights are small, the other icons 32 points, as
// the platform's.
constexpr std::array<SystemImage, 60> kSystemImages = {{
    {"NSActionTemplate", 16, {"emblem-system-symbolic"}},
    {"NSAddTemplate", 16, {"list-add-symbolic"}},
    {"NSAdvanced", 32, {"preferences-system", "preferences-other"}},
    {"NSApplicationIcon", 32, {"application-x-executable"}},
    {"NSBluetoothTemplate", 16, {"bluetooth-active-symbolic", "bluetooth-symbolic"}},
    {"NSBonjour", 32, {"network-workgroup"}},
    {"NSBookmarksTemplate", 16, {"user-bookmarks-symbolic", "bookmark-new-symbolic"}},
    {"NSCaution", 32, {"dialog-warning"}},
    {"NSColorPanel", 32, {"applications-graphics"}},
    {"NSColumnViewTemplate", 16, {}, DrawnImage::kColumns},
    {"NSComputer", 32, {"computer"}},
    {"NSDotMac", 32, {"folder-remote", "network-server"}},
    {"NSEnterFullScreenTemplate", 16, {"view-fullscreen-symbolic"}},
    {"NSEveryone", 32, {"system-users"}},
    {"NSExitFullScreenTemplate", 16, {"view-restore-symbolic"}},
    {"NSFlowViewTemplate", 16, {"view-paged-symbolic"}},
    {"NSFolder", 32, {"folder"}},
    {"NSFolderBurnable", 32, {"media-optical-recordable", "media-optical"}},
    {"NSFolderSmart", 32, {"folder-saved-search"}},
    {"NSFollowLinkFreestandingTemplate", 16, {"go-jump-symbolic", "go-next-symbolic"}},
    {"NSFontPanel", 32, {"preferences-desktop-font"}},
    {"NSGoLeftTemplate", 16, {"go-previous-symbolic"}},
    {"NSGoRightTemplate", 16, {"go-next-symbolic"}},
    {"NSHomeTemplate", 16, {"go-home-symbolic", "user-home-symbolic"}},
    {"NSIChatTheaterTemplate", 16, {"camera-web-symbolic", "video-display-symbolic"}},
    {"NSIconViewTemplate", 16, {"view-grid-symbolic"}},
    {"NSInfo", 32, {"dialog-information"}},
    {"NSInvalidDataFreestandingTemplate", 16, {"dialog-error-symbolic"}},
    {"NSLeftFacingTriangleTemplate", 16, {"pan-start-symbolic"}},
    {"NSListViewTemplate", 16, {"view-list-symbolic"}},
    {"NSLockLockedTemplate", 16, {"changes-prevent-symbolic", "system-lock-screen-symbolic"}},
    {"NSLockUnlockedTemplate", 16, {"changes-allow-symbolic"}},
    {"NSMenuMixedStateTemplate", 16, {}, DrawnImage::kMixedState},
    {"NSMenuOnStateTemplate", 16, {"object-select-symbolic"}},
    {"NSMobileMe", 32, {"folder-remote", "network-server"}},
    {"NSMultipleDocuments", 32, {"document-multiple", "emblem-documents"}},
    {"NSNetwork", 32, {"network-workgroup", "network-wired"}},
    {"NSPathTemplate", 16, {}, DrawnImage::kPath},
    {"NSPreferencesGeneral", 32, {"preferences-system", "preferences-other"}},
    {"NSQuickLookTemplate", 16, {"view-reveal-symbolic", "edit-find-symbolic"}},
    {"NSRefreshFreestandingTemplate", 16, {"view-refresh-symbolic"}},
    {"NSRefreshTemplate", 16, {"view-refresh-symbolic"}},
    {"NSRemoveTemplate", 16, {"list-remove-symbolic"}},
    {"NSRevealFreestandingTemplate", 16, {"edit-find-symbolic"}},
    {"NSRightFacingTriangleTemplate", 16, {"pan-end-symbolic"}},
    {"NSShareTemplate", 16, {"emblem-shared-symbolic", "send-to-symbolic"}},
    {"NSSlideshowTemplate", 16, {"media-playback-start-symbolic"}},
    {"NSSmartBadgeTemplate", 16, {"emblem-system-symbolic"}},
    {"NSStatusAvailable", 16, {"user-available"}},
    {"NSStatusNone", 16, {"user-offline"}},
    {"NSStatusPartiallyAvailable", 16, {"user-away", "user-idle"}},
    {"NSStatusUnavailable", 16, {"user-busy"}},
    {"NSStopProgressFreestandingTemplate", 16, {"process-stop-symbolic"}},
    {"NSStopProgressTemplate", 16, {"window-close-symbolic", "process-stop-symbolic"}},
    {"NSTrashEmpty", 32, {"user-trash"}},
    {"NSTrashFull", 32, {"user-trash-full"}},
    {"NSUser", 32, {"avatar-default"}},
    {"NSUserAccounts", 32, {"system-users"}},
    {"NSUserGroup", 32, {"system-users"}},
    {"NSUserGuest", 32, {"avatar-default"}},
}};

// --- the drawn pictures: black on clear, as templates are ---

struct CairoSurfaceFree {
    void operator()(cairo_surface_t* surface) const noexcept { cairo_surface_destroy(surface); }
};
struct CairoContextFree {
    void operator()(cairo_t* cairo) const noexcept { cairo_destroy(cairo); }
};

// Draws `drawn` on a square of 16 units.
void DrawSystemPicture(cairo_t* cairo, DrawnImage drawn) {
    cairo_set_source_rgba(cairo, 0, 0, 0, 1);
    switch (drawn) {
        case DrawnImage::kColumns:
            // A frame of three columns.
            cairo_set_line_width(cairo, 1.5);
            cairo_rectangle(cairo, 1.75, 2.75, 12.5, 10.5);
            cairo_move_to(cairo, 1.75 + 12.5 / 3, 2.75);
            cairo_rel_line_to(cairo, 0, 10.5);
            cairo_move_to(cairo, 1.75 + 25.0 / 3, 2.75);
            cairo_rel_line_to(cairo, 0, 10.5);
            cairo_stroke(cairo);
            break;
        case DrawnImage::kMixedState:
            // A short bar at mid height.
            cairo_rectangle(cairo, 4, 7, 8, 2);
            cairo_fill(cairo);
            break;
        case DrawnImage::kPath:
            // Two places with a chevron between them.
            cairo_rectangle(cairo, 1, 5, 5, 6);
            cairo_rectangle(cairo, 11, 5, 4, 6);
            cairo_fill(cairo);
            cairo_set_line_width(cairo, 1.5);
            cairo_move_to(cairo, 7, 4.5);
            cairo_line_to(cairo, 9.5, 8);
            cairo_line_to(cairo, 7, 11.5);
            cairo_stroke(cairo);
            break;
        case DrawnImage::kNone:
            break;
    }
}

// A new (owned) bitmap of `drawn` at `pixels` square, or nil.
id DrawnSystemBitmap(DrawnImage drawn, int pixels) {
    const std::unique_ptr<cairo_surface_t, CairoSurfaceFree> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixels, pixels));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    {
        const std::unique_ptr<cairo_t, CairoContextFree> cairo(cairo_create(surface.get()));
        cairo_scale(cairo.get(), pixels / 16.0, pixels / 16.0);
        DrawSystemPicture(cairo.get(), drawn);
    }
    cairo_surface_flush(surface.get());
    // cairo's premultiplied native-endian ARGB words, as plain RGBA samples.
    Pixels picture;
    picture.width = pixels;
    picture.height = pixels;
    picture.colors = 3;
    picture.alpha = true;
    picture.samples.reserve(static_cast<size_t>(pixels) * static_cast<size_t>(pixels) * 4);
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < pixels; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < pixels; ++x) {
            const uint32_t word = row[x];
            const unsigned alpha = word >> 24;
            for (const int shift : {16, 8, 0}) picture.samples.push_back(Unpremultiplied((word >> shift) & 0xff, alpha));
            picture.samples.push_back(static_cast<uint8_t>(alpha));
        }
    }
    return MakeBitmap(picture, "NSCalibratedRGBColorSpace");
}

// --- making and keeping the images ---

// A new (owned) image of the system image, or nil when neither a theme nor
// a drawing has it.
id MakeSystemImage(const SystemImage& entry) {
    const Size size{static_cast<double>(entry.points), static_cast<double>(entry.points)};
    id image = nullptr;
    if (entry.drawn != DrawnImage::kNone) {
        // Drawn at twice its size, so that it stays sharp when scaled up.
        const id bitmap = DrawnSystemBitmap(entry.drawn, 2 * entry.points);
        if (bitmap == nullptr) return nullptr;
        image = Msg<id, Size>(Msg<id>(AsId(CachedClass<"NSImage">()), Sel<"alloc">()), Sel<"initWithSize:">(), size);
        if (image != nullptr) Msg<void, id>(image, Sel<"addRepresentation:">(), bitmap);
        Msg<void>(bitmap, Sel<"release">());
    } else {
        std::vector<std::string_view> icons;
        for (const std::string_view icon : entry.icons) {
            if (!icon.empty()) icons.push_back(icon);
        }
        image = ThemeIconImage(ThemeIconPath(icons, entry.points));
        if (image != nullptr) Msg<id>(image, Sel<"retain">());
    }
    if (image == nullptr) return nullptr;
    // The picture's pixels, whatever their number, make the image's size.
    Msg<void, Size>(image, Sel<"setSize:">(), size);
    const id representations = Msg<id>(image, Sel<"representations">());
    const NSUInteger count = representations == nullptr ? 0 : Msg<NSUInteger>(representations, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i) {
        Msg<void, Size>(Msg<id, NSUInteger>(representations, Sel<"objectAtIndex:">(), i), Sel<"setSize:">(), size);
    }
    if (entry.name.ends_with("Template")) Msg<void, BOOL>(image, Sel<"setTemplate:">(), YES);
    return image;
}

struct SystemImageCache {
    std::mutex lock;
    std::unordered_map<std::string_view, id> images;  // retained, never released
};

SystemImageCache& SystemImages() {
    static framework::Immortal<SystemImageCache> cache;  // lives as long as the images it hands out
    return cache.Get();
}

// +[NSImage hostbindSystemImageNamed:]: the system image of that platform
// name (not owned by the caller), nil for another name.
id SystemImageNamed(id, SEL, id name) {
    if (name == nullptr) return nullptr;
    const std::string text = objc::StringToUTF8(name);
    const auto entry = std::find_if(kSystemImages.begin(), kSystemImages.end(),
                                    [&](const SystemImage& image) { return image.name == text; });
    if (entry == kSystemImages.end()) return nullptr;
    SystemImageCache& cache = SystemImages();
    {
        const std::lock_guard<std::mutex> held(cache.lock);
        if (const auto found = cache.images.find(entry->name); found != cache.images.end()) return found->second;
    }
    // Made outside the lock (it reads files and sends to AppKit); should two
    // threads make it at once, the first kept is the one answered.
    id made = nullptr;
    {
        const objc::AutoreleasePool pool;
        made = MakeSystemImage(*entry);
    }
    if (made == nullptr) return nullptr;
    const std::lock_guard<std::mutex> held(cache.lock);
    const auto [kept, added] = cache.images.emplace(entry->name, made);
    if (!added) Msg<void>(made, Sel<"release">());
    return kept->second;
}

}  // namespace

void NamedSystemImages() {
    const Class image = CachedClass<"NSImage">();
    if (image == nullptr) return;
    objc::AddMethod<&SystemImageNamed>(object_getClass(AsId(image)), Sel<"hostbindSystemImageNamed:">());
}

}  // namespace platform::gnustep::gui::completions
