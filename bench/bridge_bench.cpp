// The bridge's roads beside raw GNUstep doing the same work, in one run:
// delegate dispatch, the object factory and notification posts.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bridge/DelegateClasses.h"
#include "bridge/ObjectFactory.h"
#include "cocoa/system/Notifications.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/RuntimeClass.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

using platform::objc::CachedClass;
using platform::objc::Send;

namespace {

using RespondsFn = BOOL (*)(id, SEL, SEL);
using DelegateFn = void (*)(id, SEL, id);

// The builder starts a subclass under the given name and Register hands back the finished class.
// Objective-C class names are global to the process, so callers either look the name up first or
// keep the result in a static.
Class MakeClass(Class superclass, const std::string& name) {
    platform::objc::ClassBuilder builder(superclass, name);
    return builder.Register();
}

// The alloc/init pair yields a reference the caller owns, which is why each caller passes the
// result straight to StrongId::Adopt.
id NewInstance(Class cls) { return Send<id>(Send<id>(cls, "alloc"), "init"); }

// GNUstep's way with an optional delegate message: ask, then send.
inline void SendOptional(id delegate, SEL selector, id argument) {
    // Registered on the first call and kept, so later sends skip the search by name.
    static const SEL responds = sel_registerName("respondsToSelector:");
    // objc_msg_lookup only finds the implementation. The cast gives it its real signature, and the
    // receiver and selector must then be passed by hand.
    const auto ask = platform::objc::detail::AsFunction<RespondsFn>(objc_msg_lookup(delegate, responds));
    if (ask(delegate, responds, selector)) {
        // Reached only after a yes, so a delegate that has the method costs two lookups and two
        // calls for each message.
        platform::objc::detail::AsFunction<DelegateFn>(objc_msg_lookup(delegate, selector))(delegate, selector,
                                                                                            argument);
    }
}

// --- delegate dispatch ---

struct Handler : framework::Object {
    long calls = 0;
    void Handle(id) { ++calls; }
};

// Set by DelegateRaw before its loop. It owns nothing, so it is valid only while that run's local
// handler lives.
Handler* rawHandler = nullptr;
void RawDelegateMethod(id, SEL, id argument) { rawHandler->Handle(argument); }

// Finds the handler from the delegate object on each message instead of from a static. An object
// with no entry in the table gives a nil Ref, and the message is dropped.
void OurDelegateMethod(id self, SEL, id argument) {
    const framework::Ref<Handler> owner = Cocoa::OwnerTable::OwnerAs<Handler>(self);
    if (!owner.IsNil()) owner->Handle(argument);
}

// A raw delegate class of its own for each implementation (made once).
void DelegateRaw(benchmark::State& state, const char* className, IMP implementation) {
    // The benchmark library may enter this function several times while it settles on an iteration
    // count, so a class made by an earlier entry is found here and reused.
    Class cls = objc_lookUpClass(className);
    if (cls == nullptr) {
        cls = MakeClass(CachedClass<"NSObject">(), className);
        // Methods, unlike instance variables, may be added after registration. The type string
        // reads: returns void, takes self, the selector and one object.
        class_addMethod(cls, sel_registerName("benchDelegate:"), implementation, "v@:@");
    }
    auto handler = framework::New<Handler>();
    rawHandler = handler.Get();
    const platform::objc::StrongId delegate = platform::objc::StrongId::Adopt(NewInstance(cls));
    const SEL selector = sel_registerName("benchDelegate:");
    // The delegate doubles as the argument, which saves a second object; Handle ignores what it is
    // given.
    for (auto _ : state) SendOptional(delegate.Get(), selector, delegate.Get());
    benchmark::DoNotOptimize(handler->calls);
}
// The handler reached through a static, as plain C.
BENCHMARK_CAPTURE(DelegateRaw, plain, "benchRawDelegate", platform::objc::Imp<&RawDelegateMethod>());
// The same behind the callback guard: what the guard alone costs.
BENCHMARK_CAPTURE(DelegateRaw, guarded, "benchRawGuardedDelegate",
                  platform::objc::Implementation<&RawDelegateMethod>());

void BM_Delegate_Ours(benchmark::State& state) {
    // The static makes the class on first entry only, since its name cannot be registered twice.
    // The tuple holds the selector name, the implementation and the type string.
    static const Class cls = Cocoa::MakeDelegateClass(
        "benchOurDelegate", "NSObject",
        {MakeTuple(framework::PairChain(
            "benchDelegate:", reinterpret_cast<void*>(platform::objc::Implementation<&OurDelegateMethod>()), "v@:@"))});
    auto handler = framework::New<Handler>();
    const platform::objc::StrongId delegate = platform::objc::StrongId::Adopt(NewInstance(cls));
    // Must come before the loop, because OurDelegateMethod reaches the handler through this table.
    // Leave follows the loop while both delegate and handler are still alive.
    Cocoa::OwnerTable::Enter(delegate.Get(), *handler);
    const SEL selector = sel_registerName("benchDelegate:");
    for (auto _ : state) SendOptional(delegate.Get(), selector, delegate.Get());
    Cocoa::OwnerTable::Leave(delegate.Get());
    benchmark::DoNotOptimize(handler->calls);
}
BENCHMARK(BM_Delegate_Ours);

// --- the factory ---

// A row's class, eight classes below it, and a class whose chain has no row.
struct Chain {
    std::vector<Class> classes;  // classes[0] has the row; classes[i] is i classes below it
    Class unlisted;
    Chain() {
        classes.push_back(MakeClass(CachedClass<"NSObject">(), "benchRow"));
        // Each class takes the last one as its superclass, so benchRow2 sits below benchRow1,
        // which sits below benchRow. The vector ends with nine classes, the deepest at index 8.
        for (int i = 1; i <= 8; ++i) classes.push_back(MakeClass(classes.back(), "benchRow" + std::to_string(i)));
        unlisted = MakeClass(CachedClass<"NSObject">(), "benchNoRow");
        // Only the top class gets a row; an object of benchRow8 has none of its own.
        Cocoa::RegisterWrapper<Cocoa::NSObject>("benchRow");
    }
};

// The static builds the classes on first use, so both factory benchmarks share them whichever runs
// first.
const Chain& TheChain() {
    static const Chain chain;
    return chain;
}

// A wrapper the raw road makes: one retained pointer on the heap.
struct RawWrapper {
    id object;
    // Paired with the release in the destructor. MakeRaw builds the wrapper in place, so one
    // wrapper means one retain and one release.
    explicit RawWrapper(id o) : object(Send<id>(o, "retain")) {}
    ~RawWrapper() { Send<void>(object, "release"); }
};
using RawMaker = std::shared_ptr<RawWrapper> (*)(id);
std::shared_ptr<RawWrapper> MakeRaw(id o) { return std::make_shared<RawWrapper>(o); }

// Takes -1 for the class outside the chain, or 0 to 8 for the number of steps below benchRow; the
// index is not checked.
Class ClassFor(int up) { return up < 0 ? TheChain().unlisted : TheChain().classes[static_cast<size_t>(up)]; }

void BM_Factory_Raw(benchmark::State& state) {
    const Chain& chain = TheChain();
    // The NSObject row is the fallback that lets the climb below end with a wrapper even for the
    // unlisted class.
    std::unordered_map<Class, RawMaker> rows{{chain.classes[0], &MakeRaw},
                                             {CachedClass<"NSObject">(), &MakeRaw}};
    const platform::objc::StrongId object =
        platform::objc::StrongId::Adopt(NewInstance(ClassFor(static_cast<int>(state.range(0)))));
    for (auto _ : state) {
        std::shared_ptr<RawWrapper> wrapper;
        // Starts at the object's own class, so the nearest row wins. Arg(8) takes nine finds,
        // eight misses and then benchRow; Arg(1) takes two, and so does Arg(-1), where benchNoRow
        // misses and NSObject hits.
        for (Class cls = object_getClass(object.Get()); cls != nullptr; cls = class_getSuperclass(cls)) {
            if (const auto row = rows.find(cls); row != rows.end()) {
                wrapper = row->second(object.Get());
                break;
            }
        }
        // The wrapper dies at the end of the pass, so its release and the freeing of its memory
        // are timed too.
        benchmark::DoNotOptimize(wrapper);
    }
}
BENCHMARK(BM_Factory_Raw)->Arg(1)->Arg(2)->Arg(8)->Arg(-1);

void BM_Factory_Ours(benchmark::State& state) {
    TheChain();
    const platform::objc::StrongId object =
        platform::objc::StrongId::Adopt(NewInstance(ClassFor(static_cast<int>(state.range(0)))));
    for (auto _ : state) {
        // Made and destroyed within the pass, as in the raw loop, so teardown counts on both
        // sides.
        const framework::Variant wrapper = Cocoa::NSObjectFromNSPtr(object.Get(), false, false);
        benchmark::DoNotOptimize(wrapper);
    }
}
BENCHMARK(BM_Factory_Ours)->Arg(1)->Arg(2)->Arg(8)->Arg(-1);

// --- posting, with 100 other names registered ---

long rawPosts = 0;
// The count is a global because a plain method implementation receives only self, the selector and
// the notification.
void RawObserverMethod(id, SEL, id) { ++rawPosts; }

struct OtherObservers {
    std::vector<std::shared_ptr<Cocoa::NotificationObserver>> observers;
    OtherObservers() {
        for (int i = 0; i < 100; ++i) {
            // The names run from benchOther0 to benchOther99, so none equals the posted benchPost.
            // The vector keeps the observers alive.
            auto observer = framework::New<Cocoa::NotificationObserver>("benchOther" + std::to_string(i), nullptr);
            observers.push_back(observer.Shared());
        }
    }
};

void BM_Post_Raw(benchmark::State& state) {
    // BM_Post_Ours has a static of its own, so once both have been entered there are 200 such
    // observers under the same 100 names.
    static const OtherObservers others;
    static const Class cls = [] {
        const Class c = MakeClass(CachedClass<"NSObject">(), "benchRawObserver");
        class_addMethod(c, sel_registerName("benchObserve:"), platform::objc::Imp<&RawObserverMethod>(), "v@:@");
        return c;
    }();
    platform::objc::AutoreleasePool pool;
    const id center = Send<id>(CachedClass<"NSNotificationCenter">(), "defaultCenter");
    const platform::objc::StrongId observer = platform::objc::StrongId::Adopt(NewInstance(cls));
    const platform::objc::StrongId name = platform::objc::MakeString("benchPost");
    // The function type lists only the message's arguments, not its receiver or its own selector.
    // The null object means posts from any sender are delivered.
    Send<void(id, SEL, id, id)>(center, "addObserver:selector:name:object:", observer.Get(),
                                sel_registerName("benchObserve:"), name.Get(), nullptr);
    for (auto _ : state) {
        // Drained on each pass, so autoreleased objects from a post do not pile up, and their
        // cleanup is timed.
        platform::objc::AutoreleasePool each;
        Send<void(id, id)>(center, "postNotificationName:object:", name.Get(), nullptr);
    }
    // Must come before the StrongId lets the observer go, so that the center is not left with an
    // entry for a dead object.
    Send<void(id)>(center, "removeObserver:", observer.Get());
    benchmark::DoNotOptimize(rawPosts);
}
BENCHMARK(BM_Post_Raw);

void BM_Post_Ours(benchmark::State& state) {
    static const OtherObservers others;
    platform::objc::AutoreleasePool pool;
    long posts = 0;
    auto observer = framework::New<Cocoa::NotificationObserver>("benchPost", nullptr);
    // The handler holds posts by reference. The observer is declared after posts, so this function
    // drops its reference to the observer first.
    observer->SetHandleNotificationHandler([&posts](const framework::Ref<Cocoa::NSNotification>&) { ++posts; });
    const auto center = Cocoa::NSNotificationCenter::DefaultCenter();
    const framework::Ref<Cocoa::NSObject> none;
    for (auto _ : state) {
        platform::objc::AutoreleasePool each;
        center->PostNotification("benchPost", none);
    }
    benchmark::DoNotOptimize(posts);
}
BENCHMARK(BM_Post_Ours);

}  // namespace

BENCHMARK_MAIN();
