// Wrapper of AppKit's pasteboards: the general and named boards, boards by
// name, unique and filtered boards, the platform's board and type names,
// and the content by type, as items and as objects.
//
// Every member raises NilObjectException on a Nil wrapper before anything is
// sent. Object results are new wrappers that retain their object (Nil for
// nil) unless a member says otherwise; a nil string reads as "".
#pragma once

#include <cstdint>
#include <vector>

#include "bridge/NSObject.h"
#include "framework/core/Object.h"
#include "framework/core/String.h"
#include "framework/system/FolderItem.h"

namespace Cocoa {

class NSArray;
class NSData;
class NSDictionary;
class NSPasteboardItem;

class NSPasteboard : public NSObject {
public:
    NSPasteboard(::id object, bool hasOwnership) : NSObject(object, hasOwnership) {}

    static framework::Ref<NSPasteboard> GeneralPasteboard();
    // A board with a unique name.
    static framework::Ref<NSPasteboard> GetPasteboard();
    static framework::Ref<NSPasteboard> GetPasteboard(const framework::String& name);
    // The board filtering the file's content; Nil for a Nil file, unsent.
    static framework::Ref<NSPasteboard> GetPasteboard(const framework::Ref<framework::FolderItem>& file);
    // The board filtering data (the String's bytes as they are) of a type.
    static framework::Ref<NSPasteboard> GetPasteboard(const framework::String& data, const framework::String& type);
    // The board filtering another's types; Nil sends nil.
    static framework::Ref<NSPasteboard> GetPasteboard(const framework::Ref<NSPasteboard>& other);

    // The named boards, their names read once from the platform's constants.
    static framework::Ref<NSPasteboard> DragPboard();
    static framework::Ref<NSPasteboard> FindPboard();
    static framework::Ref<NSPasteboard> FontPboard();
    static framework::Ref<NSPasteboard> RulerPboard();
    static framework::Ref<NSPasteboard> NSDragPboard();
    static framework::Ref<NSPasteboard> NSFindPboard();
    static framework::Ref<NSPasteboard> NSFontPboard();
    static framework::Ref<NSPasteboard> NSGeneralPboard();

    // The platform's type names, read once ("" where no framework has one).
    static framework::String NSPasteboardTypeColor();
    static framework::String NSPasteboardTypeFindPanelSearchOptions();
    static framework::String NSPasteboardTypeFont();
    static framework::String NSPasteboardTypeHTML();
    static framework::String NSPasteboardTypeMultipleTextSelection();
    static framework::String NSPasteboardTypePDF();
    static framework::String NSPasteboardTypePNG();
    static framework::String NSPasteboardTypeRTF();
    static framework::String NSPasteboardTypeRTFD();
    static framework::String NSPasteboardTypeRuler();
    static framework::String NSPasteboardTypeSound();
    static framework::String NSPasteboardTypeString();
    static framework::String NSPasteboardTypeTabularText();
    static framework::String NSPasteboardTypeTIFF();
    static framework::String NSPasteboardURLReadingContentsConformToTypesKey();
    static framework::String NSPasteboardURLReadingFileURLsOnlyKey();

    static Class ClassRef();

    // The first of the types that the board holds; "" for an empty list,
    // unsent.
    virtual framework::String AvailableType(const std::vector<framework::String>& types);
    // False for an empty list, unsent.
    virtual bool CanReadItem(const std::vector<framework::String>& types);
    virtual bool CanReadObject(const framework::Ref<NSArray>& classes, const framework::Ref<NSDictionary>& options);
    virtual void ClearContents();
    // A wrapper, of nil when the board holds no data of the type.
    virtual framework::Ref<NSData> DataForType(const framework::String& type);
    // The item's index; 4294967295 when it is not on the board.
    virtual uint32_t IndexOf(const framework::Ref<NSPasteboardItem>& item);
    virtual std::vector<framework::Ref<NSPasteboardItem>> Items();
    // The property list as it comes, neither wrapped nor retained.
    virtual ::id PropertyList(const framework::String& type);
    virtual framework::Ref<NSArray> ReadObjects(const framework::Ref<NSArray>& classes,
                                                const framework::Ref<NSDictionary>& options);
    virtual void ReleaseGlobally();
    // The String's bytes as they are, as data of the type.
    virtual bool SetData(const framework::String& data, const framework::String& type);
    virtual bool SetPropertyList(::id plist, const framework::String& type);
    virtual bool SetStringData(const framework::String& value, const framework::String& type);
    virtual framework::String StringData(const framework::String& type);
    virtual std::vector<framework::String> Types();
    // The types that data of `type` can be filtered to (asked of the class,
    // which declares the question).
    virtual std::vector<framework::String> TypesFilterable(const framework::String& type);
    virtual bool WriteObjects(const framework::Ref<NSArray>& objects);

    int64_t ChangeCount() const;
    // "pasteboardItems" as the platform array; Nil for nil.
    framework::Ref<NSArray> ItemsArray() const;
    // Writes the array's objects ("writeObjects:"); Nil raises.
    void SetItemsArray(const framework::Ref<NSArray>& items);
    framework::String Name() const;
    // "types" as the platform array; a wrapper of nil for nil.
    framework::Ref<NSArray> TypesArray() const;

private:
    static framework::Ref<NSPasteboard> WithName(const framework::String& name);
};

}  // namespace Cocoa
