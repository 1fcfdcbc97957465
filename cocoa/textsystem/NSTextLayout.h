// Wrappers of the objects behind a text view: the text storage (the
// attributed string that holds the text), the layout managers that lay it
// out and the text containers that the laid-out text fills.
#pragma once

#include <cstdint>

#include "bridge/NSObject.h"
#include "bridge/ValueStructures.h"
#include "cocoa/text/NSMutableAttributedString.h"
#include "framework/core/Object.h"

namespace Cocoa {

class NSArray;
class NSLayoutManager;
class NSTextStorage;
class NSTextView;

class NSTextContainer : public NSObject {
public:
    enum class NSLineSweepDirection : uint32_t { Left = 0, Right = 1, Down = 2, Up = 3 };
    enum class NSLineMovementDirection : uint32_t { DoesntMove = 0, MovesLeft = 1, MovesRight = 2, MovesDown = 3, MovesUp = 4 };

    NSTextContainer(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // A new container of the size, held by its wrapper alone.
    explicit NSTextContainer(const NSSize& size);

    virtual bool ContainsPoint(const NSPoint& point);
    virtual bool IsSimpleRectangularTextContainer();
    // The fragment the platform fits into the proposed rectangle; what is
    // left of it goes to `remaining`.
    virtual NSRect LineFragmentRect(const NSRect& proposed, NSLineSweepDirection sweep,
                                    NSLineMovementDirection movement, NSRect& remaining);
    // Nil is sent as nil.
    virtual void ReplaceLayoutManager(const framework::Ref<NSLayoutManager>& manager);

    NSSize ContainerSize();
    void ContainerSize(const NSSize& size);
    bool HeightTracksTextView();
    void HeightTracksTextView(bool value);
    framework::Ref<NSLayoutManager> LayoutManager();
    // Nil is sent as nil.
    void LayoutManager(const framework::Ref<NSLayoutManager>& manager);
    double LineFragmentPadding();
    void LineFragmentPadding(double points);
    framework::Ref<NSTextView> TextView();
    // Nil raises NilObjectException.
    void TextView(const framework::Ref<NSTextView>& view);
    bool WidthTracksTextView();
    void WidthTracksTextView(bool value);
};

class NSLayoutManager : public NSObject {
public:
    NSLayoutManager(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // A new manager without storage or containers, held by its wrapper alone.
    NSLayoutManager();

    // Nil raises NilObjectException (also in InsertTextContainer and
    // ReplaceTextStorage).
    virtual void AddTextContainer(const framework::Ref<NSTextContainer>& container);
    // An index outside 0...count raises OutOfBoundsException; nothing is sent.
    virtual void InsertTextContainer(const framework::Ref<NSTextContainer>& container, int64_t index);
    // An index outside 0...count-1 raises OutOfBoundsException; nothing is sent.
    virtual void RemoveTextContainer(int64_t index);
    // Also attaches a storage to a manager that has none.
    virtual void ReplaceTextStorage(const framework::Ref<NSTextStorage>& storage);

    bool ShowsControlCharacters();
    void ShowsControlCharacters(bool value);
    bool ShowsInvisibleCharacters();
    void ShowsInvisibleCharacters(bool value);
    // The platform's array of containers, in layout order; Nil for nil.
    framework::Ref<NSArray> TextContainers();
    framework::Ref<NSTextStorage> TextStorage();

private:
    int64_t ContainerCount();
};

// A text storage is a mutable attributed string; its constructors make text
// storages (not plain attributed strings) from the same arguments.
class NSTextStorage : public NSMutableAttributedString {
public:
    NSTextStorage(::id object, bool hasOwnership) : NSMutableAttributedString(object, hasOwnership) {}
    NSTextStorage();
    explicit NSTextStorage(const framework::Ref<CoreFoundation::CFAttributedString>& cfString);
    explicit NSTextStorage(const framework::Ref<NSAttributedString>& other);
    NSTextStorage(const framework::Ref<NSData>& data, const framework::Ref<NSDictionary>& options,
                  framework::Ref<NSDictionary>& documentAttributes, framework::Ref<NSError>& error);
    explicit NSTextStorage(const framework::String& text);
    NSTextStorage(const framework::String& text, const framework::Ref<NSDictionary>& attributes);

    // Nil raises NilObjectException (also in RemoveLayoutManager).
    virtual void AddLayoutManager(const framework::Ref<NSLayoutManager>& manager);
    virtual void EnsureAttributesAreFixedInRange(const NSRange& range);
    virtual void RemoveLayoutManager(const framework::Ref<NSLayoutManager>& manager);

    NSRange EditedRange();
    bool FixesAttributesLazily();
    // The platform's array of layout managers; Nil for nil.
    framework::Ref<NSArray> LayoutManagers();
};

}  // namespace Cocoa
