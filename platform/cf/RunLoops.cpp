// Run loops and version-0 run-loop sources over GNUstep's NSRunLoop.
//
// A CFRunLoop is the thread's NSRunLoop itself. GNUstep has no run-loop
// sources of this kind, so a source is an object of a class made here, and
// a registry keeps, per loop and mode, the sources added there. Each such
// (loop, mode) has an event counter (eventfd) that the loop watches in that
// mode (GNUstep's addEvent:type:watcher:forMode:); signalling a source makes
// the counters of its modes readable, and the watcher performs the
// signalled sources. A readable descriptor also ends a wait that has begun
// already, which a flag alone could not.
//
// GNUstep 1.28 does not expand NSRunLoopCommonModes (a watcher added for it
// never fires in the default mode, measured), so the registry expands the
// common modes itself. It matches modes by their text, as GNUstep does; the
// two AppKit modes are named by their text, since this library links no
// AppKit.
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/Immortal.h"
#include "platform/cf/Internal.h"
#include "platform/objc/CallbackGuard.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Strings.h"
#include "platform/objc/StrongId.h"

using namespace platform::cf;
namespace objc = platform::objc;

namespace {

// --- sources ---

struct SourceState {
    CFRunLoopSourceContext context{};
    CFIndex order = 0;
    std::atomic<bool> valid{true};
    std::atomic<bool> signalled{false};

    ~SourceState() {
        if (context.release != nullptr) context.release(context.info);
    }
};

constexpr const char* kSourceClass = "HBCFRunLoopSource";
constexpr const char* kStateVariable = "hb_state";

ptrdiff_t StateOffset();

SourceState*& StateSlot(id source) {
    return *reinterpret_cast<SourceState**>(reinterpret_cast<char*>(source) + StateOffset());
}
SourceState* StateOf(const void* source) { return StateSlot(Obj(source)); }

void DeallocSource(id self, SEL cmd) {
    std::unique_ptr<SourceState> state(StateSlot(self));
    StateSlot(self) = nullptr;
    state.reset();
    objc::detail::AsFunction<void (*)(id, SEL)>(objc::SuperImplementation(object_getClass(self), cmd))(self, cmd);
}

Class SourceClass() {
    static const Class cls = [] {
        objc::ClassBuilder builder(objc::CachedClass<"NSObject">(), kSourceClass);
        if (!builder.IsValid()) return objc::ClassNamed(kSourceClass);
        builder.AddInstanceVariable<SourceState*>(kStateVariable);
        builder.AddMethod<&DeallocSource>(Sel<"dealloc">());
        return builder.Register();
    }();
    return cls;
}

ptrdiff_t StateOffset() {
    static const ptrdiff_t offset = objc::InstanceVariableOffset(SourceClass(), kStateVariable);
    return offset;
}

bool IsSource(const void* ref) { return IsKind(ref, Kinds::RunLoopSource) && StateOf(ref) != nullptr; }
bool IsLoop(const void* ref) { return IsKind(ref, Kinds::RunLoop); }

// --- modes ---

std::string TextOf(const void* string) { return objc::StringToUTF8(Obj(string)); }

// The modes a mode name stands for: the common modes' name stands for the
// default, modal-panel and event-tracking modes.
std::vector<std::string> Expanded(CFRunLoopMode mode) {
    EnsureLoaded();
    const std::string text = TextOf(mode);
    if (text == TextOf(kCFRunLoopCommonModes)) {
        return {TextOf(kCFRunLoopDefaultMode), "NSModalPanelRunLoopMode", "NSEventTrackingRunLoopMode"};
    }
    return {text};
}

// --- the registry ---

// The descriptor's "readable" kind of GNUstep's watcher API (ET_RDESC).
constexpr int kReadableDescriptor = 0;

void ReceivedEvent(id, SEL, void* data, int, void*, id);

Class WatcherClass() {
    static const Class cls = [] {
        constexpr const char* name = "HBCFRunLoopWatcher";
        objc::ClassBuilder builder(objc::CachedClass<"NSObject">(), name);
        if (!builder.IsValid()) return objc::ClassNamed(name);
        builder.AddMethod<&ReceivedEvent>(Sel<"receivedEvent:type:extra:forMode:">());
        return builder.Register();
    }();
    return cls;
}

// The one watcher object: it finds the (loop, mode) by the descriptor.
id Watcher() {
    // Never released: the run loops do not retain it and may fire it until
    // the process ends.
    static const framework::Immortal<objc::StrongId> watcher(
        objc::StrongId::Adopt(Send<id>(Send<id>(WatcherClass(), Sel<"alloc">()), Sel<"init">())));
    return watcher->Get();
}

struct Entry {
    objc::StrongId loop;
    std::string mode;
    objc::StrongId modeName;
    int fd = -1;
    std::vector<objc::StrongId> sources;

    bool Holds(const void* source) const {
        return std::any_of(sources.begin(), sources.end(), [&](const objc::StrongId& s) { return s.Get() == source; });
    }
    void Raise() const noexcept {
        const uint64_t one = 1;
        // A full counter is readable already: nothing is lost.
        [[maybe_unused]] const ssize_t n = ::write(fd, &one, sizeof one);
    }
};

// A schedule or cancel callback to make once the registry is unlocked (the
// callbacks may add or remove sources themselves).
struct Notice {
    objc::StrongId source;
    objc::StrongId loop;
    objc::StrongId mode;
};

class Registry {
public:
    // Adds the source to the loop's modes; the new registrations.
    std::vector<Notice> Add(id loop, id source, const std::vector<std::string>& modes) {
        std::vector<Notice> added;
        std::lock_guard lock(mutex_);
        for (const std::string& mode : modes) {
            Entry* entry = Find(loop, mode);
            if (entry == nullptr) entry = Make(loop, mode);
            if (entry == nullptr || entry->Holds(source)) continue;
            entry->sources.push_back(objc::StrongId::Retain(source));
            added.push_back({objc::StrongId::Retain(source), entry->loop, entry->modeName});
            if (StateOf(source)->signalled.load()) entry->Raise();
        }
        return added;
    }

    // Removes the source from the loop's modes (every loop's when loop is
    // nil, every mode when modes is empty); the registrations removed.
    std::vector<Notice> Remove(id loop, id source, const std::vector<std::string>& modes) {
        std::vector<Notice> removed;
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            Entry& entry = **it;
            const bool inScope = (loop == nullptr || entry.loop.Get() == loop) &&
                                 (modes.empty() || std::find(modes.begin(), modes.end(), entry.mode) != modes.end());
            if (inScope) {
                auto found = std::find_if(entry.sources.begin(), entry.sources.end(),
                                          [&](const objc::StrongId& s) { return s.Get() == source; });
                if (found != entry.sources.end()) {
                    removed.push_back({std::move(*found), entry.loop, entry.modeName});
                    entry.sources.erase(found);
                }
            }
            if (entry.sources.empty()) {
                Drop(entry);
                it = entries_.erase(it);
            } else {
                ++it;
            }
        }
        return removed;
    }

    bool Contains(id loop, const void* source, const std::vector<std::string>& modes) {
        std::lock_guard lock(mutex_);
        return std::all_of(modes.begin(), modes.end(), [&](const std::string& mode) {
            const Entry* entry = Find(loop, mode);
            return entry != nullptr && entry->Holds(source);
        });
    }

    // Makes readable the descriptors of the source's modes (any source:
    // nullptr) in the loop (any loop: nil).
    void Raise(id loop, const void* source) {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_) {
            if ((loop == nullptr || entry->loop.Get() == loop) && (source == nullptr || entry->Holds(source))) {
                entry->Raise();
            }
        }
    }

    // The sources of the descriptor's (loop, mode), retained; the counter
    // is read back to unreadable.
    std::vector<objc::StrongId> Drain(int fd) {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_) {
            if (entry->fd != fd) continue;
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(fd, &count, sizeof count);
            std::vector<objc::StrongId> sources;
            for (const auto& s : entry->sources) sources.push_back(objc::StrongId::Retain(s.Get()));
            return sources;
        }
        return {};
    }

private:
    Entry* Find(id loop, const std::string& mode) const {
        for (const auto& entry : entries_) {
            if (entry->loop.Get() == loop && entry->mode == mode) return entry.get();
        }
        return nullptr;
    }

    Entry* Make(id loop, const std::string& mode) {
        auto entry = std::make_unique<Entry>();
        entry->fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (entry->fd < 0) return nullptr;
        entry->loop = objc::StrongId::Retain(loop);
        entry->mode = mode;
        entry->modeName = objc::MakeString(mode);
        try {
            Send<void(void*, int, id, id)>(loop, Sel<"addEvent:type:watcher:forMode:">(), Data(entry->fd),
                                           kReadableDescriptor, Watcher(), entry->modeName.Get());
        } catch (...) {
            ::close(entry->fd);
            return nullptr;
        }
        entries_.push_back(std::move(entry));
        return entries_.back().get();
    }

    static void Drop(Entry& entry) noexcept {
        try {
            Send<void(void*, int, id, signed char)>(entry.loop.Get(), Sel<"removeEvent:type:forMode:all:">(),
                                                    Data(entry.fd), kReadableDescriptor, entry.modeName.Get(), 0);
        } catch (...) {
        }
        ::close(entry.fd);
    }

    static void* Data(int fd) { return reinterpret_cast<void*>(static_cast<intptr_t>(fd)); }

    std::mutex mutex_;
    std::vector<std::unique_ptr<Entry>> entries_;
};

Registry& Sources() {
    // Never destroyed: run loops of threads may still run at the process's end.
    static framework::Immortal<Registry> registry;
    return registry.Get();
}

void Schedule(const std::vector<Notice>& notices, bool cancel) {
    for (const Notice& n : notices) {
        const SourceState* state = StateOf(n.source.Get());
        auto* callback = cancel ? state->context.cancel : state->context.schedule;
        if (callback == nullptr) continue;
        objc::GuardCallback([&] {
            callback(state->context.info, reinterpret_cast<CFRunLoopRef>(n.loop.Get()),
                     reinterpret_cast<CFRunLoopMode>(n.mode.Get()));
        });
    }
}

// The watcher's -receivedEvent:type:extra:forMode: performs the signalled
// sources of the (loop, mode), in their order.
void ReceivedEvent(id, SEL, void* data, int, void*, id) {
    std::vector<objc::StrongId> sources = Sources().Drain(static_cast<int>(reinterpret_cast<intptr_t>(data)));
    std::stable_sort(sources.begin(), sources.end(), [](const objc::StrongId& a, const objc::StrongId& b) {
        return StateOf(a.Get())->order < StateOf(b.Get())->order;
    });
    for (const auto& source : sources) {
        SourceState* state = StateOf(source.Get());
        if (!state->valid.load() || !state->signalled.exchange(false)) continue;
        if (state->context.perform != nullptr) objc::GuardCallback([&] { state->context.perform(state->context.info); });
    }
}

}  // namespace

extern "C" {

CFTypeID CFRunLoopGetTypeID(void) { return Kinds::RunLoop; }
CFTypeID CFRunLoopSourceGetTypeID(void) { return Kinds::RunLoopSource; }

CFRunLoopRef CFRunLoopGetCurrent(void) {
    return Pooled<CFRunLoopRef>(nullptr, [] {
        return reinterpret_cast<CFRunLoopRef>(Send<id>(objc::CachedClass<"NSRunLoop">(), Sel<"currentRunLoop">()));
    });
}

CFRunLoopRef CFRunLoopGetMain(void) {
    return Pooled<CFRunLoopRef>(nullptr, [] {
        return reinterpret_cast<CFRunLoopRef>(Send<id>(objc::CachedClass<"NSRunLoop">(), Sel<"mainRunLoop">()));
    });
}

void CFRunLoopWakeUp(CFRunLoopRef rl) {
    if (!IsLoop(rl)) return;
    GuardedVoid([&] { Sources().Raise(Obj(rl), nullptr); });
}

void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
    if (!IsLoop(rl) || !IsSource(source) || mode == nullptr || !StateOf(source)->valid.load()) return;
    PooledVoid([&] { Schedule(Sources().Add(Obj(rl), Obj(source), Expanded(mode)), false); });
}

void CFRunLoopRemoveSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
    if (!IsLoop(rl) || !IsSource(source) || mode == nullptr) return;
    PooledVoid([&] { Schedule(Sources().Remove(Obj(rl), Obj(source), Expanded(mode)), true); });
}

Boolean CFRunLoopContainsSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
    if (!IsLoop(rl) || !IsSource(source) || mode == nullptr) return false;
    return Pooled<Boolean>(false, [&] { return Sources().Contains(Obj(rl), source, Expanded(mode)); });
}

CFRunLoopSourceRef CFRunLoopSourceCreate(CFAllocatorRef, CFIndex order, CFRunLoopSourceContext* context) {
    // Only version 0 (sources signalled by the program) exists here.
    if (context == nullptr || context->version != 0) return nullptr;
    return Guarded<CFRunLoopSourceRef>(nullptr, [&]() -> CFRunLoopSourceRef {
        auto state = std::make_unique<SourceState>();
        state->context = *context;
        state->order = order;
        if (context->retain != nullptr) state->context.info = const_cast<void*>(context->retain(context->info));
        id source = Send<id>(Send<id>(SourceClass(), Sel<"alloc">()), Sel<"init">());
        if (source == nullptr) return nullptr;
        StateSlot(source) = state.release();
        return reinterpret_cast<CFRunLoopSourceRef>(source);
    });
}

CFIndex CFRunLoopSourceGetOrder(CFRunLoopSourceRef source) {
    return IsSource(source) ? StateOf(source)->order : 0;
}

void CFRunLoopSourceSignal(CFRunLoopSourceRef source) {
    if (!IsSource(source) || !StateOf(source)->valid.load()) return;
    StateOf(source)->signalled.store(true);
    GuardedVoid([&] { Sources().Raise(nullptr, source); });
}

void CFRunLoopSourceInvalidate(CFRunLoopSourceRef source) {
    if (!IsSource(source) || !StateOf(source)->valid.exchange(false)) return;
    PooledVoid([&] { Schedule(Sources().Remove(nullptr, Obj(source), {}), true); });
}

Boolean CFRunLoopSourceIsValid(CFRunLoopSourceRef source) {
    return IsSource(source) && StateOf(source)->valid.load();
}

}  // extern "C"
