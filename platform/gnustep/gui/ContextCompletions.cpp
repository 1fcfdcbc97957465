// What GNUstep's graphics contexts lack. A context over a bitmap draws into
// nothing (its cairo graphics state has no cairo context, and flushing it
// crashes); one over a CoreGraphics port keeps the pointer but crashes when
// drawn in. Both get a cairo context of ours in their graphics state: the
// bitmap's on a surface that starts as the bitmap's pixels and is copied
// back into them when the context is flushed, stops being current or goes;
// the port's on the CoreGraphics context's own surface, in its user space.
// GNUstep's context for a window draws on a new surface of that window,
// which it also makes the one the window is flushed from: the drawing never
// reaches the window's backing store, which the views draw into. Here a
// window's context is a context of its own in the window's graphics state
// (the backing store, in the window's base co-ordinates); flushing it
// copies the backing store to the screen.
// The paths and pens of GNUstep's cairo states reach cairo as a CGContext's
// do (PathDrawing.cpp). Also the colour rendering intent (one per context),
// the Core Image context (there is none: nil), and a nil window's context
// (nil).
#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "framework/core/Immortal.h"
#include "platform/gnustep/CoreGraphicsTypes.h"
#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/BitmapPixels.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/ImageSupport.h"
#include "platform/gnustep/gui/WindowManagerHints.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

extern "C" id GSServerForWindow(id window);

namespace platform::gnustep::gui::completions {

namespace {

using objc::AsId;
using objc::CachedClass;
using objc::NSInteger;
using objc::NSUInteger;
using objc::Sel;

// The pixel layouts drawn: 8 bits per sample, interleaved.
enum class PixelKind { Grey, RGB, RGBA };

struct BitmapLayout {
    PixelKind kind = PixelKind::RGBA;
    bool premultiplied = true;
    int width = 0, height = 0;
    size_t pixelBytes = 0, rowBytes = 0;
};

struct Binding {
    cairo_surface_t* surface = nullptr;  // ours (a bitmap's), referenced
    id rep = nullptr;                    // retained
    BitmapLayout layout;
    void* port = nullptr;  // a CoreGraphics context, retained
    id window = nullptr;   // retained
};

struct ContextExtras {
    NSInteger intent = 0;
    std::optional<Binding> binding;
};

std::mutex contextsLock;
std::map<id, ContextExtras>& Contexts() {
    static framework::Immortal<std::map<id, ContextExtras>> contexts;  // lives as long as the contexts
    return contexts.Get();
}

bool NameIs(id string, const char* text) {
    if (string == nullptr) return false;
    const char* utf8 = Msg<const char*>(string, Sel<"UTF8String">());
    return utf8 != nullptr && std::strcmp(utf8, text) == 0;
}

constexpr unsigned kFormatAlphaFirst = 1, kNonPremultiplied = 2, kFloatingPoint = 4;

std::optional<BitmapLayout> RepLayout(id rep) {
    const NSInteger width = Msg<NSInteger>(rep, Sel<"pixelsWide">());
    const NSInteger height = Msg<NSInteger>(rep, Sel<"pixelsHigh">());
    const NSInteger bits = Msg<NSInteger>(rep, Sel<"bitsPerSample">());
    const NSInteger samples = Msg<NSInteger>(rep, Sel<"samplesPerPixel">());
    const NSInteger pixelBits = Msg<NSInteger>(rep, Sel<"bitsPerPixel">());
    const NSInteger rowBytes = Msg<NSInteger>(rep, Sel<"bytesPerRow">());
    const bool planar = Msg<bool>(rep, Sel<"isPlanar">());
    const bool alpha = Msg<bool>(rep, Sel<"hasAlpha">());
    const unsigned format = Msg<unsigned>(rep, Sel<"bitmapFormat">());
    const id space = Msg<id>(rep, Sel<"colorSpaceName">());
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || bits != 8 || planar ||
        (format & (kFormatAlphaFirst | kFloatingPoint)) != 0 || pixelBits % 8 != 0 || pixelBits < samples * 8 ||
        rowBytes < width * (pixelBits / 8) || Msg<unsigned char*>(rep, Sel<"bitmapData">()) == nullptr) {
        return std::nullopt;
    }
    const bool rgb = NameIs(space, "NSDeviceRGBColorSpace") || NameIs(space, "NSCalibratedRGBColorSpace");
    const bool white = NameIs(space, "NSDeviceWhiteColorSpace") || NameIs(space, "NSCalibratedWhiteColorSpace");
    BitmapLayout layout;
    if (rgb && samples == 4 && alpha) {
        layout.kind = PixelKind::RGBA;
    } else if (rgb && samples == 3 && !alpha) {
        layout.kind = PixelKind::RGB;
    } else if (white && samples == 1 && !alpha) {
        layout.kind = PixelKind::Grey;
    } else {
        return std::nullopt;
    }
    layout.premultiplied = (format & kNonPremultiplied) == 0;
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(height);
    layout.pixelBytes = static_cast<size_t>(pixelBits / 8);
    layout.rowBytes = static_cast<size_t>(rowBytes);
    return layout;
}

uint8_t Premultiply(unsigned c, unsigned a) { return static_cast<uint8_t>((std::min(c, 255u) * a + 127) / 255); }

// The bitmap's pixels into the surface (premultiplied native ARGB).
void ToSurface(const BitmapLayout& layout, const uint8_t* data, cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    uint8_t* out = cairo_image_surface_get_data(surface);
    const auto stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
    for (int y = 0; y < layout.height; ++y) {
        const uint8_t* row = data + static_cast<size_t>(y) * layout.rowBytes;
        auto* target = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y) * stride);
        for (int x = 0; x < layout.width; ++x) {
            const uint8_t* p = row + static_cast<size_t>(x) * layout.pixelBytes;
            unsigned r, g, b, a = 255;
            if (layout.kind == PixelKind::Grey) {
                r = g = b = p[0];
            } else {
                r = p[0], g = p[1], b = p[2];
                if (layout.kind == PixelKind::RGBA) {
                    a = p[3];
                    if (layout.premultiplied) {
                        r = std::min(r, a), g = std::min(g, a), b = std::min(b, a);
                    } else {
                        r = Premultiply(r, a), g = Premultiply(g, a), b = Premultiply(b, a);
                    }
                }
            }
            target[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
}

// Premultiplied RGBA and RGB are cairo's pixels with their bytes reordered,
// which pixman does many pixels at a time (a flush copies the whole bitmap).
// False when the layout is not such (or pixman refuses the memory).
bool CopyWithPixman(const BitmapLayout& layout, cairo_surface_t* surface, uint8_t* data) {
    pixman_format_code_t format;
    if (layout.kind == PixelKind::RGBA && layout.premultiplied && layout.pixelBytes == 4) {
        format = PIXMAN_a8b8g8r8;  // R, G, B, A in memory
    } else if (layout.kind == PixelKind::RGB && layout.pixelBytes == 3) {
        format = PIXMAN_b8g8r8;  // R, G, B in memory
    } else {
        return false;
    }
    if (layout.rowBytes % 4 != 0 || reinterpret_cast<uintptr_t>(data) % 4 != 0 ||
        layout.rowBytes > static_cast<size_t>(INT32_MAX)) {
        return false;
    }
    pixman_image_t* from = pixman_image_create_bits(
        PIXMAN_a8r8g8b8, layout.width, layout.height, reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface)),
        cairo_image_surface_get_stride(surface));
    pixman_image_t* to = pixman_image_create_bits(format, layout.width, layout.height, reinterpret_cast<uint32_t*>(data),
                                                  static_cast<int>(layout.rowBytes));
    const bool done = from != nullptr && to != nullptr;
    if (done) {
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, layout.width, layout.height);
    }
    if (from != nullptr) pixman_image_unref(from);
    if (to != nullptr) pixman_image_unref(to);
    return done;
}

// The surface's pixels back into the bitmap.
void FromSurface(const BitmapLayout& layout, cairo_surface_t* surface, uint8_t* data) {
    cairo_surface_flush(surface);
    if (CopyWithPixman(layout, surface, data)) return;
    const uint8_t* in = cairo_image_surface_get_data(surface);
    const auto stride = static_cast<size_t>(cairo_image_surface_get_stride(surface));
    for (int y = 0; y < layout.height; ++y) {
        uint8_t* row = data + static_cast<size_t>(y) * layout.rowBytes;
        const auto* source = reinterpret_cast<const uint32_t*>(in + static_cast<size_t>(y) * stride);
        for (int x = 0; x < layout.width; ++x) {
            uint8_t* p = row + static_cast<size_t>(x) * layout.pixelBytes;
            const uint32_t v = source[x];
            const unsigned a = v >> 24, r = (v >> 16) & 255, g = (v >> 8) & 255, b = v & 255;
            switch (layout.kind) {
                case PixelKind::Grey: p[0] = static_cast<uint8_t>((r * 299 + g * 587 + b * 114 + 500) / 1000); break;
                case PixelKind::RGB:
                    p[0] = static_cast<uint8_t>(r), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(b);
                    break;
                case PixelKind::RGBA:
                    if (layout.premultiplied) {
                        p[0] = static_cast<uint8_t>(r), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(b);
                    } else {
                        p[0] = Unpremultiplied(r, a), p[1] = Unpremultiplied(g, a), p[2] = Unpremultiplied(b, a);
                    }
                    p[3] = static_cast<uint8_t>(a);
                    break;
            }
        }
    }
}

// GNUstep's cairo graphics state keeps its cairo context in `_ct`; the
// context keeps its state in `gstate`.
cairo_t** CairoSlot(id context) {
    const Ivar stateVar = class_getInstanceVariable(object_getClass(context), "gstate");
    if (stateVar == nullptr) return nullptr;
    const id state = *reinterpret_cast<id*>(reinterpret_cast<char*>(context) + ivar_getOffset(stateVar));
    if (state == nullptr) return nullptr;
    const Ivar cairoVar = class_getInstanceVariable(object_getClass(state), "_ct");
    if (cairoVar == nullptr) return nullptr;
    return reinterpret_cast<cairo_t**>(reinterpret_cast<char*>(state) + ivar_getOffset(cairoVar));
}

void Flush(IMP original, id self, SEL cmd);
void ContextDealloc(IMP original, id self, SEL cmd);

// The back end's context classes load with the display server, after the
// completions ran: their flushing and deallocation, and their graphics
// states' paths and pens, are taken over when the first context is bound
// or made current, once, in every class that defines them.
void HookContextClasses() {
    static const bool hooked = [] {
        const Class context = CachedClass<"NSGraphicsContext">();
        MethodHooks<&Flush>::Install(context, Sel<"flushGraphics">(), false);
        MethodHooks<&ContextDealloc>::Install(context, Sel<"dealloc">(), false);
        GraphicsStatePaths();
        return true;
    }();
    (void)hooked;
}

// Hands `cr` to the context's graphics state, which destroys it with the
// state. False (and `cr` destroyed) when the context has no such state.
bool Bind(id context, cairo_t* cr, Binding binding) {
    cairo_t** slot = CairoSlot(context);
    if (slot == nullptr) {
        cairo_destroy(cr);
        return false;
    }
    HookContextClasses();
    if (*slot != nullptr) cairo_destroy(*slot);
    *slot = cr;
    const std::lock_guard lock(contextsLock);
    Contexts()[context].binding = binding;
    return true;
}

// The stand-in's functions for a context of its own (Port.h), with their
// own types.
using PortCairo = cairo_t*(CGContextRef);
using PortDrawn = void(CGContextRef);

template <class F>
F* StandIn(const char* name) {
    return FunctionIfExported<F>(name, "CoreGraphics.framework");
}

// The window's backing store onto the screen, as the window flushes it,
// and on to the display server before this returns.
void FlushWindow(id window) {
    const NSInteger number = Msg<NSInteger>(window, Sel<"windowNumber">());
    const id server = number > 0 && Msg<NSInteger>(window, Sel<"gState">()) > 0 ? GSServerForWindow(window) : nullptr;
    if (server == nullptr) return;
    const Rect frame = Msg<Rect>(window, Sel<"frame">());
    Msg<void, Rect, int>(server, Sel<"flushwindowrect::">(), Rect{{0, 0}, frame.size}, static_cast<int>(number));
    wmhints::SyncWithServer();
}

// The drawing reaches the bitmap or the window's screen, or the port is told.
void Publish(const Binding& binding) {
    if (binding.window != nullptr) {
        FlushWindow(binding.window);
    } else if (binding.surface != nullptr) {
        if (auto* data = Msg<unsigned char*>(binding.rep, Sel<"bitmapData">())) {
            FromSurface(binding.layout, binding.surface, data);
        }
    } else if (binding.port != nullptr) {
        if (auto* drawn = StandIn<PortDrawn>("hostbind_cg_context_drawn")) {
            drawn(static_cast<CGContextRef>(binding.port));
        }
    }
}

std::optional<Binding> BindingOf(id context) {
    const std::lock_guard lock(contextsLock);
    const auto found = Contexts().find(context);
    if (found == Contexts().end()) return std::nullopt;
    return found->second.binding;
}

IMP withBitmap = nullptr;

id WithBitmap(id self, SEL cmd, id rep) {
    if (rep == nullptr) return nullptr;
    const auto layout = RepLayout(rep);
    if (!layout) return nullptr;
    const id context = CallImp<id, id>(withBitmap, self, cmd, rep);
    if (context == nullptr) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, layout->width, layout->height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    ToSurface(*layout, Msg<unsigned char*>(rep, Sel<"bitmapData">()), surface);
    cairo_t* cr = cairo_create(surface);
    // The bitmap's user space: y up from the bottom row.
    cairo_translate(cr, 0, layout->height);
    cairo_scale(cr, 1, -1);
    Binding binding{surface, Msg<id>(rep, Sel<"retain">()), *layout, nullptr};
    if (!Bind(context, cr, binding)) {
        Msg<void>(rep, Sel<"release">());
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return context;
}

IMP withPort = nullptr;

id WithPort(id self, SEL cmd, void* port, bool flipped) {
    const id context = CallImp<id, void*, bool>(withPort, self, cmd, port, flipped);
    auto* cairoOf = StandIn<PortCairo>("hostbind_cg_context_get_cairo");
    cairo_t* portCairo = context != nullptr && port != nullptr && cairoOf != nullptr
                             ? cairoOf(static_cast<CGContextRef>(port))
                             : nullptr;
    if (portCairo == nullptr) return context;
    cairo_t* cr = cairo_create(cairo_get_target(portCairo));
    cairo_matrix_t matrix;
    cairo_get_matrix(portCairo, &matrix);
    cairo_set_matrix(cr, &matrix);
    Bind(context, cr, Binding{nullptr, nullptr, {}, Msg<id>(static_cast<id>(port), Sel<"retain">())});
    return context;
}

// A window that has no device on the display server yet (deferred) has no
// pixels to draw into: nil, as for no window.
id WithWindow(id self, SEL, id window) {
    if (window == nullptr) return nullptr;
    const NSInteger state = Msg<NSInteger>(window, Sel<"gState">());
    if (state <= 0 || Msg<NSInteger>(window, Sel<"windowNumber">()) <= 0) return nullptr;
    const id context = Msg<id, id>(self, Sel<"graphicsContextWithAttributes:">(), nullptr);
    if (context == nullptr) return nullptr;
    Msg<void, NSInteger>(context, Sel<"DPSsetgstate:">(), state);
    HookContextClasses();
    const std::lock_guard lock(contextsLock);
    Contexts()[context].binding = Binding{nullptr, nullptr, {}, nullptr, Msg<id>(window, Sel<"retain">())};
    return context;
}

void Flush(IMP original, id self, SEL cmd) {
    if (const auto binding = BindingOf(self)) {
        Publish(*binding);
        return;
    }
    CallImp<void>(original, self, cmd);
}

void SetCurrent(IMP original, id self, SEL cmd, id context) {
    const id current = Msg<id>(self, Sel<"currentContext">());
    if (current != context && current != nullptr) {
        if (const auto binding = BindingOf(current)) Publish(*binding);
    }
    // A window's context made by GNUstep gets its paths and pens guarded too.
    if (context != nullptr) HookContextClasses();
    CallImp<void, id>(original, self, cmd, context);
}

void ContextDealloc(IMP original, id self, SEL cmd) {
    std::optional<Binding> binding;
    {
        const std::lock_guard lock(contextsLock);
        const auto found = Contexts().find(self);
        if (found != Contexts().end()) {
            binding = found->second.binding;
            Contexts().erase(found);
        }
    }
    if (binding) {
        Publish(*binding);
        if (binding->rep != nullptr) Msg<void>(binding->rep, Sel<"release">());
        if (binding->port != nullptr) Msg<void>(static_cast<id>(binding->port), Sel<"release">());
        if (binding->window != nullptr) Msg<void>(binding->window, Sel<"release">());
        if (binding->surface != nullptr) cairo_surface_destroy(binding->surface);
    }
    CallImp<void>(original, self, cmd);
}

NSInteger RenderingIntent(id self, SEL) {
    const std::lock_guard lock(contextsLock);
    const auto found = Contexts().find(self);
    return found == Contexts().end() ? 0 : found->second.intent;
}

void SetRenderingIntent(id self, SEL, NSInteger intent) {
    const std::lock_guard lock(contextsLock);
    Contexts()[self].intent = intent;
}

// There is no Core Image here.
id NoCoreImageContext(id, SEL) { return nullptr; }

Class MetaClassOf(Class cls) { return object_getClass(AsId(cls)); }

}  // namespace

void GraphicsContextMembers() {
    const Class context = CachedClass<"NSGraphicsContext">();
    if (context == nullptr || !FirstToComplete(context, "hostbindContextCompletions")) return;
    const Class meta = MetaClassOf(context);
    withBitmap = ReplaceUnguarded<&WithBitmap>(meta, Sel<"graphicsContextWithBitmapImageRep:">());
    withPort = ReplaceUnguarded<&WithPort>(meta, Sel<"graphicsContextWithGraphicsPort:flipped:">());
    ReplaceUnguarded<&WithWindow>(meta, Sel<"graphicsContextWithWindow:">());
    MethodHooks<&SetCurrent>::Install(context, Sel<"setCurrentContext:">(), true);
    objc::AddMethod<&RenderingIntent>(context, Sel<"colorRenderingIntent">());
    objc::AddMethod<&SetRenderingIntent>(context, Sel<"setColorRenderingIntent:">());
    objc::AddMethod<&NoCoreImageContext>(context, Sel<"CIContext">());
}

}  // namespace platform::gnustep::gui::completions
