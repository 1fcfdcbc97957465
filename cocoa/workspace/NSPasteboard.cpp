/*
 * Gives C++ access to the platform pasteboard: finding or making boards, naming types, and reading
 * and writing content. Class-level requests go through ClassRef(), which starts the GUI library
 * before it looks the class up; instance methods send to id(). Strings and lists are converted to
 * platform objects for the length of a call, and answers come back as Strings, vectors or Ref
 * wrappers, apart from property lists, which stay raw pointers. The only state kept here is the
 * class and the constant names, each looked up once; content is always asked of the platform
 * again.
 */
#include "cocoa/workspace/NSPasteboard.h"

#include <mutex>

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/collections/ElementConversion.h"
#include "cocoa/collections/NSArray.h"
#include "cocoa/collections/NSData.h"
#include "cocoa/collections/NSDictionary.h"
#include "cocoa/menus/NSMenu.h"
#include "cocoa/workspace/NSPasteboardItem.h"
#include "corefoundation/FrameworkLoading.h"
#include "framework/core/Immortal.h"
#include "platform/gnustep/gui/Startup.h"

namespace Cocoa {

using framework::Ref;
using framework::String;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;

namespace {

// The flag exists so that the registration runs during static initialization; ClassRef() mentions
// it as well.
const bool kNSPasteboardRegistered = RegisterWrapper<NSPasteboard>("NSPasteboard");

// One kept constant: looked up on the first call only. The first call marks
// it looked up before it looks, so a look-up that raised stays "" for good.
struct PasteboardKeptName {
    // Guards both fields below, which have to change together.
    std::mutex lock;
    bool looked = false;
    String text;
};
// A second thread waits on the lock until the first look-up has ended, so it cannot see the mark
// set while the text is still unfilled. The result is copied out while the lock is held, and the
// guard also lets go when StringConstant raises: that one caller gets the exception, later ones
// the kept text.
String PasteboardConstant(PasteboardKeptName& kept, const char* symbol) {
    const std::lock_guard guard(kept.lock);
    if (!kept.looked) {
        kept.looked = true;
        kept.text = String();
        kept.text = StringConstant(symbol);
    }
    return kept.text;
}

// The texts of a platform array of strings; empty for nil.
std::vector<String> PasteboardTypeNames(::id array) {
    if (array == nullptr) return {};
    // Holds the array while its elements are turned into Strings. The result is made of Strings
    // alone, so the caller needs nothing from the array afterwards.
    const platform::objc::StrongId held = platform::objc::StrongId::Retain(array);
    return elements::StringsOf(elements::AllObjectsOf(array));
}

}  // namespace

Class NSPasteboard::ClassRef() {
    (void)kNSPasteboardRegistered;
    // Must stay ahead of the look-up: the static below is filled once, so a look-up made before
    // the library had started could leave a failed result in place for the rest of the run.
    platform::gnustep::gui::EnsureStarted();
    // Looked up once; a look-up that failed stays failed.
    static const Class cls = NSClassFromString(String("NSPasteboard"));
    return cls;
}

// --- shared factories ---

Ref<NSPasteboard> NSPasteboard::GeneralPasteboard() {
    return SendRetained<NSPasteboard, ::id()>(ClassRef(), Sel<"generalPasteboard">());
}
Ref<NSPasteboard> NSPasteboard::GetPasteboard() {
    return SendRetained<NSPasteboard, ::id()>(ClassRef(), Sel<"pasteboardWithUniqueName">());
}
Ref<NSPasteboard> NSPasteboard::GetPasteboard(const String& name) {
    // The temporary made by Text lives until the end of the full expression, so the pointer from
    // Get() is valid during the send. Storing that pointer in a variable first would leave it
    // dangling.
    return SendRetained<NSPasteboard, ::id(::id)>(ClassRef(), Sel<"pasteboardWithName:">(), Text(name).Get());
}
Ref<NSPasteboard> NSPasteboard::WithName(const String& name) { return GetPasteboard(name); }
Ref<NSPasteboard> NSPasteboard::GetPasteboard(const Ref<framework::FolderItem>& file) {
    // A Nil file gives a Nil reference without a message being sent, unlike the overload taking
    // another pasteboard, which passes Nil on as nil.
    if (file.IsNil()) return Ref<NSPasteboard>();
    return SendRetained<NSPasteboard, ::id(::id)>(ClassRef(), Sel<"pasteboardByFilteringFile:">(), PathOf(file).Get());
}
Ref<NSPasteboard> NSPasteboard::GetPasteboard(const String& data, const String& type) {
    // The named reference keeps the data object alive across the send, since bytes->id() is only a
    // raw pointer.
    const Ref<NSData> bytes = framework::New<NSData>(data);
    return SendRetained<NSPasteboard, ::id(::id, ::id)>(ClassRef(), Sel<"pasteboardByFilteringData:ofType:">(),
                                                         bytes->id(), Text(type).Get());
}
Ref<NSPasteboard> NSPasteboard::GetPasteboard(const Ref<NSPasteboard>& other) {
    return SendRetained<NSPasteboard, ::id(::id)>(ClassRef(), Sel<"pasteboardByFilteringTypesInPasteboard:">(),
                                                  Optional(other));
}

// --- named boards and type names ---

#define HOSTBIND_PASTEBOARD_NAMED(getter, symbol, asked)  \
    Ref<NSPasteboard> NSPasteboard::getter() {            \
        static framework::Immortal<PasteboardKeptName> kept; \
        return asked(PasteboardConstant(kept.Get(), symbol)); \
    }
// The third argument picks the function that is asked for the board; WithName just forwards to
// GetPasteboard, so both routes send the same message. Only the name is kept, not the board: each
// call asks the platform for it again. The static sits inside each getter, so DragPboard and
// NSDragPboard look up the same symbol separately and keep two copies.
HOSTBIND_PASTEBOARD_NAMED(DragPboard, "NSDragPboard", WithName)
HOSTBIND_PASTEBOARD_NAMED(FindPboard, "NSFindPboard", WithName)
HOSTBIND_PASTEBOARD_NAMED(FontPboard, "NSFontPboard", WithName)
HOSTBIND_PASTEBOARD_NAMED(RulerPboard, "NSRulerPboard", GetPasteboard)
HOSTBIND_PASTEBOARD_NAMED(NSDragPboard, "NSDragPboard", GetPasteboard)
HOSTBIND_PASTEBOARD_NAMED(NSFindPboard, "NSFindPboard", GetPasteboard)
HOSTBIND_PASTEBOARD_NAMED(NSFontPboard, "NSFontPboard", GetPasteboard)
HOSTBIND_PASTEBOARD_NAMED(NSGeneralPboard, "NSGeneralPboard", GetPasteboard)
#undef HOSTBIND_PASTEBOARD_NAMED

// Each getter keeps its own copy, looked up by its own name.
#define HOSTBIND_PASTEBOARD_TYPE(getter)                 \
    String NSPasteboard::getter() {                      \
        static framework::Immortal<PasteboardKeptName> kept; \
        return PasteboardConstant(kept.Get(), #getter);  \
    }
HOSTBIND_PASTEBOARD_TYPE(NSPasteboardTypeColor)
HOSTBIND_PASTEBOARD_TYPE(NSPasteboardTypeFindPanelSearchOptions)
HOSTBIND_PASTEBOARD_TYPE(NSPasteboardTypeFont)
HOSTBIND_PASTEBOARD_TYPE(NSPasteboardTypeHTML)
HOSTBIND_PASTEBOARD_TYPE(NSPasteboardTypeMultipleTextSelection)
HOSTBIND_PASTEBOARD_TYPE(NSPasteboardTypePDF)
HOSTBIND_PASTEBOARD_TYPE(NSPasteboardTypePNG)
HOSTBIND_PASTEBOARD_TYPE(NSPasteboardTypeRTF)
HOSTBIND_PASTEBOARD_TYPE(NSPasteboardTypeRTFD)
HOSTBIND_PASTEBOARD_TYPE(NSPasteboardTypeRuler)
HOSTBIND_PASTEBOARD_TYPE(NSPasteboardTypeSound)
HOSTBIND_PASTEBOARD_TYPE(NSPasteboardTypeString)
HOSTBIND_PASTEBOARD_TYPE(NSPasteboardTypeTabularText)
HOSTBIND_PASTEBOARD_TYPE(NSPasteboardTypeTIFF)
HOSTBIND_PASTEBOARD_TYPE(NSPasteboardURLReadingContentsConformToTypesKey)
HOSTBIND_PASTEBOARD_TYPE(NSPasteboardURLReadingFileURLsOnlyKey)
#undef HOSTBIND_PASTEBOARD_TYPE

// --- content ---

String NSPasteboard::AvailableType(const std::vector<String>& types) {
    const ::id self = id();
    // An empty list is answered here with an empty string, without building an array or sending a
    // message.
    if (types.empty()) return String();
    const Ref<NSArray> array = framework::New<NSArray>(types);
    return SendString<::id(::id)>(self, Sel<"availableTypeFromArray:">(), array->id());
}
bool NSPasteboard::CanReadItem(const std::vector<String>& types) {
    const ::id self = id();
    if (types.empty()) return false;
    const Ref<NSArray> array = framework::New<NSArray>(types);
    return Send<BOOL(::id)>(self, Sel<"canReadItemWithDataConformingToTypes:">(), array->id()) != NO;
}
bool NSPasteboard::CanReadObject(const Ref<NSArray>& classes, const Ref<NSDictionary>& options) {
    return Send<BOOL(::id, ::id)>(id(), Sel<"canReadObjectForClasses:options:">(), Optional(classes),
                                  Optional(options)) != NO;
}
// The platform answers with the new change count, which is dropped here; ChangeCount() reads it.
void NSPasteboard::ClearContents() { Send<NSInteger()>(id(), Sel<"clearContents">()); }
Ref<NSData> NSPasteboard::DataForType(const String& type) {
    return SendWrapped<NSData, ::id(::id)>(id(), Sel<"dataForType:">(), Text(type).Get());
}
uint32_t NSPasteboard::IndexOf(const Ref<NSPasteboardItem>& item) {
    // NSUInteger has 64 bits on 64-bit systems and the result has 32, so NSNotFound, the largest
    // NSInteger there, cannot come through as itself. Callers must not compare the result with it.
    return Low32(Send<NSUInteger(::id)>(id(), Sel<"indexOfPasteboardItem:">(), Optional(item)));
}
std::vector<Ref<NSPasteboardItem>> NSPasteboard::Items() {
    const ::id self = id();
    // The send and the wrapping share one pool scope, because the array may be autoreleased and go
    // away with the pool; only the vector of wrappers leaves the lambda.
    return platform::objc::WithPoolIfNone(
        [&] { return WrapperArray<NSPasteboardItem>(Send<::id()>(self, Sel<"pasteboardItems">())); });
}
::id NSPasteboard::PropertyList(const String& type) {
    return Send<::id(::id)>(id(), Sel<"propertyListForType:">(), Text(type).Get());
}
Ref<NSArray> NSPasteboard::ReadObjects(const Ref<NSArray>& classes, const Ref<NSDictionary>& options) {
    return SendRetained<NSArray, ::id(::id, ::id)>(id(), Sel<"readObjectsForClasses:options:">(), Optional(classes),
                                                   Optional(options));
}
void NSPasteboard::ReleaseGlobally() { SendInPool<void()>(id(), Sel<"releaseGlobally">()); }
bool NSPasteboard::SetData(const String& data, const String& type) {
    const ::id self = id();
    // The string's content goes to the board as a data object, while SetStringData sends it as
    // platform text under the other message.
    const Ref<NSData> bytes = framework::New<NSData>(data);
    return Send<BOOL(::id, ::id)>(self, Sel<"setData:forType:">(), bytes->id(), Text(type).Get()) != NO;
}
bool NSPasteboard::SetPropertyList(::id plist, const String& type) {
    // The property list is passed on as the raw pointer it came in as, with no Nil check or
    // wrapper, so the caller must keep it alive during the call.
    return Send<BOOL(::id, ::id)>(id(), Sel<"setPropertyList:forType:">(), plist, Text(type).Get()) != NO;
}
bool NSPasteboard::SetStringData(const String& value, const String& type) {
    return Send<BOOL(::id, ::id)>(id(), Sel<"setString:forType:">(), Text(value).Get(), Text(type).Get()) != NO;
}
String NSPasteboard::StringData(const String& type) {
    return SendString<::id(::id)>(id(), Sel<"stringForType:">(), Text(type).Get());
}
std::vector<String> NSPasteboard::Types() {
    const ::id self = id();
    // The names are copied into Strings before the pool scope ends, for the same reason as in
    // Items(). TypesArray() sends the same message but answers a wrapper of the array.
    return platform::objc::WithPoolIfNone([&] { return PasteboardTypeNames(Send<::id()>(self, Sel<"types">())); });
}
std::vector<String> NSPasteboard::TypesFilterable(const String& type) {
    return platform::objc::WithPoolIfNone([&] {
        // Asked of the class and not of a board, so it needs no instance.
        return PasteboardTypeNames(Send<::id(::id)>(ClassRef(), Sel<"typesFilterableTo:">(), Text(type).Get()));
    });
}
bool NSPasteboard::WriteObjects(const Ref<NSArray>& objects) {
    // False reports that the platform refused the write; a Nil array is sent as nil.
    return Send<BOOL(::id)>(id(), Sel<"writeObjects:">(), Optional(objects)) != NO;
}

// The platform raises this number when the board changes owner, so a caller can keep one value and
// compare it later to notice new content.
int64_t NSPasteboard::ChangeCount() const { return Send<NSInteger()>(id(), Sel<"changeCount">()); }
Ref<NSArray> NSPasteboard::ItemsArray() const {
    return SendRetained<NSArray, ::id()>(id(), Sel<"pasteboardItems">());
}
void NSPasteboard::SetItemsArray(const Ref<NSArray>& items) {
    const ::id self = id();
    // Sends the same message as WriteObjects, but a Nil array is refused by Required and the
    // platform's answer is dropped; use WriteObjects when success matters. No clearing is done
    // here, so ClearContents() has to come first when the items are to replace what the board
    // holds.
    Send<BOOL(::id)>(self, Sel<"writeObjects:">(), Required(items));
}
String NSPasteboard::Name() const { return SendString<::id()>(id(), Sel<"name">()); }
Ref<NSArray> NSPasteboard::TypesArray() const { return SendWrapped<NSArray, ::id()>(id(), Sel<"types">()); }

}  // namespace Cocoa
