// What gnustep-gui 0.29 lacks of the item-based pasteboard: a board that is
// cleared takes each type its setters are given (GNUstep's setters refuse a
// type that was not declared first), the index of an item, and items that
// keep their types in order and answer nil for a type they do not hold
// (GNUstep's keep no list of types and raise for a missing one).
#include <utility>
#include <vector>

#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/SideTable.h"
#include "platform/objc/Send.h"

namespace platform::gnustep::gui::completions {
namespace {

using objc::NSInteger;
using objc::NSUInteger;
using objc::Sel;

constexpr NSUInteger kPasteboardNotFound = ~NSUInteger{0} >> 1;  // NSNotFound

id PasteboardArrayOf(id object) {
    return Msg<id, id>(objc::AsId(objc::CachedClass<"NSArray">()), Sel<"arrayWithObject:">(), object);
}

// --- the board ---

// The boards whose content was cleared: their setters declare their type.
SideTable<bool>& ClearedBoards() {
    static auto* boards = new SideTable<bool>();  // NOLINT: lives for the program
    return *boards;
}

IMP boardDealloc = nullptr;
IMP originalBoardSetString = nullptr;
IMP originalBoardSetData = nullptr;
IMP originalBoardSetPlist = nullptr;

void BoardDealloc(id self, SEL cmd) {
    ClearedBoards().Take(self);
    Original<void (*)(id, SEL)>(boardDealloc)(self, cmd);
}

NSInteger ClearContents(id self, SEL) {
    const id none = Msg<id>(objc::AsId(objc::CachedClass<"NSArray">()), Sel<"array">());
    const NSInteger count = Msg<NSInteger, id, id>(self, Sel<"declareTypes:owner:">(), none, nullptr);
    ClearedBoards().With(self, [](bool& cleared) { cleared = true; });
    return count;
}

// On a cleared board, a type that is not there yet is added before it is set.
void DeclareForSetter(id self, id type) {
    if (type == nullptr || !ClearedBoards().Find(self).value_or(false)) return;
    const id types = Msg<id>(self, Sel<"types">());
    if (types != nullptr && Msg<BOOL, id>(types, Sel<"containsObject:">(), type) != NO) return;
    Msg<NSInteger, id, id>(self, Sel<"addTypes:owner:">(), PasteboardArrayOf(type), nullptr);
}
BOOL BoardSetString(id self, SEL cmd, id string, id type) {
    DeclareForSetter(self, type);
    return Original<BOOL (*)(id, SEL, id, id)>(originalBoardSetString)(self, cmd, string, type);
}
BOOL BoardSetData(id self, SEL cmd, id data, id type) {
    DeclareForSetter(self, type);
    return Original<BOOL (*)(id, SEL, id, id)>(originalBoardSetData)(self, cmd, data, type);
}
BOOL BoardSetPlist(id self, SEL cmd, id plist, id type) {
    DeclareForSetter(self, type);
    return Original<BOOL (*)(id, SEL, id, id)>(originalBoardSetPlist)(self, cmd, plist, type);
}

// GNUstep hands out the pasteboard server's own list through a proxy, whose
// elements are no strings of this process: the board answers a copy.
IMP originalBoardTypes = nullptr;
id BoardTypes(id self, SEL cmd) {
    const id types = Original<id (*)(id, SEL)>(originalBoardTypes)(self, cmd);
    if (types == nullptr) return nullptr;
    const NSUInteger count = Msg<NSUInteger>(types, Sel<"count">());
    const id copy = Msg<id, NSUInteger>(objc::AsId(objc::CachedClass<"NSMutableArray">()), Sel<"arrayWithCapacity:">(), count);
    for (NSUInteger i = 0; i < count; ++i) {
        const id type = Msg<id, NSUInteger>(types, Sel<"objectAtIndex:">(), i);
        const id text = Msg<id, const char*>(objc::AsId(objc::CachedClass<"NSString">()), Sel<"stringWithUTF8String:">(),
                                             Msg<const char*>(type, Sel<"UTF8String">()));
        if (text != nullptr) Msg<void, id>(copy, Sel<"addObject:">(), text);
    }
    return copy;
}

// Items that are not on the board are not found.
NSUInteger IndexOfPasteboardItem(id self, SEL, id item) {
    if (item == nullptr || !objc::Responds(self, Sel<"pasteboardItems">())) return kPasteboardNotFound;
    const id items = Msg<id>(self, Sel<"pasteboardItems">());
    return items == nullptr ? kPasteboardNotFound : Msg<NSUInteger, id>(items, Sel<"indexOfObjectIdenticalTo:">(), item);
}

// --- the item ---

// An item's content: its types in the order they were first set, each with
// the value last set (a string, data or a property list), all retained.
struct PasteboardItemContent {
    std::vector<std::pair<id, id>> entries;
};
SideTable<PasteboardItemContent>& ItemContents() {
    static auto* contents = new SideTable<PasteboardItemContent>();  // NOLINT: lives for the program
    return *contents;
}

IMP itemDealloc = nullptr;
void PasteboardItemDealloc(id self, SEL cmd) {
    if (const auto taken = ItemContents().Take(self)) {
        for (const auto& [type, value] : taken->entries) {
            Msg<void>(type, Sel<"release">());
            Msg<void>(value, Sel<"release">());
        }
    }
    Original<void (*)(id, SEL)>(itemDealloc)(self, cmd);
}

BOOL ItemSet(id self, id value, id type) {
    if (value == nullptr || type == nullptr) return NO;
    const id kept = Msg<id>(type, Sel<"copy">());
    Msg<id>(value, Sel<"retain">());
    std::pair<id, id> released{nullptr, nullptr};
    ItemContents().With(self, [&](PasteboardItemContent& content) {
        for (auto& entry : content.entries) {
            if (Msg<BOOL, id>(entry.first, Sel<"isEqualToString:">(), type) != NO) {
                released = {kept, entry.second};
                entry.second = value;
                return;
            }
        }
        content.entries.emplace_back(kept, value);
    });
    if (released.first != nullptr) Msg<void>(released.first, Sel<"release">());
    if (released.second != nullptr) Msg<void>(released.second, Sel<"release">());
    return YES;
}
BOOL ItemSetString(id self, SEL, id string, id type) { return ItemSet(self, string, type); }
BOOL ItemSetData(id self, SEL, id data, id type) { return ItemSet(self, data, type); }
BOOL ItemSetPlist(id self, SEL, id plist, id type) { return ItemSet(self, plist, type); }

// The value set for the type, autoreleased for the caller; nil for none.
id ItemValue(id self, id type) {
    if (type == nullptr) return nullptr;
    id found = nullptr;
    ItemContents().With(self, [&](PasteboardItemContent& content) {
        for (const auto& [kept, value] : content.entries) {
            if (Msg<BOOL, id>(kept, Sel<"isEqualToString:">(), type) != NO) found = value;
        }
        if (found != nullptr) Msg<id>(found, Sel<"retain">());
    });
    return found == nullptr ? nullptr : Msg<id>(found, Sel<"autorelease">());
}

bool IsKindOf(id object, Class cls) { return Msg<BOOL, Class>(object, Sel<"isKindOfClass:">(), cls) != NO; }
constexpr NSUInteger kUtf8Encoding = 4;

id ItemTypes(id self, SEL) {
    std::vector<id> types;
    ItemContents().With(self, [&](PasteboardItemContent& content) {
        for (const auto& entry : content.entries) types.push_back(Msg<id>(entry.first, Sel<"retain">()));
    });
    const id array = Msg<id>(objc::AsId(objc::CachedClass<"NSMutableArray">()), Sel<"array">());
    for (const id type : types) {
        Msg<void, id>(array, Sel<"addObject:">(), type);
        Msg<void>(type, Sel<"release">());
    }
    return array;
}
id ItemString(id self, SEL, id type) {
    const id value = ItemValue(self, type);
    if (value == nullptr || IsKindOf(value, objc::CachedClass<"NSString">())) return value;
    if (!IsKindOf(value, objc::CachedClass<"NSData">())) return nullptr;
    const id made = Msg<id>(objc::AsId(objc::CachedClass<"NSString">()), Sel<"alloc">());
    const id text = Msg<id, id, NSUInteger>(made, Sel<"initWithData:encoding:">(), value, kUtf8Encoding);
    return text == nullptr ? nullptr : Msg<id>(text, Sel<"autorelease">());
}
id ItemData(id self, SEL, id type) {
    const id value = ItemValue(self, type);
    if (value == nullptr || IsKindOf(value, objc::CachedClass<"NSData">())) return value;
    if (IsKindOf(value, objc::CachedClass<"NSString">())) {
        return Msg<id, NSUInteger>(value, Sel<"dataUsingEncoding:">(), kUtf8Encoding);
    }
    constexpr NSUInteger kXmlFormat = 100;
    return Msg<id, id, NSUInteger, NSUInteger, id*>(
        objc::AsId(objc::CachedClass<"NSPropertyListSerialization">()),
        Sel<"dataWithPropertyList:format:options:error:">(), value, kXmlFormat, NSUInteger{0}, nullptr);
}
id ItemPlist(id self, SEL, id type) {
    const id value = ItemValue(self, type);
    if (value == nullptr || !IsKindOf(value, objc::CachedClass<"NSData">())) return value;
    return Msg<id, id, NSUInteger, NSUInteger*, id*>(
        objc::AsId(objc::CachedClass<"NSPropertyListSerialization">()),
        Sel<"propertyListWithData:options:format:error:">(), value, NSUInteger{0}, nullptr, nullptr);
}
id ItemAvailableType(id self, SEL, id types) {
    const NSUInteger count = types == nullptr ? 0 : Msg<NSUInteger>(types, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i) {
        const id type = Msg<id, NSUInteger>(types, Sel<"objectAtIndex:">(), i);
        if (ItemValue(self, type) != nullptr) return type;
    }
    return nullptr;
}

IMP ReplaceOrAdd(Class cls, const char* selector, IMP with, const std::string& types) {
    const IMP replaced = objc::ReplaceMethod(cls, objc::Selector(selector), with, types);
    return replaced != nullptr ? replaced : objc::SuperImplementation(cls, objc::Selector(selector));
}

}  // namespace

void PasteboardMembers() {
    using namespace platform::objc;
    Class board = CachedClass<"NSPasteboard">();
    Class item = CachedClass<"NSPasteboardItem">();
    if (board == nullptr || !FirstToComplete(board, "hostbindPasteboardMembersCompleted")) return;
    AddMethod<&ClearContents>(board, Selector("clearContents"));
    AddMethod<&IndexOfPasteboardItem>(board, Selector("indexOfPasteboardItem:"));
    boardDealloc = ReplaceOrAdd(board, "dealloc", AsImp(&BoardDealloc), MethodTypes<decltype(&BoardDealloc)>());
    originalBoardTypes = ReplaceOrAdd(board, "types", AsImp(&BoardTypes), MethodTypes<decltype(&BoardTypes)>());
    originalBoardSetString = ReplaceOrAdd(board, "setString:forType:", AsImp(&BoardSetString),
                                          MethodTypes<decltype(&BoardSetString)>());
    originalBoardSetData =
        ReplaceOrAdd(board, "setData:forType:", AsImp(&BoardSetData), MethodTypes<decltype(&BoardSetData)>());
    originalBoardSetPlist = ReplaceOrAdd(board, "setPropertyList:forType:", AsImp(&BoardSetPlist),
                                         MethodTypes<decltype(&BoardSetPlist)>());
    if (item == nullptr) return;
    // The item's content lives beside it, wholly: GNUstep's own store is
    // left unused.
    itemDealloc = ReplaceOrAdd(item, "dealloc", AsImp(&PasteboardItemDealloc),
                               MethodTypes<decltype(&PasteboardItemDealloc)>());
    ReplaceOrAdd(item, "setString:forType:", AsImp(&ItemSetString), MethodTypes<decltype(&ItemSetString)>());
    ReplaceOrAdd(item, "setData:forType:", AsImp(&ItemSetData), MethodTypes<decltype(&ItemSetData)>());
    ReplaceOrAdd(item, "setPropertyList:forType:", AsImp(&ItemSetPlist), MethodTypes<decltype(&ItemSetPlist)>());
    ReplaceOrAdd(item, "types", AsImp(&ItemTypes), MethodTypes<decltype(&ItemTypes)>());
    ReplaceOrAdd(item, "stringForType:", AsImp(&ItemString), MethodTypes<decltype(&ItemString)>());
    ReplaceOrAdd(item, "dataForType:", AsImp(&ItemData), MethodTypes<decltype(&ItemData)>());
    ReplaceOrAdd(item, "propertyListForType:", AsImp(&ItemPlist), MethodTypes<decltype(&ItemPlist)>());
    ReplaceOrAdd(item, "availableTypeFromArray:", AsImp(&ItemAvailableType),
                 MethodTypes<decltype(&ItemAvailableType)>());
}

}  // namespace platform::gnustep::gui::completions
