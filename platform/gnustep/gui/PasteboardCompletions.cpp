// What gnustep-gui 0.29 lacks of the item-based pasteboard: a board that is
// cleared takes each type its setters are given (GNUstep's setters refuse a
// type that was not declared first), the index of an item, and items that
// keep their types in order and answer nil for a type they do not hold
// (GNUstep's keep no list of types and raise for a missing one); the board's
// items, objects written and read (GNUstep's writeObjects: writes nothing).
//
// A board holds its items so: the first item is the board's own types, as
// legacy readers and X clients see them; every further item travels under
// one private type as a property list, so that another process reads it
// back. The items a board hands out stay the same objects until its change
// count moves or this process writes to it.
#include <dlfcn.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/core/Immortal.h"
#include "platform/gnustep/MethodHooks.h"
#include "platform/gnustep/Replacing.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/SideTable.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace platform::gnustep::gui::completions {
namespace {

using objc::NSInteger;
using objc::NSUInteger;
using objc::Sel;

constexpr NSUInteger kPasteboardNotFound = ~NSUInteger{0} >> 1;  // NSNotFound
constexpr NSUInteger kPasteboardUtf8 = 4;
// The type under which the items after the first travel.
constexpr const char* kPasteboardItemsType = "HostbindPasteboardItems";

id PasteboardClassObject(Class cls) { return objc::AsId(cls); }
id PasteboardArrayOf(id object) {
    return Msg<id, id>(PasteboardClassObject(objc::CachedClass<"NSArray">()), Sel<"arrayWithObject:">(), object);
}
id PasteboardString(const char* text) {
    return Msg<id, const char*>(PasteboardClassObject(objc::CachedClass<"NSString">()), Sel<"stringWithUTF8String:">(),
                                text);
}
id PasteboardItemsType() { return PasteboardString(kPasteboardItemsType); }

// GNUstep's exported type names.
id PasteboardExported(const char* symbol) {
    auto* const slot = static_cast<id*>(::dlsym(RTLD_DEFAULT, symbol));
    return slot != nullptr ? *slot : nullptr;
}
bool PasteboardKindOf(id object, Class cls) {
    return object != nullptr && cls != nullptr && Msg<BOOL, Class>(object, Sel<"isKindOfClass:">(), cls) != NO;
}
// Whether a text begins with U+FEFF or U+FFFE, which the readers of its
// bytes take for a byte-order mark.
bool PasteboardLeadsWithMark(id text) {
    if (Msg<NSUInteger>(text, Sel<"length">()) == 0) return false;
    const auto first = Msg<char16_t, NSUInteger>(text, Sel<"characterAtIndex:">(), 0);
    return objc::LeadsWithByteOrderMark(&first, 1);
}

bool PasteboardSameText(id a, id b) {
    return a != nullptr && b != nullptr && Msg<BOOL, id>(a, Sel<"isEqualToString:">(), b) != NO;
}
NSUInteger PasteboardCount(id array) { return array == nullptr ? 0 : Msg<NSUInteger>(array, Sel<"count">()); }
id PasteboardAt(id array, NSUInteger i) { return Msg<id, NSUInteger>(array, Sel<"objectAtIndex:">(), i); }
id PasteboardMutableArray() {
    return Msg<id>(PasteboardClassObject(objc::CachedClass<"NSMutableArray">()), Sel<"array">());
}
void PasteboardAdd(id array, id object) { Msg<void, id>(array, Sel<"addObject:">(), object); }
id PasteboardAlloc(Class cls) { return Msg<id>(PasteboardClassObject(cls), Sel<"alloc">()); }
id PasteboardAutorelease(id object) {
    return object == nullptr ? nullptr : Msg<id>(object, Sel<"autorelease">());
}
// A board's string travels as GNUstep's serialized units, which its
// reader takes for UTF-16 bytes: a leading mark of the text's own is taken
// for the bytes' and dropped (or, U+FFFE, swaps the rest). Such a text
// goes with a mark of the bytes' before it, which the reader takes instead
// (autoreleased).
id PasteboardMarked(id text) {
    if (text == nullptr || !PasteboardKindOf(text, objc::CachedClass<"NSString">())) return text;
    return PasteboardAutorelease(objc::WithMarkForUnitReaders(text).Detach());
}

// --- the item ---

// An item's content: its types in the order they were first set, each with
// the value last set (a string, data or a property list), all retained. The
// first item of a board holds no values: it reads them from the board of
// its name while the board's change count is the one it was made at.
struct PasteboardItemContent {
    std::vector<std::pair<id, id>> entries;
    id boardName = nullptr;
    NSInteger generation = 0;
};
SideTable<PasteboardItemContent>& ItemContents() {
    static framework::Immortal<SideTable<PasteboardItemContent>> contents;  // lives for the program
    return contents.Get();
}

IMP pasteboardItemDealloc = nullptr;
void PasteboardItemDealloc(id self, SEL cmd) {
    if (const auto taken = ItemContents().Take(self)) {
        for (const auto& [type, value] : taken->entries) {
            Msg<void>(type, Sel<"release">());
            if (value != nullptr) Msg<void>(value, Sel<"release">());
        }
        if (taken->boardName != nullptr) Msg<void>(taken->boardName, Sel<"release">());
    }
    Original<void (*)(id, SEL)>(pasteboardItemDealloc)(self, cmd);
}

BOOL ItemSet(id self, id value, id type) {
    if (value == nullptr || type == nullptr) return NO;
    const id kept = Msg<id>(type, Sel<"copy">());
    Msg<id>(value, Sel<"retain">());
    std::pair<id, id> released{nullptr, nullptr};
    ItemContents().With(self, [&](PasteboardItemContent& content) {
        for (auto& entry : content.entries) {
            if (PasteboardSameText(entry.first, type)) {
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

// Where an item's value of a type is: the value it keeps (autoreleased for
// the caller), or the board it reads from; neither for a type it does not
// hold, or when its board has changed since.
struct PasteboardItemSource {
    id value = nullptr;
    id board = nullptr;
    bool Found() const { return value != nullptr || board != nullptr; }
};
PasteboardItemSource ItemFind(id self, id type) {
    if (type == nullptr) return {};
    id found = nullptr;
    id boardName = nullptr;
    NSInteger generation = 0;
    ItemContents().With(self, [&](PasteboardItemContent& content) {
        for (const auto& [kept, value] : content.entries) {
            if (!PasteboardSameText(kept, type)) continue;
            if (value != nullptr) {
                found = Msg<id>(value, Sel<"retain">());
            } else if (content.boardName != nullptr) {
                boardName = Msg<id>(content.boardName, Sel<"retain">());
                generation = content.generation;
            }
            return;
        }
    });
    if (found != nullptr) return {PasteboardAutorelease(found), nullptr};
    if (boardName == nullptr) return {};
    PasteboardAutorelease(boardName);
    const id board = Msg<id, id>(PasteboardClassObject(objc::CachedClass<"NSPasteboard">()),
                                 Sel<"pasteboardWithName:">(), boardName);
    if (board == nullptr || Msg<NSInteger>(board, Sel<"changeCount">()) != generation) return {};
    return {nullptr, board};
}

id ItemTypes(id self, SEL) {
    std::vector<id> types;
    ItemContents().With(self, [&](PasteboardItemContent& content) {
        for (const auto& entry : content.entries) types.push_back(Msg<id>(entry.first, Sel<"retain">()));
    });
    const id array = PasteboardMutableArray();
    for (const id type : types) {
        PasteboardAdd(array, type);
        Msg<void>(type, Sel<"release">());
    }
    return array;
}
id ItemString(id self, SEL, id type) {
    const PasteboardItemSource source = ItemFind(self, type);
    if (source.board != nullptr) return Msg<id, id>(source.board, Sel<"stringForType:">(), type);
    const id value = source.value;
    if (value == nullptr || PasteboardKindOf(value, objc::CachedClass<"NSString">())) return value;
    if (!PasteboardKindOf(value, objc::CachedClass<"NSData">())) return nullptr;
    // UTF-8 with at most one mark, the data's (below).
    const auto length = Msg<NSUInteger>(value, Sel<"length">());
    std::string_view bytes(static_cast<const char*>(Msg<const void*>(value, Sel<"bytes">())), length);
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return PasteboardAutorelease(objc::NewStringOfUTF8(objc::CachedClass<"NSString">(), bytes));
}
id ItemData(id self, SEL, id type) {
    const PasteboardItemSource source = ItemFind(self, type);
    if (source.board != nullptr) return Msg<id, id>(source.board, Sel<"dataForType:">(), type);
    const id value = source.value;
    if (value == nullptr || PasteboardKindOf(value, objc::CachedClass<"NSData">())) return value;
    if (PasteboardKindOf(value, objc::CachedClass<"NSString">())) {
        // A text that begins with U+FEFF gets a mark of the data's before
        // it, which readers of the bytes take instead of the text's own.
        const id data = Msg<id, NSUInteger>(value, Sel<"dataUsingEncoding:">(), kPasteboardUtf8);
        if (data == nullptr || !PasteboardLeadsWithMark(value)) return data;
        const id marked = Msg<id, const void*, NSUInteger>(PasteboardClassObject(objc::CachedClass<"NSMutableData">()),
                                                           Sel<"dataWithBytes:length:">(), "\xEF\xBB\xBF", NSUInteger{3});
        Msg<void, id>(marked, Sel<"appendData:">(), data);
        return marked;
    }
    constexpr NSUInteger kXmlFormat = 100;
    return Msg<id, id, NSUInteger, NSUInteger, id*>(
        PasteboardClassObject(objc::CachedClass<"NSPropertyListSerialization">()),
        Sel<"dataWithPropertyList:format:options:error:">(), value, kXmlFormat, NSUInteger{0}, nullptr);
}
id ItemPlist(id self, SEL, id type) {
    const PasteboardItemSource source = ItemFind(self, type);
    if (source.board != nullptr) return Msg<id, id>(source.board, Sel<"propertyListForType:">(), type);
    const id value = source.value;
    if (value == nullptr || !PasteboardKindOf(value, objc::CachedClass<"NSData">())) return value;
    return Msg<id, id, NSUInteger, NSUInteger*, id*>(
        PasteboardClassObject(objc::CachedClass<"NSPropertyListSerialization">()),
        Sel<"propertyListWithData:options:format:error:">(), value, NSUInteger{0}, nullptr, nullptr);
}
id ItemAvailableType(id self, SEL, id types) {
    const NSUInteger count = PasteboardCount(types);
    for (NSUInteger i = 0; i < count; ++i) {
        const id type = PasteboardAt(types, i);
        if (ItemFind(self, type).Found()) return type;
    }
    return nullptr;
}

// The item's types and values as they travel: each value as data, except
// a string (GNUstep's boards keep strings in a form of their own).
std::vector<std::pair<id, id>> ItemEntriesToWrite(id item) {
    std::vector<std::pair<id, id>> entries;
    const id types = Msg<id>(item, Sel<"types">());
    const NSUInteger count = PasteboardCount(types);
    for (NSUInteger i = 0; i < count; ++i) {
        const id type = PasteboardAt(types, i);
        const PasteboardItemSource source = ItemFind(item, type);
        id value = source.value;
        if (source.board != nullptr) {
            value = Msg<id, id>(source.board, Sel<"dataForType:">(), type);
        } else if (value != nullptr && !PasteboardKindOf(value, objc::CachedClass<"NSString">()) &&
                   !PasteboardKindOf(value, objc::CachedClass<"NSData">())) {
            value = Msg<id, id>(item, Sel<"dataForType:">(), type);
        }
        if (value != nullptr) entries.emplace_back(type, value);
    }
    return entries;
}

// --- the board ---

// The boards whose content was cleared: their setters declare their type.
SideTable<bool>& ClearedBoards() {
    static framework::Immortal<SideTable<bool>> boards;  // lives for the program
    return boards.Get();
}

// The items a board handed out, retained, and the change count they belong
// to.
struct PasteboardHandedItems {
    id items = nullptr;
    NSInteger generation = 0;
};
SideTable<PasteboardHandedItems>& HandedItems() {
    static framework::Immortal<SideTable<PasteboardHandedItems>> handed;  // lives for the program
    return handed.Get();
}
void ForgetHandedItems(id board) {
    if (const auto taken = HandedItems().Take(board); taken && taken->items != nullptr) {
        Msg<void>(taken->items, Sel<"release">());
    }
}

IMP boardDealloc = nullptr;
IMP originalBoardSetString = nullptr;
IMP originalBoardSetData = nullptr;
IMP originalBoardSetPlist = nullptr;

void BoardDealloc(id self, SEL cmd) {
    ClearedBoards().Take(self);
    ForgetHandedItems(self);
    Original<void (*)(id, SEL)>(boardDealloc)(self, cmd);
}

NSInteger ClearContents(id self, SEL) {
    ForgetHandedItems(self);
    const id none = Msg<id>(PasteboardClassObject(objc::CachedClass<"NSArray">()), Sel<"array">());
    const NSInteger count = Msg<NSInteger, id, id>(self, Sel<"declareTypes:owner:">(), none, nullptr);
    ClearedBoards().With(self, [](bool& cleared) { cleared = true; });
    return count;
}

// On a cleared board, a type that is not there yet is added before it is set.
void DeclareForSetter(id self, id type) {
    ForgetHandedItems(self);
    if (type == nullptr || !ClearedBoards().Find(self).value_or(false)) return;
    const id types = Msg<id>(self, Sel<"types">());
    if (types != nullptr && Msg<BOOL, id>(types, Sel<"containsObject:">(), type) != NO) return;
    Msg<NSInteger, id, id>(self, Sel<"addTypes:owner:">(), PasteboardArrayOf(type), nullptr);
}
BOOL BoardSetString(id self, SEL cmd, id string, id type) {
    DeclareForSetter(self, type);
    return Original<BOOL (*)(id, SEL, id, id)>(originalBoardSetString)(self, cmd, PasteboardMarked(string), type);
}
BOOL BoardSetData(id self, SEL cmd, id data, id type) {
    DeclareForSetter(self, type);
    return Original<BOOL (*)(id, SEL, id, id)>(originalBoardSetData)(self, cmd, data, type);
}
BOOL BoardSetPlist(id self, SEL cmd, id plist, id type) {
    DeclareForSetter(self, type);
    return Original<BOOL (*)(id, SEL, id, id)>(originalBoardSetPlist)(self, cmd, plist, type);
}

// GNUstep's client gives up on the pasteboard server after 2 seconds,
// less than a board of tens of MB takes to arrive when the server first
// fetches it from its owner (an X client, through the bridge, on a loaded
// machine): the connection to the server waits as long as the bridge does.
// Every connection to the server, a later one too, gets its proxy from
// the class.
constexpr double kPasteboardServerTimeout = 120;  // seconds
IMP originalBoardServer = nullptr;
id BoardServer(id self, SEL cmd) {
    const id server = Original<id (*)(id, SEL)>(originalBoardServer)(self, cmd);
    // Asked of the proxy's class, not of the proxy (which would ask the server).
    if (server == nullptr || !class_respondsToSelector(object_getClass(server), Sel<"connectionForProxy">())) {
        return server;
    }
    const id connection = Msg<id>(server, Sel<"connectionForProxy">());
    if (connection == nullptr) return server;
    if (Msg<double>(connection, Sel<"replyTimeout">()) < kPasteboardServerTimeout) {
        Msg<void, double>(connection, Sel<"setReplyTimeout:">(), kPasteboardServerTimeout);
    }
    if (Msg<double>(connection, Sel<"requestTimeout">()) < kPasteboardServerTimeout) {
        Msg<void, double>(connection, Sel<"setRequestTimeout:">(), kPasteboardServerTimeout);
    }
    return server;
}

// GNUstep hands out the pasteboard server's own list through a proxy, whose
// elements are no strings of this process: the board answers a copy.
IMP originalBoardTypes = nullptr;
id BoardTypes(id self, SEL cmd) {
    const id types = Original<id (*)(id, SEL)>(originalBoardTypes)(self, cmd);
    if (types == nullptr) return nullptr;
    const NSUInteger count = PasteboardCount(types);
    const id copy = Msg<id, NSUInteger>(PasteboardClassObject(objc::CachedClass<"NSMutableArray">()),
                                        Sel<"arrayWithCapacity:">(), count);
    for (NSUInteger i = 0; i < count; ++i) {
        const id text = PasteboardString(Msg<const char*>(PasteboardAt(types, i), Sel<"UTF8String">()));
        if (text != nullptr) PasteboardAdd(copy, text);
    }
    return copy;
}

// The board's own types: all but the private one.
id BoardPublicTypes(id board) {
    const id types = Msg<id>(board, Sel<"types">());
    const id itemsType = PasteboardItemsType();
    const id result = PasteboardMutableArray();
    const NSUInteger count = PasteboardCount(types);
    for (NSUInteger i = 0; i < count; ++i) {
        const id type = PasteboardAt(types, i);
        if (!PasteboardSameText(type, itemsType)) PasteboardAdd(result, type);
    }
    return result;
}

// The items after the first, as the board holds them: an array with one
// array per item of its types and values, alternating.
id BoardFurtherItems(id board) {
    const id types = Msg<id>(board, Sel<"types">());
    const id itemsType = PasteboardItemsType();
    if (types == nullptr || Msg<BOOL, id>(types, Sel<"containsObject:">(), itemsType) == NO) return nullptr;
    const id data = Msg<id, id>(board, Sel<"dataForType:">(), itemsType);
    if (data == nullptr) return nullptr;
    const id list = Msg<id, id, NSUInteger, NSUInteger*, id*>(
        PasteboardClassObject(objc::CachedClass<"NSPropertyListSerialization">()),
        Sel<"propertyListWithData:options:format:error:">(), data, NSUInteger{0}, nullptr, nullptr);
    return PasteboardKindOf(list, objc::CachedClass<"NSArray">()) ? list : nullptr;
}

id NewPasteboardItem() {
    return PasteboardAutorelease(
        Msg<id>(PasteboardAlloc(objc::CachedClass<"NSPasteboardItem">()), Sel<"init">()));
}

id PasteboardItems(id self, SEL) {
    const NSInteger generation = Msg<NSInteger>(self, Sel<"changeCount">());
    id handed = nullptr;
    HandedItems().With(self, [&](PasteboardHandedItems& entry) {
        if (entry.items != nullptr && entry.generation == generation) handed = Msg<id>(entry.items, Sel<"retain">());
    });
    if (handed != nullptr) return PasteboardAutorelease(handed);

    const id items = PasteboardMutableArray();
    const id ownTypes = BoardPublicTypes(self);
    const NSUInteger typeCount = PasteboardCount(ownTypes);
    if (typeCount > 0) {
        const id first = NewPasteboardItem();
        const id name = Msg<id>(Msg<id>(self, Sel<"name">()), Sel<"copy">());
        ItemContents().With(first, [&](PasteboardItemContent& content) {
            for (NSUInteger i = 0; i < typeCount; ++i) {
                content.entries.emplace_back(Msg<id>(PasteboardAt(ownTypes, i), Sel<"copy">()), nullptr);
            }
            content.boardName = name;
            content.generation = generation;
        });
        PasteboardAdd(items, first);
    }
    const id further = BoardFurtherItems(self);
    const NSUInteger furtherCount = PasteboardCount(further);
    for (NSUInteger i = 0; i < furtherCount; ++i) {
        const id pairs = PasteboardAt(further, i);
        if (!PasteboardKindOf(pairs, objc::CachedClass<"NSArray">())) continue;
        const id item = NewPasteboardItem();
        const NSUInteger count = PasteboardCount(pairs);
        for (NSUInteger k = 0; k + 1 < count; k += 2) {
            const id type = PasteboardAt(pairs, k);
            if (PasteboardKindOf(type, objc::CachedClass<"NSString">())) ItemSet(item, PasteboardAt(pairs, k + 1), type);
        }
        PasteboardAdd(items, item);
    }

    Msg<id>(items, Sel<"retain">());
    id replaced = nullptr;
    HandedItems().With(self, [&](PasteboardHandedItems& entry) {
        replaced = entry.items;
        entry.items = items;
        entry.generation = generation;
    });
    if (replaced != nullptr) Msg<void>(replaced, Sel<"release">());
    return items;
}

// Items that are not on the board are not found.
NSUInteger IndexOfPasteboardItem(id self, SEL, id item) {
    if (item == nullptr) return kPasteboardNotFound;
    const id items = Msg<id>(self, Sel<"pasteboardItems">());
    return items == nullptr ? kPasteboardNotFound : Msg<NSUInteger, id>(items, Sel<"indexOfObjectIdenticalTo:">(), item);
}

// --- writing objects ---

// What an object writes: an item its content, a string its text, a URL
// itself (a file URL also its path, for readers of file names). Empty for
// anything else.
std::vector<std::pair<id, id>> PasteboardEntriesOf(id object) {
    if (PasteboardKindOf(object, objc::CachedClass<"NSPasteboardItem">())) return ItemEntriesToWrite(object);
    if (PasteboardKindOf(object, objc::CachedClass<"NSString">())) {
        return {{PasteboardExported("NSStringPboardType"), object}};
    }
    if (PasteboardKindOf(object, objc::CachedClass<"NSURL">())) {
        std::vector<std::pair<id, id>> entries{{PasteboardExported("NSURLPboardType"),
                                                Msg<id>(object, Sel<"absoluteString">())}};
        if (Msg<BOOL>(object, Sel<"isFileURL">()) != NO) {
            entries.emplace_back(PasteboardExported("NSFilenamesPboardType"),
                                 PasteboardArrayOf(Msg<id>(object, Sel<"path">())));
        }
        return entries;
    }
    return {};
}

BOOL PasteboardPut(id board, id value, id type) {
    if (PasteboardKindOf(value, objc::CachedClass<"NSData">())) {
        return Original<BOOL (*)(id, SEL, id, id)>(originalBoardSetData)(board, Sel<"setData:forType:">(), value, type);
    }
    if (PasteboardKindOf(value, objc::CachedClass<"NSString">())) {
        return Original<BOOL (*)(id, SEL, id, id)>(originalBoardSetString)(board, Sel<"setString:forType:">(),
                                                                          PasteboardMarked(value), type);
    }
    return Original<BOOL (*)(id, SEL, id, id)>(originalBoardSetPlist)(board, Sel<"setPropertyList:forType:">(), value,
                                                                     type);
}

BOOL WriteObjects(id self, SEL, id objects) {
    const NSUInteger count = PasteboardCount(objects);
    if (count == 0) return NO;
    std::vector<std::vector<std::pair<id, id>>> written;
    for (NSUInteger i = 0; i < count; ++i) {
        written.push_back(PasteboardEntriesOf(PasteboardAt(objects, i)));
        if (written.back().empty()) return NO;  // nothing written
    }
    ForgetHandedItems(self);
    size_t next = 0;
    BOOL ok = YES;
    if (PasteboardCount(BoardPublicTypes(self)) == 0) {
        // The first item is the board's own content.
        const id types = PasteboardMutableArray();
        for (const auto& entry : written[0]) PasteboardAdd(types, entry.first);
        Msg<NSInteger, id, id>(self, Sel<"addTypes:owner:">(), types, nullptr);
        for (const auto& [type, value] : written[0]) {
            if (PasteboardPut(self, value, type) == NO) ok = NO;
        }
        next = 1;
    }
    if (next < written.size()) {
        const id further = PasteboardMutableArray();
        if (const id earlier = BoardFurtherItems(self)) Msg<void, id>(further, Sel<"addObjectsFromArray:">(), earlier);
        for (size_t i = next; i < written.size(); ++i) {
            const id pairs = PasteboardMutableArray();
            for (const auto& [type, value] : written[i]) {
                PasteboardAdd(pairs, type);
                PasteboardAdd(pairs, value);
            }
            PasteboardAdd(further, pairs);
        }
        constexpr NSUInteger kBinaryFormat = 200;
        const id data = Msg<id, id, NSUInteger, NSUInteger, id*>(
            PasteboardClassObject(objc::CachedClass<"NSPropertyListSerialization">()),
            Sel<"dataWithPropertyList:format:options:error:">(), further, kBinaryFormat, NSUInteger{0}, nullptr);
        const id itemsType = PasteboardItemsType();
        Msg<NSInteger, id, id>(self, Sel<"addTypes:owner:">(), PasteboardArrayOf(itemsType), nullptr);
        if (data == nullptr || PasteboardPut(self, data, itemsType) == NO) ok = NO;
    }
    ForgetHandedItems(self);
    return ok;
}

// --- reading objects ---

struct PasteboardReadOptions {
    bool fileURLsOnly = false;
    id conformingTypes = nullptr;  // file types a file URL must be of
};

PasteboardReadOptions PasteboardOptionsOf(id options) {
    PasteboardReadOptions read;
    if (options == nullptr) return read;
    const id only = Msg<id, id>(options, Sel<"objectForKey:">(), PasteboardString("NSPasteboardURLReadingFileURLsOnlyKey"));
    read.fileURLsOnly = only != nullptr && Msg<BOOL>(only, Sel<"boolValue">()) != NO;
    const id types = Msg<id, id>(options, Sel<"objectForKey:">(),
                                 PasteboardString("NSPasteboardURLReadingContentsConformToTypesKey"));
    if (PasteboardKindOf(types, objc::CachedClass<"NSArray">())) read.conformingTypes = types;
    return read;
}

// A file's type conforms to one of the given types (the workspace's types,
// or the types themselves when it knows none).
bool PasteboardFileConforms(id path, id types) {
    const id workspace = Msg<id>(PasteboardClassObject(objc::CachedClass<"NSWorkspace">()), Sel<"sharedWorkspace">());
    id fileType = nullptr;
    if (workspace != nullptr && objc::Responds(workspace, Sel<"typeOfFile:error:">())) {
        fileType = Msg<id, id, id*>(workspace, Sel<"typeOfFile:error:">(), path, nullptr);
    }
    if (fileType == nullptr) fileType = Msg<id>(path, Sel<"pathExtension">());
    const bool conforms = workspace != nullptr && objc::Responds(workspace, Sel<"type:conformsToType:">());
    const NSUInteger count = PasteboardCount(types);
    for (NSUInteger i = 0; i < count; ++i) {
        const id wanted = PasteboardAt(types, i);
        if (PasteboardSameText(fileType, wanted)) return true;
        if (conforms && Msg<BOOL, id, id>(workspace, Sel<"type:conformsToType:">(), fileType, wanted) != NO) return true;
    }
    return false;
}

// The URLs an item holds: its file names as file URLs, else its URL.
void PasteboardAddURLs(id item, const PasteboardReadOptions& options, id into, bool& any) {
    const id names = Msg<id, id>(item, Sel<"propertyListForType:">(), PasteboardExported("NSFilenamesPboardType"));
    if (PasteboardKindOf(names, objc::CachedClass<"NSArray">()) && PasteboardCount(names) > 0) {
        const NSUInteger count = PasteboardCount(names);
        for (NSUInteger i = 0; i < count; ++i) {
            const id path = PasteboardAt(names, i);
            if (!PasteboardKindOf(path, objc::CachedClass<"NSString">())) continue;
            if (options.conformingTypes != nullptr && !PasteboardFileConforms(path, options.conformingTypes)) continue;
            const id url = Msg<id, id>(PasteboardClassObject(objc::CachedClass<"NSURL">()), Sel<"fileURLWithPath:">(), path);
            if (url != nullptr) {
                PasteboardAdd(into, url);
                any = true;
            }
        }
        return;
    }
    const id text = Msg<id, id>(item, Sel<"stringForType:">(), PasteboardExported("NSURLPboardType"));
    if (text == nullptr) return;
    const id url = Msg<id, id>(PasteboardClassObject(objc::CachedClass<"NSURL">()), Sel<"URLWithString:">(), text);
    if (url == nullptr) return;
    const bool isFile = Msg<BOOL>(url, Sel<"isFileURL">()) != NO;
    if ((options.fileURLsOnly || options.conformingTypes != nullptr) && !isFile) return;
    if (options.conformingTypes != nullptr && !PasteboardFileConforms(Msg<id>(url, Sel<"path">()), options.conformingTypes)) {
        return;
    }
    PasteboardAdd(into, url);
    any = true;
}

bool PasteboardIsClass(Class cls, Class wanted) {
    return cls != nullptr && wanted != nullptr &&
           (cls == wanted ||
            Msg<BOOL, Class>(PasteboardClassObject(cls), Sel<"isSubclassOfClass:">(), wanted) != NO);
}

id PasteboardDataOf(id item, const char* symbol) {
    const id type = PasteboardExported(symbol);
    return type == nullptr ? nullptr : Msg<id, id>(item, Sel<"dataForType:">(), type);
}

// The object of the class that the item gives, added to `into`; false when
// it gives none.
bool PasteboardReadAs(id board, NSUInteger index, id item, Class cls, const PasteboardReadOptions& options, id into) {
    if (PasteboardIsClass(cls, objc::CachedClass<"NSPasteboardItem">())) {
        PasteboardAdd(into, item);
        return true;
    }
    if (PasteboardIsClass(cls, objc::CachedClass<"NSURL">())) {
        bool any = false;
        PasteboardAddURLs(item, options, into, any);
        return any;
    }
    if (PasteboardIsClass(cls, objc::CachedClass<"NSAttributedString">())) {
        id made = nullptr;
        if (const id rtfd = PasteboardDataOf(item, "NSRTFDPboardType")) {
            made = Msg<id, id, id*>(PasteboardAlloc(cls), Sel<"initWithRTFD:documentAttributes:">(), rtfd, nullptr);
        } else if (const id rtf = PasteboardDataOf(item, "NSRTFPboardType")) {
            made = Msg<id, id, id*>(PasteboardAlloc(cls), Sel<"initWithRTF:documentAttributes:">(), rtf, nullptr);
        } else if (const id text = Msg<id, id>(item, Sel<"stringForType:">(), PasteboardExported("NSStringPboardType"))) {
            made = Msg<id, id>(PasteboardAlloc(cls), Sel<"initWithString:">(), text);
        }
        if (made == nullptr) return false;
        PasteboardAdd(into, PasteboardAutorelease(made));
        return true;
    }
    if (PasteboardIsClass(cls, objc::CachedClass<"NSString">())) {
        const id text = Msg<id, id>(item, Sel<"stringForType:">(), PasteboardExported("NSStringPboardType"));
        if (text == nullptr) return false;
        PasteboardAdd(into, text);
        return true;
    }
    if (PasteboardIsClass(cls, objc::CachedClass<"NSImage">())) {
        id made = nullptr;
        if (index == 0 && Msg<BOOL, id>(PasteboardClassObject(cls), Sel<"canInitWithPasteboard:">(), board) != NO) {
            made = Msg<id, id>(PasteboardAlloc(cls), Sel<"initWithPasteboard:">(), board);
        } else {
            for (const char* symbol : {"NSTIFFPboardType", "NSPasteboardTypePNG", "NSPDFPboardType"}) {
                if (const id data = PasteboardDataOf(item, symbol)) {
                    made = Msg<id, id>(PasteboardAlloc(cls), Sel<"initWithData:">(), data);
                    if (made != nullptr) break;
                }
            }
        }
        if (made == nullptr) return false;
        PasteboardAdd(into, PasteboardAutorelease(made));
        return true;
    }
    if (PasteboardIsClass(cls, objc::CachedClass<"NSColor">())) {
        id colour = nullptr;
        if (index == 0) {
            colour = Msg<id, id>(PasteboardClassObject(cls), Sel<"colorFromPasteboard:">(), board);
        } else if (const id data = PasteboardDataOf(item, "NSColorPboardType")) {
            colour = Msg<id, id>(PasteboardClassObject(objc::CachedClass<"NSUnarchiver">()),
                                 Sel<"unarchiveObjectWithData:">(), data);
        }
        if (!PasteboardKindOf(colour, objc::CachedClass<"NSColor">())) return false;
        PasteboardAdd(into, colour);
        return true;
    }
    return false;
}

id ReadObjects(id self, SEL, id classes, id options) {
    const NSUInteger classCount = PasteboardCount(classes);
    if (classCount == 0) return nullptr;
    const PasteboardReadOptions read = PasteboardOptionsOf(options);
    const id items = Msg<id>(self, Sel<"pasteboardItems">());
    const id objects = PasteboardMutableArray();
    const NSUInteger count = PasteboardCount(items);
    for (NSUInteger i = 0; i < count; ++i) {
        for (NSUInteger k = 0; k < classCount; ++k) {
            const id cls = PasteboardAt(classes, k);
            if (PasteboardReadAs(self, i, PasteboardAt(items, i), objc::AsClass(cls), read, objects)) break;
        }
    }
    return objects;
}

BOOL CanReadObject(id self, SEL cmd, id classes, id options) {
    return PasteboardCount(ReadObjects(self, cmd, classes, options)) > 0 ? YES : NO;
}

BOOL CanReadItem(id self, SEL, id types) {
    if (PasteboardCount(types) == 0) return NO;
    const id items = Msg<id>(self, Sel<"pasteboardItems">());
    const NSUInteger count = PasteboardCount(items);
    for (NSUInteger i = 0; i < count; ++i) {
        if (Msg<id, id>(PasteboardAt(items, i), Sel<"availableTypeFromArray:">(), types) != nullptr) return YES;
    }
    return NO;
}

IMP ReplaceOrAdd(Class cls, const char* selector, IMP with, const std::string& types) {
    return ReplaceOrInherit(cls, objc::Selector(selector), with, types);
}

}  // namespace

void PasteboardMembers() {
    using namespace platform::objc;
    Class board = CachedClass<"NSPasteboard">();
    Class item = CachedClass<"NSPasteboardItem">();
    if (board == nullptr || !FirstToComplete(board, "hostbindPasteboardMembersCompleted")) return;
    AddMethod<&ClearContents>(board, Selector("clearContents"));
    AddMethod<&IndexOfPasteboardItem>(board, Selector("indexOfPasteboardItem:"));
    boardDealloc = ReplaceOrAdd(board, "dealloc", Imp<&BoardDealloc>(), MethodTypes<decltype(&BoardDealloc)>());
    originalBoardTypes = ReplaceOrAdd(board, "types", Imp<&BoardTypes>(), MethodTypes<decltype(&BoardTypes)>());
    originalBoardSetString = ReplaceOrAdd(board, "setString:forType:", Imp<&BoardSetString>(),
                                          MethodTypes<decltype(&BoardSetString)>());
    originalBoardSetData =
        ReplaceOrAdd(board, "setData:forType:", Imp<&BoardSetData>(), MethodTypes<decltype(&BoardSetData)>());
    originalBoardSetPlist = ReplaceOrAdd(board, "setPropertyList:forType:", Imp<&BoardSetPlist>(),
                                         MethodTypes<decltype(&BoardSetPlist)>());
    ReplaceOrAdd(board, "pasteboardItems", Imp<&PasteboardItems>(), MethodTypes<decltype(&PasteboardItems)>());
    ReplaceOrAdd(board, "writeObjects:", Imp<&WriteObjects>(), MethodTypes<decltype(&WriteObjects)>());
    ReplaceOrAdd(board, "readObjectsForClasses:options:", Imp<&ReadObjects>(), MethodTypes<decltype(&ReadObjects)>());
    ReplaceOrAdd(board, "canReadObjectForClasses:options:", Imp<&CanReadObject>(),
                 MethodTypes<decltype(&CanReadObject)>());
    ReplaceOrAdd(board, "canReadItemWithDataConformingToTypes:", Imp<&CanReadItem>(),
                 MethodTypes<decltype(&CanReadItem)>());
    // Only where GNUstep keeps its server's proxy so (gnustep-gui's private
    // class method): else its behaviour stays as it is.
    if (class_getClassMethod(board, Selector("_pbs")) != nullptr) {
        originalBoardServer = objc::ReplaceMethod(object_getClass(AsId(board)), Selector("_pbs"), Imp<&BoardServer>(),
                                                  MethodTypes<decltype(&BoardServer)>());
    }
    if (item == nullptr) return;
    // The item's content lives beside it, wholly: GNUstep's own store is
    // left unused.
    pasteboardItemDealloc = ReplaceOrAdd(item, "dealloc", Imp<&PasteboardItemDealloc>(),
                               MethodTypes<decltype(&PasteboardItemDealloc)>());
    ReplaceOrAdd(item, "setString:forType:", Imp<&ItemSetString>(), MethodTypes<decltype(&ItemSetString)>());
    ReplaceOrAdd(item, "setData:forType:", Imp<&ItemSetData>(), MethodTypes<decltype(&ItemSetData)>());
    ReplaceOrAdd(item, "setPropertyList:forType:", Imp<&ItemSetPlist>(), MethodTypes<decltype(&ItemSetPlist)>());
    ReplaceOrAdd(item, "types", Imp<&ItemTypes>(), MethodTypes<decltype(&ItemTypes)>());
    ReplaceOrAdd(item, "stringForType:", Imp<&ItemString>(), MethodTypes<decltype(&ItemString)>());
    ReplaceOrAdd(item, "dataForType:", Imp<&ItemData>(), MethodTypes<decltype(&ItemData)>());
    ReplaceOrAdd(item, "propertyListForType:", Imp<&ItemPlist>(), MethodTypes<decltype(&ItemPlist)>());
    ReplaceOrAdd(item, "availableTypeFromArray:", Imp<&ItemAvailableType>(),
                 MethodTypes<decltype(&ItemAvailableType)>());
}

}  // namespace platform::gnustep::gui::completions
