// hostbind-clipboard: GNUstep's pasteboards and the X selections of one
// display, both ways. The general pasteboard is CLIPBOARD, the "Selection"
// pasteboard PRIMARY.
//
// The bridge is always one of two owners. While a GNUstep program's content
// is on the board, the bridge owns the X selection and answers X readers
// from the board as it is when they ask. When an X client takes the
// selection, the bridge declares the client's types on the board with
// itself as owner and converts each when a GNUstep reader asks for it; a
// GNUstep writer then takes the board, which tells the bridge, and the
// bridge takes the X selection back. It holds the manager selection
// _HOSTBIND_CLIPBOARD_S<screen>, so one runs per display.
//
// Written by hand over Xlib: no maintained library speaks ICCCM's selection
// protocol (INCR, MULTIPLE) as a requestor and an owner at once.
#include <dlfcn.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glib.h>

#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

// After every other header: Xlib's macros would rewrite their names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include "framework/gui/XSelection.h"

namespace {

using platform::objc::CachedClass;
using platform::objc::NSInteger;
using platform::objc::NSUInteger;
using platform::objc::Sel;
using platform::objc::Send;
using platform::objc::StrongId;

constexpr auto kClipOwnerTimeout = std::chrono::milliseconds(2000);
constexpr double kClipServerTimeout = 120;  // seconds
// A reader that takes no part of a large answer for this long is dropped.
constexpr auto kClipStalledReader = std::chrono::seconds(30);
constexpr NSUInteger kClipLatin1 = 5;

volatile sig_atomic_t gClipStop = 0;

// --- GNUstep's side ---

id ClipText(const char* text) {
    return Send<id(const char*)>(CachedClass<"NSString">(), "stringWithUTF8String:", text);
}

id ClipExported(const char* symbol);

// GNUstep's type names, as its AppKit exports them.
struct ClipTypes {
    id string, html, png, tiff, pdf, rtf, filenames, url, tabular;
};
const ClipTypes& ClipBoardTypes() {
    static const ClipTypes types{ClipExported("NSStringPboardType"),  ClipExported("NSHTMLPboardType"),
                                 ClipExported("NSPasteboardTypePNG"), ClipExported("NSTIFFPboardType"),
                                 ClipExported("NSPDFPboardType"),     ClipExported("NSRTFPboardType"),
                                 ClipExported("NSFilenamesPboardType"), ClipExported("NSURLPboardType"),
                                 ClipExported("NSTabularTextPboardType")};
    return types;
}

bool ClipSame(id a, id b) { return a != nullptr && b != nullptr && Send<BOOL(id)>(a, "isEqualToString:", b) != NO; }

// The bytes as data, not copied: only while they last (GNUstep's board
// sends them to its server before it returns).
id ClipData(const std::string& bytes) {
    return Send<id(void*, NSUInteger, BOOL)>(CachedClass<"NSData">(), "dataWithBytesNoCopy:length:freeWhenDone:",
                                             const_cast<char*>(bytes.data()), bytes.size(), NO);
}

// --- URIs (text/uri-list) ---

// A file URI for a path, escaped as RFC 3986 asks (GLib's).
std::optional<std::string> ClipFileURI(const std::string& path) {
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr) return std::nullopt;
    std::string text(uri);
    g_free(uri);
    return text;
}
// The URIs of a uri-list: one a line, CR LF or LF, "#" lines are comments.
std::vector<std::string> ClipUriLines(const std::string& list) {
    std::vector<std::string> uris;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos) end = list.size();
        std::string line = list.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] != '#') uris.push_back(line);
        start = end + 1;
    }
    return uris;
}
// The path of a local file URI; nothing for any other URI (GLib's).
std::optional<std::string> ClipFilePath(const std::string& uri) {
    gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
    if (path == nullptr) return std::nullopt;
    std::string text(path);
    g_free(path);
    return text;
}

// --- the links: one pasteboard and one X selection ---

// An answer to X: the board's data object itself (sent from its bytes, not
// copied: large content is tens of MB) or bytes made here. Shared by every
// transfer that sends it: one copy of the board's content however many
// requests and pairs ask for it at once.
struct ClipAnswer {
    Atom type = 0;
    StrongId data;
    std::string made;
    const char* Bytes() const {
        return data ? static_cast<const char*>(Send<const void*>(data.Get(), "bytes")) : made.data();
    }
    size_t Size() const { return data ? Send<NSUInteger>(data.Get(), "length") : made.size(); }
};
using ClipShared = std::shared_ptr<const ClipAnswer>;

// The answers of one request (MULTIPLE asks for many targets, and may ask
// for one many times): each target is read from the board once, a refusal
// too. Its `held` counts the bytes it has given its requestor so far.
struct ClipRequestReads {
    std::map<Atom, ClipShared> answers;
    size_t held = 0;
};

struct ClipTransfer {  // a large answer sent in parts
    ::Window requestor = 0;
    Atom property = 0;
    ClipShared answer;
    size_t size = 0;
    size_t sent = 0;
    bool finished = false;  // the empty part that ends it is sent
    std::chrono::steady_clock::time_point touched;
};

struct ClipLink {
    const char* boardName;  // nullptr: the general board
    Atom selection = 0;
    StrongId board;
    StrongId owner;         // the board's owner object while X content is on it
    bool ownsX = false;     // the bridge owns the X selection
    Time ownedSince = 0;
    NSInteger declaredCount = -1;  // the change count of the bridge's own declaration
    bool declaring = false;
    std::vector<Atom> offered;  // the X owner's targets, as its TARGETS listed them
    // The X owner let a conversion lapse: GNUstep's readers get nothing at
    // once rather than another wait, until the selection changes hands.
    bool unresponsive = false;
};

class ClipBridge {
public:
    // Whether a bridge serves the display.
    static bool Serving();
    bool Open();
    int Run();
    void Close();

    // GNUstep's calls to the board's owner.
    void ProvideData(id owner, id type);
    void ChangedOwner(id owner);

private:
    Atom Intern(const char* name) const { return XInternAtom(display_, name, False); }
    ClipLink* LinkOfOwner(id owner);
    ClipLink* LinkOfSelection(Atom selection);

    Time ServerTime();
    void TakeSelection(ClipLink& link);
    void ImportSelection(ClipLink& link);
    void Dispatch(XEvent& event);
    void Answer(const XSelectionRequestEvent& request);
    bool ConvertForX(ClipLink& link, ::Window requestor, Atom target, Atom property, ClipRequestReads& reads);
    std::optional<ClipAnswer> BoardAs(ClipLink& link, Atom target);
    ClipShared Read(ClipLink& link, Atom target, ::Window requestor, ClipRequestReads& reads);
    size_t Holds(::Window requestor) const;
    std::vector<Atom> TargetsOf(ClipLink& link);
    void SendPart(ClipTransfer& transfer);
    bool Watch(::Window requestor);
    bool Vanished(::Window requestor);
    template <class Ends>
    void EndTransfers(Ends&& ends);
    void DropStalled();

    Display* display_ = nullptr;
    ::Window window_ = 0;
    int fixesEvent_ = 0;
    std::array<ClipLink, 2> links_{};
    std::deque<ClipTransfer> transfers_;
    std::deque<XEvent> later_;  // events that came while a conversion waited
    // The answers that transfers still send, by selection and target, with
    // the board's change count they were read at: a request for the same
    // content meanwhile shares them.
    struct Kept {
        Atom selection = 0, target = 0;
        NSInteger changeCount = -1;
        std::weak_ptr<const ClipAnswer> answer;
    };
    std::vector<Kept> kept_;
    ::Window answering_ = 0;      // the requestor answered now
    bool requestorGone_ = false;  // it went meanwhile
};

ClipBridge gClipBridge;

// --- the owner class ---

void ClipProvide(id self, SEL, id, id type) { gClipBridge.ProvideData(self, type); }
void ClipChangedOwner(id self, SEL, id) { gClipBridge.ChangedOwner(self); }
void ClipReceivedEvent(id, SEL, void*, int, void*, id) {}

Class ClipOwnerClass() {
    static const Class cls = [] {
        platform::objc::ClassBuilder builder(CachedClass<"NSObject">(), "HostbindClipboardOwner");
        builder.AddMethod<&ClipProvide>(platform::objc::Selector("pasteboard:provideDataForType:"));
        builder.AddMethod<&ClipChangedOwner>(platform::objc::Selector("pasteboardChangedOwner:"));
        builder.AddMethod<&ClipReceivedEvent>(platform::objc::Selector("receivedEvent:type:extra:forMode:"));
        return builder.Register();
    }();
    return cls;
}

// A vanished requestor ends nothing; the serial of one request may be
// watched, to tell whether it failed.
unsigned long gClipWatchedSerial = 0;
bool gClipWatchedFailed = false;
int ClipIgnoreError(Display*, XErrorEvent* error) {
    if (error != nullptr && error->serial == gClipWatchedSerial) gClipWatchedFailed = true;
    return 0;
}
int ClipLostServer(Display*) {
    std::_Exit(0);
}

// --- X's side ---

Time ClipBridge::ServerTime() {
    // A zero-length append tells the time in its PropertyNotify.
    const Atom property = Intern("_HOSTBIND_CLIPBOARD_TIME");
    XChangeProperty(display_, window_, property, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XFlush(display_);
    const auto deadline = std::chrono::steady_clock::now() + kClipOwnerTimeout;
    XEvent event;
    while (framework::xselection::WaitForEvent(display_, deadline)) {
        XNextEvent(display_, &event);
        if (event.type == PropertyNotify && event.xproperty.window == window_ && event.xproperty.atom == property) {
            return event.xproperty.time;
        }
        later_.push_back(event);
    }
    return CurrentTime;
}

ClipLink* ClipBridge::LinkOfOwner(id owner) {
    for (auto& link : links_) {
        if (link.owner.Get() == owner) return &link;
    }
    return nullptr;
}
ClipLink* ClipBridge::LinkOfSelection(Atom selection) {
    for (auto& link : links_) {
        if (link.selection == selection) return &link;
    }
    return nullptr;
}

void ClipBridge::TakeSelection(ClipLink& link) {
    link.ownedSince = ServerTime();
    XSetSelectionOwner(display_, link.selection, window_, link.ownedSince);
    link.ownsX = XGetSelectionOwner(display_, link.selection) == window_;
    link.owner = StrongId();
}

// The X owner's types declared on the board, the bridge their owner.
void ClipBridge::ImportSelection(ClipLink& link) {
    link.ownsX = false;
    const ClipTypes& types = ClipBoardTypes();
    std::vector<id> declared;
    const auto add = [&](id type) {
        if (type != nullptr && std::find(declared.begin(), declared.end(), type) == declared.end()) {
            declared.push_back(type);
        }
    };
    link.offered.clear();
    const auto answer = framework::xselection::Convert(
        display_, window_, link.selection, Intern("TARGETS"), Intern("_HOSTBIND_CLIPBOARD_DATA"), CurrentTime,
        kClipOwnerTimeout, [this](XEvent& e) { later_.push_back(e); }, &link.unresponsive);
    if (answer && answer->format == 32) {
        const auto* atoms = reinterpret_cast<const unsigned long*>(answer->bytes.data());
        for (size_t i = 0; i < answer->bytes.size() / sizeof(unsigned long); ++i) {
            link.offered.push_back(atoms[i]);
            char* name = XGetAtomName(display_, atoms[i]);
            if (name == nullptr) continue;
            const std::string target(name);
            XFree(name);
            if (target == "UTF8_STRING" || target == "STRING" || target == "TEXT" ||
                target == "text/plain;charset=utf-8") {
                add(types.string);
            } else if (target == "text/html") {
                add(types.html);
            } else if (target == "image/png") {
                add(types.png);
            } else if (target == "image/tiff") {
                add(types.tiff);
            } else if (target == "application/pdf") {
                add(types.pdf);
            } else if (target == "text/rtf" || target == "application/rtf") {
                add(types.rtf);
            } else if (target == "text/uri-list") {
                add(types.filenames);
                add(types.url);
            } else if (target == "text/tab-separated-values") {
                add(types.tabular);
            }
        }
    }
    const id array = Send<id>(CachedClass<"NSMutableArray">(), "array");
    for (const id type : declared) Send<void(id)>(array, "addObject:", type);
    link.owner = StrongId::Adopt(Send<id>(Send<id>(ClipOwnerClass(), "alloc"), "init"));
    link.declaring = true;
    try {
        link.declaredCount = Send<NSInteger(id, id)>(link.board.Get(), "declareTypes:owner:", array, link.owner.Get());
    } catch (...) {
        std::fputs("hostbind-clipboard: the pasteboard server refused the X content\n", stderr);
    }
    link.declaring = false;
}

// What the board holds, as the X target asks; nothing when it cannot.
std::optional<ClipAnswer> ClipBridge::BoardAs(ClipLink& link, Atom target) {
    const ClipTypes& types = ClipBoardTypes();
    const id board = link.board.Get();
    // The known targets' atoms, from Xlib's cache: a requestor that lists
    // thousands of others costs no round trip for each.
    std::string wanted;
    for (const char* known : {"UTF8_STRING", "TEXT", "text/plain;charset=utf-8", "STRING", "text/html", "image/png",
                              "image/tiff", "application/pdf", "text/rtf", "application/rtf",
                              "text/tab-separated-values", "text/uri-list"}) {
        if (Intern(known) == target) wanted = known;
    }
    if (wanted.empty()) return std::nullopt;
    const auto of = [](Atom type, id bytes) -> std::optional<ClipAnswer> {
        if (bytes == nullptr) return std::nullopt;
        return ClipAnswer{type, StrongId::Retain(bytes), {}};
    };
    const auto data = [&](id type) {
        return of(target, type == nullptr ? nullptr : Send<id(id)>(board, "dataForType:", type));
    };
    if (wanted == "UTF8_STRING" || wanted == "TEXT" || wanted == "text/plain;charset=utf-8" || wanted == "STRING") {
        const id text = Send<id(id)>(board, "stringForType:", types.string);
        if (text == nullptr) return std::nullopt;
        if (wanted == "STRING") {
            const id latin1 = Send<id(NSUInteger, BOOL)>(text, "dataUsingEncoding:allowLossyConversion:", kClipLatin1, YES);
            return of(XA_STRING, latin1);
        }
        const Atom type = wanted == "TEXT" ? Intern("UTF8_STRING") : target;
        // Not GNUstep's dataUsingEncoding:, whose buffer grows past the
        // text's length a few kilobytes at a time: each step copies the
        // whole answer wherever realloc moves it (AddressSanitizer's always
        // does), minutes for a few megabytes of text beyond ASCII.
        return ClipAnswer{type, {}, platform::objc::StringToUTF8(text)};
    }
    if (wanted == "text/html") return data(types.html);
    if (wanted == "image/png") return data(types.png);
    if (wanted == "image/tiff") return data(types.tiff);
    if (wanted == "application/pdf") return data(types.pdf);
    if (wanted == "text/rtf" || wanted == "application/rtf") return data(types.rtf);
    if (wanted == "text/tab-separated-values") return data(types.tabular);
    if (wanted == "text/uri-list") {
        std::string list;
        const id names = Send<id(id)>(board, "propertyListForType:", types.filenames);
        if (names != nullptr && Send<BOOL(Class)>(names, "isKindOfClass:", CachedClass<"NSArray">()) != NO) {
            const auto count = Send<NSUInteger>(names, "count");
            for (NSUInteger i = 0; i < count; ++i) {
                const std::string path = platform::objc::StringToUTF8(Send<id(NSUInteger)>(names, "objectAtIndex:", i));
                if (const auto uri = ClipFileURI(path)) list += *uri + "\r\n";
            }
        } else if (const id url = Send<id(id)>(board, "stringForType:", types.url)) {
            list = platform::objc::StringToUTF8(url) + "\r\n";
        } else {
            return std::nullopt;
        }
        return ClipAnswer{target, StrongId(), list};
    }
    return std::nullopt;
}

std::vector<Atom> ClipBridge::TargetsOf(ClipLink& link) {
    std::vector<Atom> targets{Intern("TARGETS"), Intern("TIMESTAMP"), Intern("MULTIPLE")};
    const ClipTypes& types = ClipBoardTypes();
    const id held = Send<id>(link.board.Get(), "types");
    const auto has = [&](id type) {
        return held != nullptr && type != nullptr && Send<BOOL(id)>(held, "containsObject:", type) != NO;
    };
    const auto add = [&](std::initializer_list<const char*> names) {
        for (const char* n : names) targets.push_back(Intern(n));
    };
    if (has(types.string)) add({"UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT"});
    if (has(types.html)) add({"text/html"});
    if (has(types.png)) add({"image/png"});
    if (has(types.tiff)) add({"image/tiff"});
    if (has(types.pdf)) add({"application/pdf"});
    if (has(types.rtf)) add({"text/rtf", "application/rtf"});
    if (has(types.filenames) || has(types.url)) add({"text/uri-list"});
    if (has(types.tabular)) add({"text/tab-separated-values"});
    return targets;
}

// Requestors that read a property in one bounded call and take what it
// gives as the whole answer (xsel asks for 1,000,000 items, 4,000,000 bytes):
// answers above this go in parts, which every requestor reads to the end.
constexpr size_t kClipLargestPart = size_t{1} << 20;

// The largest part of an answer: what one request may carry, less room for
// the request itself, and no more than any requestor reads at once.
size_t ClipChunk(Display* display) {
    long units = XExtendedMaxRequestSize(display);
    if (units == 0) units = XMaxRequestSize(display);
    return std::min(static_cast<size_t>(std::max<long>(units, 4096)) * 4 - 1024, kClipLargestPart);
}

// The most one requestor may hold at once, in answers given and parts still
// to take (a MULTIPLE request of hundreds of pairs of a large board would
// otherwise hold hundreds of transfers); a pair beyond it is refused, as
// ICCCM allows. One answer, however large, always goes.
constexpr size_t kClipRequestorHolds = size_t{64} << 20;

size_t ClipBridge::Holds(::Window requestor) const {
    size_t held = 0;
    for (const ClipTransfer& transfer : transfers_) {
        if (transfer.requestor == requestor) held += transfer.size - transfer.sent;
    }
    return held;
}

// The board as the target asks, read once for a request, and shared with
// the transfers of other requests that still send the same content.
ClipShared ClipBridge::Read(ClipLink& link, Atom target, ::Window requestor, ClipRequestReads& reads) {
    if (const auto found = reads.answers.find(target); found != reads.answers.end()) return found->second;
    ClipShared& answer = reads.answers[target];
    NSInteger changeCount = -1;
    try {
        changeCount = Send<NSInteger>(link.board.Get(), "changeCount");
        kept_.erase(std::remove_if(kept_.begin(), kept_.end(), [](const Kept& k) { return k.answer.expired(); }),
                    kept_.end());
        for (const Kept& k : kept_) {
            if (k.selection == link.selection && k.target == target && k.changeCount == changeCount) {
                answer = k.answer.lock();
                return answer;
            }
        }
        if (auto read = BoardAs(link, target)) answer = std::make_shared<const ClipAnswer>(std::move(*read));
    } catch (const std::exception& e) {
        // The pasteboard server failed: a refusal.
        std::fprintf(stderr, "hostbind-clipboard: %s\n", e.what());
        return nullptr;
    } catch (...) {
        return nullptr;
    }
    // Reading the board takes long for large content: a requestor gone
    // meanwhile gets nothing (its window's number may be another's now).
    if (answer && Vanished(requestor)) {
        answer = nullptr;
        return nullptr;
    }
    if (answer) kept_.push_back(Kept{link.selection, target, changeCount, answer});
    return answer;
}

bool ClipBridge::ConvertForX(ClipLink& link, ::Window requestor, Atom target, Atom property, ClipRequestReads& reads) {
    // A requestor that asks again into the same property gave up the answer
    // still going there: its parts must not follow the new one.
    EndTransfers([&](const ClipTransfer& t) { return t.requestor == requestor && t.property == property; });
    if (target == Intern("TARGETS")) {
        const std::vector<Atom> targets = TargetsOf(link);
        std::vector<long> values(targets.begin(), targets.end());
        XChangeProperty(display_, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
        return true;
    }
    if (target == Intern("TIMESTAMP")) {
        const long time = static_cast<long>(link.ownedSince);
        XChangeProperty(display_, requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&time), 1);
        return true;
    }
    const ClipShared answer = Read(link, target, requestor, reads);
    if (!answer || requestorGone_) return false;
    const size_t size = answer->Size();
    const size_t held = reads.held + Holds(requestor);
    if (held > 0 && held + size > kClipRequestorHolds) return false;
    reads.held += size;
    if (size <= ClipChunk(display_)) {
        const char* bytes = answer->Bytes();
        XChangeProperty(display_, requestor, property, answer->type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes), static_cast<int>(size));
        return true;
    }
    // In parts: INCR with the size, then a part after each deletion (the
    // requestor's property changes are selected since Watch).
    const long announced = static_cast<long>(size);
    XChangeProperty(display_, requestor, property, Intern("INCR"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&announced), 1);
    transfers_.push_back(ClipTransfer{requestor, property, answer, size, 0, false, std::chrono::steady_clock::now()});
    // Counted there from now on.
    reads.held -= size;
    return true;
}

void ClipBridge::SendPart(ClipTransfer& transfer) {
    const size_t part = std::min(ClipChunk(display_), transfer.size - transfer.sent);
    XChangeProperty(display_, transfer.requestor, transfer.property, transfer.answer->type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(transfer.answer->Bytes() + transfer.sent),
                    static_cast<int>(part));
    transfer.sent += part;
    if (part == 0) transfer.finished = true;
    transfer.touched = std::chrono::steady_clock::now();
}

// Selects the requestor's property changes and its destruction, and tells
// whether its window still exists (a round trip).
bool ClipBridge::Watch(::Window requestor) {
    gClipWatchedFailed = false;
    gClipWatchedSerial = NextRequest(display_);
    XSelectInput(display_, requestor, PropertyChangeMask | StructureNotifyMask);
    XSync(display_, False);
    gClipWatchedSerial = 0;
    return !gClipWatchedFailed;
}

// Whether a watched requestor's window was destroyed: every event sent
// until now is read (a round trip). Its transfers end.
bool ClipBridge::Vanished(::Window requestor) {
    XSync(display_, False);
    bool gone = false;
    XEvent event;
    while (XCheckTypedWindowEvent(display_, requestor, DestroyNotify, &event)) gone = true;
    for (const XEvent& e : later_) gone = gone || (e.type == DestroyNotify && e.xdestroywindow.window == requestor);
    if (gone) {
        EndTransfers([&](const ClipTransfer& t) { return t.requestor == requestor; });
        requestorGone_ = true;
    }
    return gone;
}

// Ends the transfers that `ends` names and those finished; a requestor left
// without any is watched no more.
template <class Ends>
void ClipBridge::EndTransfers(Ends&& ends) {
    std::vector<::Window> left;
    for (auto it = transfers_.begin(); it != transfers_.end();) {
        if (it->finished || ends(*it)) {
            left.push_back(it->requestor);
            it = transfers_.erase(it);
        } else {
            ++it;
        }
    }
    for (const ::Window requestor : left) {
        if (requestor != answering_ && std::none_of(transfers_.begin(), transfers_.end(),
                         [&](const ClipTransfer& t) { return t.requestor == requestor; })) {
            XSelectInput(display_, requestor, NoEventMask);
        }
    }
}

void ClipBridge::Answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = display_;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = 0;
    ClipLink* link = LinkOfSelection(request.selection);
    const Atom property = request.property != 0 ? request.property : request.target;  // obsolete requestors
    const bool ours = link != nullptr && link->ownsX &&
                      (request.time == CurrentTime || link->ownedSince == CurrentTime || request.time >= link->ownedSince);
    // A requestor already gone gets no answer at all.
    if (ours && !Watch(request.requestor)) return;
    answering_ = request.requestor;
    requestorGone_ = false;
    ClipRequestReads reads;
    if (ours && request.target == Intern("MULTIPLE")) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (request.property != 0 &&
            XGetWindowProperty(display_, request.requestor, request.property, 0, 65536, False, AnyPropertyType, &type,
                               &format, &count, &after, &data) == Success &&
            data != nullptr && format == 32) {
            const std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
            auto* pairs = reinterpret_cast<unsigned long*>(data);
            for (unsigned long i = 0; i + 1 < count; i += 2) {
                if (requestorGone_ || !ConvertForX(*link, request.requestor, pairs[i], pairs[i + 1], reads)) {
                    pairs[i + 1] = 0;
                }
            }
            XChangeProperty(display_, request.requestor, request.property, type, 32, PropModeReplace, data,
                            static_cast<int>(count));
            reply.property = request.property;
        } else if (data != nullptr) {
            XFree(data);
        }
    } else if (ours && ConvertForX(*link, request.requestor, request.target, property, reads)) {
        reply.property = property;
    }
    answering_ = 0;
    if (requestorGone_) return;
    XEvent event{};
    event.xselection = reply;
    XSendEvent(display_, request.requestor, False, NoEventMask, &event);
    // Watched no more unless a transfer goes on there.
    if (ours && std::none_of(transfers_.begin(), transfers_.end(),
                             [&](const ClipTransfer& t) { return t.requestor == request.requestor; })) {
        XSelectInput(display_, request.requestor, NoEventMask);
    }
    XFlush(display_);
}

void ClipBridge::Dispatch(XEvent& event) {
    if (event.type == SelectionRequest) {
        Answer(event.xselectionrequest);
    } else if (event.type == SelectionClear) {
        if (ClipLink* link = LinkOfSelection(event.xselectionclear.selection)) link->ownsX = false;
    } else if (event.type == fixesEvent_ + XFixesSelectionNotify) {
        const auto& notify = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
        ClipLink* link = LinkOfSelection(notify.selection);
        // Only the owner that holds the selection now: each import may wait
        // for its owner, and a client that took the selection a thousand
        // times left a thousand notices, each of an owner gone since.
        if (link != nullptr && notify.owner != window_ && notify.owner != 0 &&
            XGetSelectionOwner(display_, notify.selection) == notify.owner) {
            ImportSelection(*link);
        }
    } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
        for (auto& transfer : transfers_) {
            if (transfer.requestor == event.xproperty.window && transfer.property == event.xproperty.atom &&
                !transfer.finished) {
                SendPart(transfer);
                break;
            }
        }
    } else if (event.type == DestroyNotify) {
        const ::Window gone = event.xdestroywindow.window;
        EndTransfers([&](const ClipTransfer& t) { return t.requestor == gone; });
    }
    EndTransfers([](const ClipTransfer&) { return false; });
}

void ClipBridge::DropStalled() {
    const auto now = std::chrono::steady_clock::now();
    EndTransfers([&](const ClipTransfer& t) { return now - t.touched > kClipStalledReader; });
}

// --- GNUstep's calls ---

void ClipBridge::ProvideData(id owner, id type) {
    ClipLink* link = LinkOfOwner(owner);
    if (link == nullptr || type == nullptr) return;
    const ClipTypes& types = ClipBoardTypes();
    // Only what the owner offered, and nothing more once it let one lapse:
    // each try may cost the whole wait.
    const auto convert = [&](const char* target) -> std::optional<framework::xselection::Answer> {
        const Atom atom = Intern(target);
        if (link->unresponsive || std::find(link->offered.begin(), link->offered.end(), atom) == link->offered.end()) {
            return std::nullopt;
        }
        return framework::xselection::Convert(display_, window_, link->selection, atom,
                                              Intern("_HOSTBIND_CLIPBOARD_DATA"), CurrentTime, kClipOwnerTimeout,
                                              [this](XEvent& e) { later_.push_back(e); }, &link->unresponsive);
    };
    const id board = link->board.Get();
    try {
        if (ClipSame(type, types.string)) {
            for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"}) {
                const auto answer = convert(target);
                if (!answer || answer->format != 8) continue;
                // UTF-8 keeps a leading U+FEFF (X's text has no byte-order
                // mark; GNUstep's reader takes one off).
                const id text = std::strcmp(target, "STRING") == 0
                                    ? Send<id(id, NSUInteger)>(Send<id>(CachedClass<"NSString">(), "alloc"),
                                                               "initWithData:encoding:", ClipData(answer->bytes),
                                                               kClipLatin1)
                                    : platform::objc::MakeString(answer->bytes).Detach();
                if (text == nullptr) continue;
                // A board's string travels as units that GNUstep's readers
                // take a leading U+FEFF off, as a byte-order mark.
                Send<BOOL(id, id)>(board, "setString:forType:",
                                   platform::objc::WithMarkForUnitReaders(Send<id>(text, "autorelease")).Get(), type);
                return;
            }
            return;
        }
        if (ClipSame(type, types.filenames) || ClipSame(type, types.url)) {
            const auto answer = convert("text/uri-list");
            if (!answer) return;
            const std::vector<std::string> uris = ClipUriLines(answer->bytes);
            if (ClipSame(type, types.url)) {
                if (!uris.empty()) Send<BOOL(id, id)>(board, "setString:forType:", ClipText(uris[0].c_str()), type);
                return;
            }
            const id paths = Send<id>(CachedClass<"NSMutableArray">(), "array");
            for (const std::string& uri : uris) {
                if (const auto path = ClipFilePath(uri)) {
                    const StrongId text = platform::objc::MakeString(*path);
                    if (text) Send<void(id)>(paths, "addObject:", text.Get());
                }
            }
            Send<BOOL(id, id)>(board, "setPropertyList:forType:", paths, type);
            return;
        }
        const std::pair<id, std::vector<const char*>> byData[] = {
            {types.html, {"text/html"}},          {types.png, {"image/png"}},
            {types.tiff, {"image/tiff"}},         {types.pdf, {"application/pdf"}},
            {types.rtf, {"text/rtf", "application/rtf"}}, {types.tabular, {"text/tab-separated-values"}},
        };
        for (const auto& [boardType, targets] : byData) {
            if (!ClipSame(type, boardType)) continue;
            for (const char* target : targets) {
                if (const auto answer = convert(target); answer && answer->format == 8) {
                    Send<BOOL(id, id)>(board, "setData:forType:", ClipData(answer->bytes), type);
                    return;
                }
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hostbind-clipboard: %s\n", e.what());
    } catch (...) {
    }
}

void ClipBridge::ChangedOwner(id owner) {
    ClipLink* link = LinkOfOwner(owner);
    if (link == nullptr || link->declaring) return;
    // GNUstep content now: the X readers get it from the board.
    TakeSelection(*link);
}

// --- running ---

bool ClipBridge::Serving() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const std::string manager = "_HOSTBIND_CLIPBOARD_S" + std::to_string(DefaultScreen(display));
    const bool serving = XGetSelectionOwner(display, XInternAtom(display, manager.c_str(), False)) != 0;
    XCloseDisplay(display);
    return serving;
}

bool ClipBridge::Open() {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) {
        std::fputs("hostbind-clipboard: no X display\n", stderr);
        return false;
    }
    XSetErrorHandler(&ClipIgnoreError);
    XSetIOErrorHandler(&ClipLostServer);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                            CWEventMask, &attributes);
    const std::string manager = "_HOSTBIND_CLIPBOARD_S" + std::to_string(DefaultScreen(display_));
    const Atom managerAtom = Intern(manager.c_str());
    XGrabServer(display_);
    const bool taken = XGetSelectionOwner(display_, managerAtom) != 0;
    if (!taken) XSetSelectionOwner(display_, managerAtom, window_, CurrentTime);
    XUngrabServer(display_);
    XFlush(display_);
    if (taken) return false;  // another bridge serves this display
    int error = 0;
    if (XFixesQueryExtension(display_, &fixesEvent_, &error) == 0) {
        std::fputs("hostbind-clipboard: the X server lacks XFIXES\n", stderr);
        return false;
    }
    links_[1].boardName = "Selection";
    links_[0].selection = Intern("CLIPBOARD");
    links_[1].selection = XA_PRIMARY;
    for (auto& link : links_) {
        XFixesSelectSelectionInput(display_, window_, link.selection, XFixesSetSelectionOwnerNotifyMask);
        const id board = link.boardName == nullptr
                             ? Send<id>(CachedClass<"NSPasteboard">(), "generalPasteboard")
                             : Send<id(id)>(CachedClass<"NSPasteboard">(), "pasteboardWithName:", ClipText(link.boardName));
        link.board = StrongId::Retain(board);
        // No X owner: the bridge takes the selection and answers X readers
        // from the board, whatever it holds (nothing yet, or what a GNUstep
        // program writes at this moment). Declaring on the board instead,
        // to be told of the next writer, took away a copy that a program
        // made between the bridge's look at the board and its declaration
        // (a program starts its display's bridge, then copies). An X owner's
        // content is brought onto the board.
        if (XGetSelectionOwner(display_, link.selection) == 0) {
            TakeSelection(link);
        } else {
            ImportSelection(link);
        }
    }
    // GNUstep's client gives up on the server after a few seconds, less
    // than large content takes to cross (30 MB, a loaded machine): the
    // bridge waits as long as a reader of X would.
    const id connections = Send<id>(CachedClass<"NSConnection">(), "allConnections");
    const auto count = Send<NSUInteger>(connections, "count");
    for (NSUInteger i = 0; i < count; ++i) {
        const id connection = Send<id(NSUInteger)>(connections, "objectAtIndex:", i);
        Send<void(double)>(connection, "setReplyTimeout:", kClipServerTimeout);
        Send<void(double)>(connection, "setRequestTimeout:", kClipServerTimeout);
    }
    return true;
}

int ClipBridge::Run() {
    const id loop = Send<id>(CachedClass<"NSRunLoop">(), "currentRunLoop");
    const id mode = ClipText("NSDefaultRunLoopMode");
    // The X connection wakes the run loop (the owner class's watcher method
    // does nothing: the loop below reads the events).
    const StrongId watcher = StrongId::Adopt(Send<id>(Send<id>(ClipOwnerClass(), "alloc"), "init"));
    constexpr int kReadable = 0;  // ET_RDESC
    Send<void(void*, int, id, id)>(loop, "addEvent:type:watcher:forMode:",
                                   reinterpret_cast<void*>(static_cast<intptr_t>(ConnectionNumber(display_))), kReadable,
                                   watcher.Get(), mode);
    while (gClipStop == 0) {
        platform::objc::AutoreleasePool pool;
        while (!later_.empty() || XPending(display_) > 0) {
            XEvent event;
            if (!later_.empty()) {
                event = later_.front();
                later_.pop_front();
            } else {
                XNextEvent(display_, &event);
            }
            try {
                Dispatch(event);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "hostbind-clipboard: %s\n", e.what());
            } catch (...) {
            }
        }
        DropStalled();
        const id until = Send<id(double)>(CachedClass<"NSDate">(), "dateWithTimeIntervalSinceNow:", 1.0);
        try {
            Send<BOOL(id, id)>(loop, "runMode:beforeDate:", mode, until);
        } catch (...) {
        }
    }
    return 0;
}

void ClipBridge::Close() {
    for (auto& link : links_) {
        link.owner = StrongId();
        link.board = StrongId();
    }
    if (display_ != nullptr) XCloseDisplay(display_);
    display_ = nullptr;
}

id ClipExported(const char* symbol) {
    auto* const slot = static_cast<id*>(::dlsym(RTLD_DEFAULT, symbol));
    return slot != nullptr ? *slot : nullptr;
}

void ClipStop(int) { gClipStop = 1; }

}  // namespace

// Without arguments: serves the display until it ends or is told to
// (SIGTERM), or leaves at once when another bridge serves it. With
// "--probe": answers 0 when a bridge serves the display, else 1.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--probe") == 0) return ClipBridge::Serving() ? 0 : 1;
    struct sigaction action {};
    action.sa_handler = &ClipStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    platform::objc::AutoreleasePool pool;
    if (!gClipBridge.Open()) {
        gClipBridge.Close();
        return 0;
    }
    const int status = gClipBridge.Run();
    gClipBridge.Close();
    return status;
}
