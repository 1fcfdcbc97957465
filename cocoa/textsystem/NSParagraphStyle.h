// Wrappers of AppKit's paragraph styles, text lists and attachments: the
// values that attributed strings carry as attributes or take as arguments.
#pragma once

#include <cstdint>

#include "bridge/NSObject.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"

namespace Cocoa {

class NSFileWrapper;

class NSParagraphStyle : public NSObject {
public:
    using NSObject::NSObject;
    // The shared default style, a new wrapper at each call; Nil when the
    // platform has none.
    static framework::Ref<NSParagraphStyle> Default();
    // The platform's line-break-mode number, unchanged.
    virtual int64_t LineBreakMode();
};

class NSMutableParagraphStyle : public NSParagraphStyle {
public:
    using NSParagraphStyle::NSParagraphStyle;
    using NSParagraphStyle::LineBreakMode;
    // Set unchanged, without a range test.
    virtual void LineBreakMode(int64_t value);

    // The caller's own mark; nothing here reads or writes it.
    bool NoLongerMutable = false;
};

// The numbering or bullet scheme of list paragraphs.
class NSTextList : public NSObject {
public:
    NSTextList(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // A list of the marker format (such as "{decimal}.") and option bits.
    NSTextList(const framework::String& format, uint32_t options);

    // The marker of the item, the format's text around it kept.
    virtual framework::String Marker(int64_t itemNumber);

    uint32_t ListOptions();
    framework::String MarkerFormat();
    int64_t StartingItemNumber();
    void StartingItemNumber(int64_t value);
};

// The object an attachment character of an attributed string stands for.
class NSTextAttachment : public NSObject {
public:
    NSTextAttachment(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}
    // An attachment of the file wrapper; Nil raises NilObjectException and a
    // wrapper of nil is sent as nil.
    explicit NSTextAttachment(const framework::Ref<NSFileWrapper>& fileWrapper);

    // The platform's attachment cell, neither retained nor released here.
    void* AttachmentCell();
    void AttachmentCell(void* cell);
    framework::Ref<NSFileWrapper> FileWrapper();
    // Nil is sent as nil.
    void FileWrapper(const framework::Ref<NSFileWrapper>& wrapper);
};

}  // namespace Cocoa
