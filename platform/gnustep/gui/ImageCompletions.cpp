// What gnustep-gui's NSColor and NSImage lack: the under-page colour, the
// alpha of catalogue colours, nil for a catalogue colour that no list
// holds, the image's accessibility description, alignment rectangle and
// template flag, flipped focus, hit testing, the type lists and the
// icon-reference initialiser.
#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/core/Immortal.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/ImageSupport.h"
#include "platform/gnustep/gui/SideTable.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace platform::gnustep::gui::completions {

namespace {

using objc::AsId;
using objc::CachedClass;
using objc::NSInteger;
using objc::NSUInteger;
using objc::Sel;

// --- NSColor ---

// macOS draws the area behind pages in a mid grey.
id UnderPageBackgroundColor(id, SEL) {
    return Msg<id, double, double>(AsId(CachedClass<"NSColor">()), Sel<"colorWithCalibratedWhite:alpha:">(), 0.5,
                                   1.0);
}

IMP namedColorWithAlpha = nullptr;

// GNUstep's catalogue colours answer themselves whatever the alpha: answer
// their RGB form with that alpha instead.
id NamedColorWithAlpha(id self, SEL cmd, double alpha) {
    const id space = objc::MakeString("NSCalibratedRGBColorSpace").Detach();
    const id rgb = Msg<id, id>(self, Sel<"colorUsingColorSpaceName:">(), space);
    Msg<void>(space, Sel<"release">());
    if (rgb != nullptr && rgb != self) return Msg<id, double>(rgb, cmd, alpha);
    return CallImp<id, double>(namedColorWithAlpha, self, cmd, alpha);
}

IMP colorWithCatalogName = nullptr;

// GNUstep answers a catalogue colour for any list and name, which then
// converts to nothing: a colour only when the list holds the name.
id ColorWithCatalogName(id self, SEL cmd, id listName, id colorName) {
    if (listName == nullptr || colorName == nullptr) return nullptr;
    const id list = Msg<id, id>(AsId(CachedClass<"NSColorList">()), Sel<"colorListNamed:">(), listName);
    if (list == nullptr || Msg<id, id>(list, Sel<"colorWithKey:">(), colorName) == nullptr) return nullptr;
    return CallImp<id, id, id>(colorWithCatalogName, self, cmd, listName, colorName);
}

// --- NSImage: values GNUstep has no field for, in a side table ---

struct ImageExtras {
    id accessibilityDescription = nullptr;  // retained
    Rect alignmentRect{};
    bool hasAlignmentRect = false;
    bool isTemplate = false;
};

SideTable<ImageExtras>& ImageSideTable() {
    static framework::Immortal<SideTable<ImageExtras>> extras;  // lives as long as the images
    return extras.Get();
}

template <class F>
decltype(auto) WithExtras(id image, F&& f) {
    return ImageSideTable().With(image, std::forward<F>(f));
}

id AccessibilityDescription(id self, SEL) {
    const auto extras = ImageSideTable().Find(self);
    return extras ? extras->accessibilityDescription : nullptr;
}

void SetAccessibilityDescription(id self, SEL, id text) {
    const id copy = text == nullptr ? nullptr : Msg<id>(text, Sel<"copy">());
    id old = WithExtras(self, [&](ImageExtras& e) { return std::exchange(e.accessibilityDescription, copy); });
    if (old != nullptr) Msg<void>(old, Sel<"release">());
}

Rect AlignmentRect(id self, SEL) {
    const Rect rect = WithExtras(self, [](ImageExtras& e) { return e.alignmentRect; });
    if (WithExtras(self, [](ImageExtras& e) { return e.hasAlignmentRect; })) return rect;
    // By default the whole image.
    const Size size = Msg<Size>(self, Sel<"size">());
    return Rect{{0, 0}, size};
}

void SetAlignmentRect(id self, SEL, Rect rect) {
    WithExtras(self, [&](ImageExtras& e) {
        e.alignmentRect = rect;
        e.hasAlignmentRect = true;
        return 0;
    });
}

bool IsTemplate(id self, SEL) { return WithExtras(self, [](ImageExtras& e) { return e.isTemplate; }); }

void SetTemplate(id self, SEL, bool isTemplate) {
    WithExtras(self, [&](ImageExtras& e) {
        e.isTemplate = isTemplate;
        return 0;
    });
}

IMP imageDealloc = nullptr;

// An image that goes takes its entry along, so that a later image at the
// same address starts clean.
void ImageDealloc(id self, SEL cmd) {
    const auto extras = ImageSideTable().Take(self);
    if (extras && extras->accessibilityDescription != nullptr) {
        Msg<void>(extras->accessibilityDescription, Sel<"release">());
    }
    CallImp<void>(imageDealloc, self, cmd);
}

// Focus with the y axis running down from the top edge.
void LockFocusFlipped(id self, SEL, bool flipped) {
    Msg<void>(self, Sel<"lockFocus">());
    if (!flipped) return;
    const Size size = Msg<Size>(self, Sel<"size">());
    const id transform = Msg<id>(AsId(CachedClass<"NSAffineTransform">()), Sel<"transform">());
    Msg<void, double, double>(transform, Sel<"translateXBy:yBy:">(), 0.0, size.height);
    Msg<void, double, double>(transform, Sel<"scaleXBy:yBy:">(), 1.0, -1.0);
    Msg<void>(transform, Sel<"concat">());
}

// Nothing loads incrementally here: there is nothing to cancel.
void CancelIncrementalLoad(id, SEL) {}

// True when a pixel of the image under the test rectangle (in the
// destination's co-ordinates) has an alpha above 0.
bool HitTest(id self, SEL, Rect test, Rect destination, id, id, bool flipped) {
    const Rect hit = Intersection(test, destination);
    if (hit.size.width <= 0 || hit.size.height <= 0) return false;
    const id rep = BestBitmapOf(self);
    if (rep == nullptr) return true;  // a drawing without pixels covers its rectangle
    return AnyPixelVisible(rep, hit, destination, flipped);
}

// The platform's lists name types the way the file-type lists do.
id ImageTypes(id self, SEL) { return Msg<id>(self, Sel<"imageFileTypes">()); }
id ImageUnfilteredTypes(id self, SEL) { return Msg<id>(self, Sel<"imageUnfilteredFileTypes">()); }

// There are no icon references here.
id InitWithIconRef(id self, SEL, void*) {
    Msg<void>(self, Sel<"release">());
    return nullptr;
}

Class MetaOf(Class cls) { return object_getClass(AsId(cls)); }

}  // namespace

void ImageAndColorMembers() {
    const Class color = CachedClass<"NSColor">();
    if (color == nullptr || !FirstToComplete(color, "hostbindImageCompletions")) return;
    objc::AddMethod<&UnderPageBackgroundColor>(MetaOf(color), Sel<"underPageBackgroundColor">());
    colorWithCatalogName =
        ReplaceUnguarded<&ColorWithCatalogName>(MetaOf(color), Sel<"colorWithCatalogName:colorName:">());
    if (const Class named = objc::ClassNamed("GSNamedColor")) {
        namedColorWithAlpha = ReplaceUnguarded<&NamedColorWithAlpha>(named, Sel<"colorWithAlphaComponent:">());
    }

    const Class image = CachedClass<"NSImage">();
    objc::AddMethod<&AccessibilityDescription>(image, Sel<"accessibilityDescription">());
    objc::AddMethod<&SetAccessibilityDescription>(image, Sel<"setAccessibilityDescription:">());
    objc::AddMethod<&AlignmentRect>(image, Sel<"alignmentRect">());
    objc::AddMethod<&SetAlignmentRect>(image, Sel<"setAlignmentRect:">());
    objc::AddMethod<&IsTemplate>(image, Sel<"isTemplate">());
    objc::AddMethod<&SetTemplate>(image, Sel<"setTemplate:">());
    objc::AddMethod<&LockFocusFlipped>(image, Sel<"lockFocusFlipped:">());
    objc::AddMethod<&CancelIncrementalLoad>(image, Sel<"cancelIncrementalLoad">());
    objc::AddMethod<&HitTest>(image, Sel<"hitTestRect:withImageDestinationRect:context:hints:flipped:">());
    objc::AddMethod<&InitWithIconRef>(image, Sel<"initWithIconRef:">());
    objc::AddMethod<&ImageTypes>(MetaOf(image), Sel<"imageTypes">());
    objc::AddMethod<&ImageUnfilteredTypes>(MetaOf(image), Sel<"imageUnfilteredTypes">());
    imageDealloc = ReplaceUnguarded<&ImageDealloc>(image, Sel<"dealloc">());
}

}  // namespace platform::gnustep::gui::completions
