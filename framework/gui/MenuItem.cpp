#include "framework/gui/MenuItem.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "framework/core/Immortal.h"
#include "framework/gui/AppKitSupport.h"
#include "framework/gui/Application.h"
#include "framework/core/Exceptions.h"
#include "framework/system/MainThread.h"
#include "platform/gnustep/gui/Completions.h"
#include "platform/gnustep/gui/WindowManagerHints.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"

namespace framework {

namespace objc = platform::objc;

namespace {

// --- keyboard shortcuts ---

constexpr unsigned long kShiftMask = 2ul << 16;
constexpr unsigned long kControlMask = 4ul << 16;
constexpr unsigned long kAlternateMask = 8ul << 16;
constexpr unsigned long kCommandMask = 16ul << 16;

struct Shortcut {
    std::string key;  // UTF-8, as the NSMenuItem's key equivalent
    unsigned long modifiers = 0;
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string CodePointUTF8(uint32_t code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// The platform's key codes of the named keys (NSEvent.h's function keys).
const std::map<std::string, uint32_t>& NamedKeys() {
    static const Immortal<std::map<std::string, uint32_t>> keys([] {
        std::map<std::string, uint32_t> k{
            {"return", '\r'},       {"enter", 0x03},        {"tab", '\t'},          {"space", ' '},
            {"escape", 0x1B},       {"esc", 0x1B},          {"backspace", 0x7F},    {"delete", 0xF728},
            {"up", 0xF700},         {"down", 0xF701},       {"left", 0xF702},       {"right", 0xF703},
            {"home", 0xF729},       {"end", 0xF72B},        {"pageup", 0xF72C},     {"pagedown", 0xF72D},
        };
        for (uint32_t n = 1; n <= 35; ++n) k.emplace("f" + std::to_string(n), 0xF704 + n - 1);
        return k;
    }());
    return keys.Get();
}

size_t UTF8Length(const std::string& text) {
    size_t count = 0;
    for (const unsigned char c : text) count += (c & 0xC0) != 0x80;
    return count;
}

Shortcut ParseShortcut(const String& text) {
    const std::string whole = text.ToUTF8();
    Shortcut result;
    if (whole.empty()) return result;
    std::string rest = whole;
    static const std::pair<const char*, unsigned long> kModifiers[] = {
        {"cmd", kCommandMask},  {"command", kCommandMask}, {"accel", kCommandMask}, {"shift", kShiftMask},
        {"alt", kAlternateMask}, {"option", kAlternateMask}, {"ctrl", kControlMask}, {"control", kControlMask},
    };
    for (;;) {
        const auto plus = rest.find('+');
        // A "+" at the very end is the key itself ("Cmd++").
        if (plus == std::string::npos || plus + 1 == rest.size()) break;
        const std::string word = Lower(rest.substr(0, plus));
        const auto modifier = std::find_if(std::begin(kModifiers), std::end(kModifiers),
                                           [&](const auto& m) { return word == m.first; });
        if (modifier == std::end(kModifiers)) {
            throw InvalidArgumentException("Unknown modifier \"" + rest.substr(0, plus) + "\" in the shortcut " + whole);
        }
        result.modifiers |= modifier->second;
        rest.erase(0, plus + 1);
    }
    if (UTF8Length(rest) == 1) {
        // Letters are matched without case; Shift is its own modifier.
        result.key = rest.size() == 1 ? Lower(rest) : rest;
        return result;
    }
    const auto named = NamedKeys().find(Lower(rest));
    if (named == NamedKeys().end()) throw InvalidArgumentException("Unknown key \"" + rest + "\" in the shortcut " + whole);
    result.key = CodePointUTF8(named->second);
    return result;
}

// --- the standard editing commands ---

const char* EditSelector(const String& name) {
    static const std::pair<const char*, const char*> kCommands[] = {
        {"EditCut", "cut:"},           {"EditCopy", "copy:"}, {"EditPaste", "paste:"}, {"EditClear", "delete:"},
        {"EditSelectAll", "selectAll:"}, {"EditUndo", "undo:"}, {"EditRedo", "redo:"},
    };
    for (const auto& [item, selector] : kCommands) {
        if (name == String(item)) return selector;
    }
    return nullptr;
}

// The responder that takes an editing command: the first in the key
// window's responder chain that implements it. The key window is found by
// asking each window: NSApplication tracks it only once launched, and the
// framework's windows may be used before (tools, tests).
id KeyWindow() {
    id app = appkit::SharedApplication();
    if (id key = objc::Send<id>(app, "keyWindow")) return key;
    id windows = objc::Send<id>(app, "windows");
    const auto count = objc::Send<objc::NSUInteger>(windows, "count");
    for (objc::NSUInteger i = 0; i < count; ++i) {
        id window = objc::Send<id(objc::NSUInteger)>(windows, "objectAtIndex:", i);
        if (objc::Send<BOOL>(window, "isKeyWindow") != NO) return window;
    }
    return nullptr;
}

id ResponderFor(SEL command) {
    for (id responder = objc::Send<id>(KeyWindow(), "firstResponder"); responder != nullptr;
         responder = objc::Send<id>(responder, "nextResponder")) {
        if (objc::Responds(responder, command)) return responder;
    }
    return nullptr;
}

// --- menu handlers, by item name ---

struct Handlers {
    std::mutex mutex;
    // Keys folded to lower case: names are matched ignoring letter case.
    std::map<std::string, std::function<bool()>> byName;
};
Handlers& MenuHandlers() {
    static Immortal<Handlers> handlers;
    return handlers.Get();
}
std::string HandlerKey(const String& name) {
    return Lower(name.ToUTF8());
}
std::function<bool()> HandlerFor(const String& name) {
    auto& h = MenuHandlers();
    std::lock_guard lock(h.mutex);
    const auto it = h.byName.find(HandlerKey(name));
    return it == h.byName.end() ? std::function<bool()>() : it->second;
}

// --- the platform target of every item ---

// Items carry a serial number as their tag; the table finds the framework
// item for it, so a dropped item is simply not found. Items may outlive
// every static at the end of the run (a menu bar kept in one), and GNUstep
// may validate or choose an item then: the table is never destroyed.
std::unordered_map<int64_t, WeakRef<MenuItem>>& Items() {
    static Immortal<std::unordered_map<int64_t, WeakRef<MenuItem>>> table;
    return table.Get();
}
int64_t lastSerial = 0;

Ref<MenuItem> ItemFor(id platformItem) {
    const auto serial = static_cast<int64_t>(objc::Send<objc::NSInteger>(platformItem, objc::Sel<"tag">()));
    const auto it = Items().find(serial);
    return it == Items().end() ? nullptr : it->second.Value();
}

void Chosen(id, SEL, id sender) {
    auto item = ItemFor(sender);
    if (!item) return;
    // Chosen in a menu the user holds open: GNUstep sends the action from
    // inside its tracking, before it closes the menu, so an action that
    // runs a loop of its own (a sheet, a message box) left the menu open
    // with the item highlighted until it ended. The item runs at the next
    // pass of the loop instead, once the menu has closed, as the platform
    // sends a menu's action after the menu has gone.
    if (platform::gnustep::gui::completions::MenuTrackingDepth() > 0) {
        MainThread::Post([item] { item->Choose(); });
        return;
    }
    item->Choose();
}

BOOL Validate(id, SEL, id platformItem) {
    auto item = ItemFor(platformItem);
    return item && item->ShouldBeEnabled() ? YES : NO;
}

id Target() {
    static const Immortal<objc::StrongId> target([] {
        objc::AutoreleasePool pool;
        constexpr const char* kName = "HostbindMenuTarget";
        Class cls = objc::ClassNamed(kName);
        if (cls == nullptr) {
            objc::ClassBuilder builder(objc::CachedClass<"NSObject">(), kName);
            builder.AddMethod<&Chosen>(objc::Sel<"hostbindMenuChosen:">());
            builder.AddMethod<&Validate>(objc::Sel<"validateMenuItem:">());
            cls = builder.Register();
        }
        return objc::StrongId::Adopt(objc::Send<id>(objc::Send<id>(cls, "alloc"), "init"));
    }());
    return target->Get();
}

objc::StrongId NewPlatformItem(bool separator, const String& title, int64_t serial) {
    objc::AutoreleasePool pool;
    objc::StrongId item;
    if (separator) {
        item = objc::StrongId::Retain(objc::Send<id>(objc::CachedClass<"NSMenuItem">(), "separatorItem"));
    } else {
        const auto text = appkit::ToNSString(title);
        const auto empty = appkit::ToNSString(std::string_view());
        item = objc::StrongId::Adopt(objc::Send<id(id, SEL, id)>(
            objc::Send<id>(objc::CachedClass<"NSMenuItem">(), "alloc"), "initWithTitle:action:keyEquivalent:",
            text.Get(), objc::Sel<"hostbindMenuChosen:">(), empty.Get()));
        objc::Send<void(id)>(item.Get(), "setTarget:", Target());
    }
    objc::Send<void(objc::NSInteger)>(item.Get(), "setTag:", static_cast<objc::NSInteger>(serial));
    return item;
}

objc::StrongId NewPlatformMenu(const String& title) {
    objc::AutoreleasePool pool;
    const auto text = appkit::ToNSString(title);
    auto menu = objc::StrongId::Adopt(
        objc::Send<id(id)>(objc::Send<id>(objc::CachedClass<"NSMenu">(), "alloc"), "initWithTitle:", text.Get()));
    objc::Send<void(BOOL)>(menu.Get(), "setAutoenablesItems:", YES);
    return menu;
}

// The installed bar, held until another is installed: a program may build
// and install its bar from local variables and keep nothing of it (its
// items then no longer reached anything: every choice and shortcut did
// nothing while the bar still showed). The holder is never destroyed:
// GNUstep uses the main menu's platform menus up to the very end of the
// process, and a bar destroyed among the static destructors, after
// GNUstep's own clean-up, would release them under its feet.
Ref<MenuBar>& InstalledBar() {
    static framework::Immortal<Ref<MenuBar>> bar;  // lives for the program
    return bar.Get();
}

// True for a platform item that stands for a framework item.
bool IsOurs(id platformItem) {
    const auto item = ItemFor(platformItem);
    return item && item->Handle() == platformItem;
}

void RemoveOurItems(id menu) {
    for (auto i = objc::Send<objc::NSInteger>(menu, "numberOfItems") - 1; i >= 0; --i) {
        if (IsOurs(objc::Send<id(objc::NSInteger)>(menu, "itemAtIndex:", i))) {
            objc::Send<void(objc::NSInteger)>(menu, "removeItemAtIndex:", i);
        }
    }
}

void RemoveFromItsMenu(id platformItem) {
    id menu = objc::Send<id>(platformItem, "menu");
    if (menu == nullptr) return;
    const auto index = objc::Send<objc::NSInteger(id)>(menu, "indexOfItem:", platformItem);
    if (index >= 0) objc::Send<void(objc::NSInteger)>(menu, "removeItemAtIndex:", index);
}

bool IsSeparatorItem(id platformItem) {
    return objc::Send<BOOL>(platformItem, "isSeparatorItem") != NO;
}

void AddItems(id menu, const std::vector<id>& items) {
    for (id item : items) {
        RemoveFromItsMenu(item);
        objc::Send<void(id)>(menu, "addItem:", item);
    }
}

// The items of a platform menu, in order, read with two messages: a menu
// of thousands is read once per change, not item by item.
std::vector<id> PlatformItemsOf(id menu) {
    const id array = objc::Send<id>(menu, "itemArray");
    const auto count = array == nullptr ? 0 : objc::Send<objc::NSUInteger>(array, "count");
    std::vector<id> items(count);
    if (count > 0) objc::Send<void(id*)>(array, "getObjects:", items.data());
    return items;
}

// Brings `menu`, whose items are other items followed by ours, to the other
// items followed by `wanted` by adding the missing tail of `wanted`, when
// the menu holds a beginning of `wanted` as its last items (after an
// append, or a removal that took its item out already). False, with the
// menu untouched, in every other case.
bool AppendMissingTail(id menu, const std::vector<id>& wanted) {
    const std::vector<id> current = PlatformItemsOf(menu);
    size_t start = current.size();
    if (!wanted.empty()) start = std::find(current.begin(), current.end(), wanted.front()) - current.begin();
    const size_t kept = current.size() - start;
    if (kept > wanted.size() || !std::equal(current.begin() + static_cast<std::ptrdiff_t>(start), current.end(),
                                            wanted.begin())) {
        return false;
    }
    // Items of ours before those would have to go: the full rebuild does it.
    for (size_t i = 0; i < start; ++i) {
        if (IsOurs(current[i])) return false;
    }
    AddItems(menu, std::vector<id>(wanted.begin() + static_cast<std::ptrdiff_t>(kept), wanted.end()));
    return true;
}

// GNUstep's menu bar in the Macintosh style starts with a menu of its own,
// named after the application (the platform's application menu): the first
// item of the main menu that is not ours. nullptr in other styles, and
// before a bar is installed.
id ApplicationMenu() {
    const auto& bar = InstalledBar();
    if (!bar || bar->SubmenuHandle() == nullptr) return nullptr;
    id main = bar->SubmenuHandle();
    const auto count = objc::Send<objc::NSInteger>(main, "numberOfItems");
    for (objc::NSInteger i = 0; i < count; ++i) {
        id item = objc::Send<id(objc::NSInteger)>(main, "itemAtIndex:", i);
        if (!IsOurs(item)) return objc::Send<id>(item, "submenu");
    }
    return nullptr;
}

void CollectKinds(const MenuItem& item, std::vector<Ref<MenuItem>>& about, std::vector<Ref<MenuItem>>& prefs,
                  std::vector<Ref<MenuItem>>& quit) {
    for (int64_t i = 0; i < item.Count(); ++i) {
        const auto child = item.Item(i);
        if (child->Visible()) {
            if (child.IsA<AppleMenuItem>()) about.push_back(child);
            if (child.IsA<PrefsMenuItem>()) prefs.push_back(child);
            if (child.IsA<QuitMenuItem>()) quit.push_back(child);
        }
        CollectKinds(*child, about, prefs, quit);
    }
}

// The application menu holds the About, Preferences and Quit items of the
// whole bar, in that order, each group set off by a line.
void RebuildApplicationMenu() {
    id menu = ApplicationMenu();
    if (menu == nullptr) return;
    std::vector<Ref<MenuItem>> about, prefs, quit;
    CollectKinds(*InstalledBar(), about, prefs, quit);
    RemoveOurItems(menu);
    // Lines of our own, not tied to a framework item.
    const auto count = objc::Send<objc::NSInteger>(menu, "numberOfItems");
    for (auto i = count - 1; i >= 0; --i) {
        if (IsSeparatorItem(objc::Send<id(objc::NSInteger)>(menu, "itemAtIndex:", i))) {
            objc::Send<void(objc::NSInteger)>(menu, "removeItemAtIndex:", i);
        }
    }
    bool first = true;
    for (const auto* group : {&about, &prefs, &quit}) {
        if (group->empty()) continue;
        if (!first) objc::Send<void(id)>(menu, "addItem:", objc::Send<id>(objc::CachedClass<"NSMenuItem">(), "separatorItem"));
        first = false;
        std::vector<id> items;
        for (const auto& item : *group) items.push_back(item->Handle());
        AddItems(menu, items);
    }
}

// --- the bar without windows ---
//
// A program with a menu bar goes on once its last window closed: the bar
// stays on the screen and takes its shortcuts (Cmd+Q). Measured: GNUstep
// hides the main menu's window when the application deactivates (a
// window's hidesOnDeactivate, set for menus), and under openbox the
// application deactivated when its last window closed in about one run of
// five: openbox gave the focus to a window of its own, the bar went and
// nothing of the program was left to reach. In the other runs the bar
// stayed but openbox kept the keyboard's focus, so no shortcut arrived.
// GNUstep gives the key focus to no window once the key window went and
// none can take its place (without a window manager its X focus then comes
// to the bar anyway). So the bar's window stays on deactivation, and when
// the application, still active, is left without a key window, the bar's
// window asks for the keyboard's focus: through the window manager
// (_NET_ACTIVE_WINDOW, handled after its own moves of the focus for the
// window that went), or by making it the key window.

id BarWindow() {
    const auto& bar = InstalledBar();
    if (!bar || bar->SubmenuHandle() == nullptr) return nullptr;
    return objc::Send<id>(bar->SubmenuHandle(), "window");
}

bool keyCheckPending = false;

void GiveTheBarTheKeyboard() {
    keyCheckPending = false;
    objc::AutoreleasePool pool;
    id app = appkit::SharedApplication();
    id window = BarWindow();
    if (window == nullptr || objc::Send<BOOL>(window, "isVisible") == NO) return;
    if (objc::Send<BOOL>(app, "isActive") == NO || objc::Send<id>(app, "keyWindow") != nullptr ||
        objc::Send<id>(app, "modalWindow") != nullptr) {
        return;
    }
    namespace wmhints = platform::gnustep::gui::wmhints;
    const unsigned long xWindow = appkit::XWindowOf(window);
    if (xWindow == 0 || wmhints::FocusedWindow() == xWindow) return;
    // Never from another program: GNUstep hears of the focus leaving it
    // only with its next X events, which may be waiting still.
    std::vector<unsigned long> own;
    id windows = objc::Send<id>(app, "windows");
    const auto count = objc::Send<objc::NSUInteger>(windows, "count");
    for (objc::NSUInteger i = 0; i < count; ++i) {
        own.push_back(appkit::XWindowOf(objc::Send<id(objc::NSUInteger)>(windows, "objectAtIndex:", i)));
    }
    if (wmhints::KeyboardWithAnotherProgram(own)) return;
    if (wmhints::WindowManagerRuns()) {
        wmhints::RequestActivation(xWindow);
    } else {
        objc::Send<void>(window, "makeKeyWindow");
    }
}

// -[windowDidResignKey:] of the watcher: GNUstep chooses the next key
// window after this, so the look comes at the next pass of the loop.
void KeyWindowResigned(id, SEL, id) {
    if (keyCheckPending || !InstalledBar()) return;
    keyCheckPending = true;
    MainThread::Post(&GiveTheBarTheKeyboard);
}

void KeepTheBarReachable(id menu) {
    static const Immortal<objc::StrongId> watcher([] {
        objc::AutoreleasePool pool;
        objc::ClassBuilder builder(objc::CachedClass<"NSObject">(), "HBFMenuBarKeyWatcher");
        builder.AddMethod<&KeyWindowResigned>(objc::Sel<"hostbindKeyWindowResigned:">());
        Class cls = builder.Register();
        auto made = objc::StrongId::Adopt(objc::Send<id>(objc::Send<id>(cls, "alloc"), "init"));
        id center = objc::Send<id>(objc::CachedClass<"NSNotificationCenter">(), "defaultCenter");
        objc::Send<void(id, SEL, id, id)>(center, "addObserver:selector:name:object:", made.Get(),
                                          objc::Sel<"hostbindKeyWindowResigned:">(),
                                          appkit::Constant("NSWindowDidResignKeyNotification"), nullptr);
        return made;
    }());
    (void)watcher;
    id window = objc::Send<id>(menu, "window");
    if (window != nullptr) objc::Send<void(BOOL)>(window, "setHidesOnDeactivate:", NO);
}

}  // namespace

void AddMenuHandler(const String& itemName, std::function<bool()> handler) {
    auto& h = MenuHandlers();
    std::lock_guard lock(h.mutex);
    if (handler) {
        h.byName.insert_or_assign(HandlerKey(itemName), std::move(handler));
    } else {
        h.byName.erase(HandlerKey(itemName));
    }
}

bool HasMenuHandler(const String& itemName) {
    return static_cast<bool>(HandlerFor(itemName));
}

void RemoveAllMenuHandlers() {
    auto& h = MenuHandlers();
    std::lock_guard lock(h.mutex);
    h.byName.clear();
}

void UseApplicationMenuBarStyle() {
    appkit::RequireMainThread("Menus");
    objc::AutoreleasePool pool;
    static bool done = false;
    if (done) return;
    const auto key = appkit::ToNSString(std::string_view("NSMenuInterfaceStyle"));
    const auto value = appkit::ToNSString(std::string_view("NSMacintoshInterfaceStyle"));
    id defaults = objc::Send<id(id, id)>(objc::CachedClass<"NSDictionary">(), "dictionaryWithObject:forKey:",
                                         value.Get(), key.Get());
    id standard = objc::Send<id>(objc::CachedClass<"NSUserDefaults">(), "standardUserDefaults");
    objc::Send<void(id)>(standard, "registerDefaults:", defaults);
    // AppKit reads the style once and keeps it (the shared application has
    // asked already): the change notice makes it read the style again.
    id center = objc::Send<id>(objc::CachedClass<"NSNotificationCenter">(), "defaultCenter");
    objc::Send<void(id, id)>(center, "postNotificationName:object:", appkit::Constant("NSUserDefaultsDidChangeNotification"),
                             standard);
    done = true;
}

// --- MenuItem ---

MenuItem::MenuItem() : MenuItem(String()) {}

MenuItem::MenuItem(const String& text) : text_(text) {
    appkit::RequireMainThread("Menus");
    appkit::EnsureSharedApplication();
    UseApplicationMenuBarStyle();
    serial_ = ++lastSerial;
    item_ = NewPlatformItem(IsSeparator(), text_, serial_);
}

// A platform item that outlives us (in a menu that lives on, such as the
// installed main menu) no longer reaches us: its tag is found in the table
// no more, so choosing it does nothing and it shows disabled. Nothing is
// sent to it: a change to an item has its menu lay itself out again, and
// menus may be destroyed in any order, after the event loop or while the
// program ends (an application object kept in a static), when its menu
// and AppKit's font tables are gone already.
MenuItem::~MenuItem() {
    Items().erase(serial_);
}

void MenuItem::SetText(const String& text) {
    appkit::RequireMainThread("Menus");
    const bool wasSeparator = IsSeparator();
    text_ = text;
    if (wasSeparator != IsSeparator()) {
        // A separator is an item of its own kind on the platform: replace it
        // in place.
        objc::AutoreleasePool pool;
        RemoveFromItsMenu(item_.Get());
        if (submenu_) objc::Send<void(id)>(item_.Get(), "setSubmenu:", nullptr);
        objc::StrongId replacement = NewPlatformItem(IsSeparator(), text_, serial_);
        if (submenu_ && !IsSeparator()) objc::Send<void(id)>(replacement.Get(), "setSubmenu:", submenu_.Get());
        item_ = std::move(replacement);
        if (!shortcut_.IsEmpty() && !IsSeparator()) SetKeyboardShortcut(shortcut_);
        if (checked_ && !IsSeparator()) SetChecked(true);
        if (auto parent = Parent()) parent->RebuildPlatformMenu();
        return;
    }
    UpdateTitle();
}

void MenuItem::UpdateTitle() {
    if (IsSeparator()) return;
    objc::AutoreleasePool pool;
    const auto title = appkit::ToNSString(text_);
    objc::Send<void(id)>(item_.Get(), "setTitle:", title.Get());
    if (submenu_) objc::Send<void(id)>(submenu_.Get(), "setTitle:", title.Get());
}

void MenuItem::SetKeyboardShortcut(const String& shortcut) {
    appkit::RequireMainThread("Menus");
    const Shortcut parsed = ParseShortcut(shortcut);
    shortcut_ = shortcut;
    if (IsSeparator()) return;
    objc::AutoreleasePool pool;
    const auto key = appkit::ToNSString(std::string_view(parsed.key));
    objc::Send<void(id)>(item_.Get(), "setKeyEquivalent:", key.Get());
    objc::Send<void(objc::NSUInteger)>(item_.Get(), "setKeyEquivalentModifierMask:", parsed.modifiers);
}

void MenuItem::SetEnabled(bool on) {
    appkit::RequireMainThread("Menus");
    enabled_ = on;
    // Menus revalidate their items (ShouldBeEnabled) each time they update;
    // an item that is not auto-enabled shows its state at once.
    if (!autoEnable_) objc::Send<void(BOOL)>(item_.Get(), "setEnabled:", on ? YES : NO);
}

void MenuItem::SetChecked(bool on) {
    appkit::RequireMainThread("Menus");
    checked_ = on;
    if (!IsSeparator()) objc::Send<void(objc::NSInteger)>(item_.Get(), "setState:", on ? 1 : 0);
}

void MenuItem::SetVisible(bool on) {
    appkit::RequireMainThread("Menus");
    if (visible_ == on) return;
    visible_ = on;
    objc::AutoreleasePool pool;
    if (!on) RemoveFromItsMenu(item_.Get());
    if (auto parent = Parent()) parent->RebuildPlatformMenu();
}

id MenuItem::ChildMenu() {
    if (!submenu_) {
        submenu_ = NewPlatformMenu(text_);
        if (!IsSeparator()) objc::Send<void(id)>(item_.Get(), "setSubmenu:", submenu_.Get());
    }
    return submenu_.Get();
}

bool MenuItem::IsApplicationMenuKind() const noexcept {
    return dynamic_cast<const AppleMenuItem*>(this) != nullptr || dynamic_cast<const PrefsMenuItem*>(this) != nullptr ||
           dynamic_cast<const QuitMenuItem*>(this) != nullptr;
}

void MenuItem::RebuildPlatformMenu() {
    if (!submenu_ && children_.empty()) return;
    objc::AutoreleasePool pool;
    id menu = ChildMenu();
    const bool appMenu = ApplicationMenu() != nullptr;
    // The children shown, with no separator line first, last, or next to
    // another. Read from the children, not the platform: this runs at each
    // change, so its cost is paid once per item of a menu being filled.
    std::vector<id> shown;
    const MenuItem* last = nullptr;
    for (const auto& child : children_) {
        if (!child->visible_ || (appMenu && (child->IsApplicationMenuKind() || child->EmptiedByApplicationMenu()))) {
            continue;
        }
        if (child->IsSeparator() && (last == nullptr || last->IsSeparator())) continue;
        shown.push_back(child->item_.Get());
        last = child.Get();
    }
    if (last != nullptr && last->IsSeparator()) shown.pop_back();
    // Filling a menu item by item adds one platform item per change; any
    // other change takes our items out and puts them back in order.
    if (!AppendMissingTail(menu, shown)) {
        RemoveOurItems(menu);
        AddItems(menu, shown);
    }
    if (appMenu) RebuildApplicationMenu();
    // Whether this menu shows in its parent changes with its children.
    const bool leftOut = appMenu && EmptiedByApplicationMenu();
    if (leftOut != leftOut_) {
        leftOut_ = leftOut;
        if (auto parent = Parent()) parent->RebuildPlatformMenu();
    }
}

bool MenuItem::EmptiedByApplicationMenu() const noexcept {
    bool moved = false;
    for (const auto& child : children_) {
        if (!child->visible_ || child->IsSeparator()) continue;
        if (!child->IsApplicationMenuKind() && !child->EmptiedByApplicationMenu()) return false;
        moved = true;
    }
    return moved;
}

void MenuItem::Attach(int64_t index, const Ref<MenuItem>& item) {
    appkit::RequireMainThread("Menus");
    if (!item) throw NilObjectException("A menu item is Nil");
    if (item->Parent()) throw InvalidArgumentException("The menu item \"" + item->Text().ToUTF8() + "\" is in a menu already");
    if (dynamic_cast<MenuBar*>(item.Get()) != nullptr) throw InvalidArgumentException("A menu bar cannot be a menu item");
    for (auto p = Ref<MenuItem>(SelfAs<MenuItem>()); p; p = p->Parent()) {
        if (p.Get() == item.Get()) throw InvalidArgumentException("A menu item cannot hold itself");
    }
    if (index < 0 || index > Count()) {
        throw OutOfBoundsException("Menu position " + std::to_string(index) + " is outside 0 to " +
                                   std::to_string(Count()));
    }
    objc::AutoreleasePool pool;
    children_.insert(children_.begin() + index, item);
    item->parent_ = WeakRef<MenuItem>(Ref<MenuItem>(SelfAs<MenuItem>()));
    Items().insert_or_assign(item->serial_, WeakRef<MenuItem>(item));
    try {
        RebuildPlatformMenu();
    } catch (...) {
        children_.erase(children_.begin() + index);
        item->parent_ = WeakRef<MenuItem>();
        RebuildPlatformMenu();
        throw;
    }
}

void MenuItem::Append(const Ref<MenuItem>& item) {
    Attach(Count(), item);
}

void MenuItem::Insert(int64_t index, const Ref<MenuItem>& item) {
    Attach(index, item);
}

void MenuItem::Remove(int64_t index) {
    appkit::RequireMainThread("Menus");
    const Ref<MenuItem> child = Item(index);
    children_.erase(children_.begin() + index);
    child->parent_ = WeakRef<MenuItem>();
    objc::AutoreleasePool pool;
    RemoveFromItsMenu(child->item_.Get());
    RebuildPlatformMenu();
}

Ref<MenuItem> MenuItem::Item(int64_t index) const {
    if (index < 0 || index >= Count()) {
        throw OutOfBoundsException("Menu item " + std::to_string(index) + " is outside 0 to " +
                                   std::to_string(Count() - 1));
    }
    return children_[static_cast<size_t>(index)];
}

Ref<MenuItem> MenuItem::Child(const String& name) const {
    for (const auto& child : children_) {
        if (child->name_ == name) return child;
    }
    return nullptr;
}

Ref<MenuItem> MenuItem::FindItem(const String& name) const {
    for (const auto& child : children_) {
        if (child->name_ == name) return child;
        if (auto found = child->FindItem(name)) return found;
    }
    return nullptr;
}

bool MenuItem::Event_Action() {
    return actionHandler_(*this);
}

bool MenuItem::Choose() {
    appkit::RequireMainThread("Menus");
    // The item must survive what its handlers do (they may rebuild the menus).
    const auto keep = shared_from_this();
    if (Event_Action()) return true;
    if (const auto handler = HandlerFor(name_); handler && handler()) return true;
    if (const char* command = EditSelector(name_)) {
        objc::AutoreleasePool pool;
        const SEL selector = objc::Selector(command);
        if (id responder = ResponderFor(selector)) {
            objc::Send<void(id)>(responder, selector, item_.Get());
            return true;
        }
    }
    return KindAction();
}

bool MenuItem::ShouldBeEnabled() const {
    if (!children_.empty()) return true;
    if (IsSeparator()) return false;
    if (!autoEnable_) return enabled_;
    if (const char* command = EditSelector(name_); command != nullptr && !HandlerFor(name_)) {
        objc::AutoreleasePool pool;
        return ResponderFor(objc::Selector(command)) != nullptr;
    }
    return true;
}

bool AppleMenuItem::KindAction() {
    objc::Send<void(id)>(appkit::SharedApplication(), "orderFrontStandardAboutPanel:", nullptr);
    return true;
}

bool QuitMenuItem::KindAction() {
    auto application = Application::Current();
    if (!application) return false;
    application->Quit();
    return true;
}

// --- MenuBar ---

MenuBar::MenuBar() = default;

MenuBar::~MenuBar() = default;

id MenuBar::ChildMenu() {
    if (!submenu_) submenu_ = NewPlatformMenu(Text());
    return submenu_.Get();
}

void MenuBar::Install() {
    appkit::RequireMainThread("Menus");
    objc::AutoreleasePool pool;
    // A main menu that AppKit let go of leaves unowned references behind
    // (its menus' windows, the application menu): the menus that were main
    // menus are kept for the rest of the run.
    static Immortal<std::vector<objc::StrongId>> formerMainMenus;
    id former = objc::Send<id>(appkit::SharedApplication(), "mainMenu");
    if (former != nullptr && former != ChildMenu()) formerMainMenus->push_back(objc::StrongId::Retain(former));
    objc::Send<void(id)>(appkit::SharedApplication(), "setMainMenu:", ChildMenu());
    // The bar replaced goes once nothing else holds it; its platform menus
    // stay with the former main menus.
    InstalledBar() = Ref<MenuBar>(SelfAs<MenuBar>());
    KeepTheBarReachable(ChildMenu());
    // GNUstep may have made its application menu, or moved items into it.
    RebuildAll(*this);
}

void MenuBar::RebuildAll(MenuItem& item) {
    item.RebuildPlatformMenu();
    for (const auto& child : item.children_) RebuildAll(*child);
}

Ref<MenuBar> MenuBar::Current() {
    return InstalledBar();
}

}  // namespace framework
