/*
 * Finds, loads and remembers frameworks at run time, and looks up string constants in them.
 * LoadFramework tries folders in a fixed order, then the frameworks that a library of this machine
 * provides, and adds each success to one process-wide list. RequireFramework consults that list
 * before it loads anything. StringConstant searches the Cocoa bundle and then the same list, so a
 * framework's constants can be found there once it has been loaded.
 */
#include "corefoundation/FrameworkLoading.h"

#include <mutex>

#include "bridge/LibraryExceptions.h"
#include "corefoundation/CFURL.h"
#include "corefoundation/Once.h"
#include "framework/core/Immortal.h"
#include "platform/gnustep/FrameworkRegistry.h"
#include "platform/objc/AutoreleasePool.h"
#include "platform/objc/Send.h"
#include "platform/objc/Strings.h"

namespace Cocoa {

using CoreFoundation::CFBundle;
using CoreFoundation::CFURL;
using framework::Ref;
using framework::String;

namespace {

// The loaded frameworks, shared by every thread.
class Loaded {
public:
    void Add(const Ref<CFBundle>& bundle) {
        std::lock_guard lock(mutex_);
        bundles_.push_back(bundle);
    }
    // Returns a copy made under the lock, so callers can loop over it and call into bundles
    // without holding the mutex, while other threads add more.
    std::vector<Ref<CFBundle>> All() {
        std::lock_guard lock(mutex_);
        return bundles_;
    }

private:
    std::mutex mutex_;
    std::vector<Ref<CFBundle>> bundles_;
};

Loaded& Frameworks() {
    static framework::Immortal<Loaded> loaded;
    return loaded.Get();
}

// The Library folders of every domain, in GNUstep's order.
std::vector<String> LibraryFolders() {
    using platform::objc::NSUInteger;
    using platform::objc::Send;
    using platform::objc::Sel;
    constexpr unsigned kLibraryDirectory = 5;
    constexpr NSUInteger kAllDomains = 0x0ffff;
    // NSArray* NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory,
    // NSSearchPathDomainMask, BOOL): both enumerations are NSUIntegers.
    const auto search = platform::gnustep::Function<id(NSUInteger, NSUInteger, signed char)>(
        "NSSearchPathForDirectoriesInDomains", "Foundation.framework");
    // The pool takes the autoreleased objects made by the search. The paths are copied into
    // framework strings before it drains, so the result does not depend on them.
    platform::objc::AutoreleasePool pool;
    id paths = search(kLibraryDirectory, kAllDomains, 1);
    std::vector<String> folders;
    const NSUInteger count = Send<NSUInteger>(paths, Sel<"count">());
    for (NSUInteger i = 0; i < count; ++i) {
        folders.emplace_back(platform::objc::StringToUTF8(Send<id(NSUInteger)>(paths, Sel<"objectAtIndex:">(), i)));
    }
    return folders;
}

String FolderName(const String& name) { return name.InStr(".framework") > 0 ? name : name + ".framework"; }

}  // namespace

Ref<CFBundle> LoadFramework(const String& name, bool searchLibraryFolders) {
    // ".framework" has 10 characters, so Right(10) is exactly the suffix when there is one:
    // "AppKit" becomes "AppKit.framework", and "AppKit.framework" stays as it is.
    const String folder = name.Right(10) == ".framework" ? name : name + ".framework";
    std::vector<Ref<CFURL>> candidates;
    const Ref<CFBundle> application = CFBundle::Application();
    if (!application.IsNil()) {
        const Ref<CFURL> own = application->FrameworksDirectory();
        // The order of this list is the order of search, so a copy inside the application comes
        // before one in a Library folder.
        if (!own.IsNil()) candidates.push_back(own->AppendComponent(folder, false));
    }
    if (searchLibraryFolders) {
        for (const String& library : LibraryFolders()) {
            candidates.push_back(
                CFURL::CreateFromPOSIXPath(library, true)->AppendComponent("Frameworks", true)->AppendComponent(folder, false));
        }
    }
    for (const Ref<CFURL>& candidate : candidates) {
        const Ref<framework::FolderItem> item = candidate->Item();
        // Only a missing item moves the search on to the next candidate.
        if (item.IsNil() || !item->Exists()) continue;
        const Ref<CFBundle> bundle = CFBundle::NewCFBundleFromURL(candidate);
        // The first candidate that exists decides the result: if it is no usable bundle or does
        // not load, the answer is Nil and later folders are not tried.
        if (bundle.IsNil() || bundle->IsEmpty()) return nullptr;
        if (!bundle->Load()) return nullptr;
        Frameworks().Add(bundle);
        return bundle;
    }
    // Last, a framework that a library of this machine stands for, when
    // that library is there.
    const std::string stem = folder.Left(folder.Len() - 10).ToUTF8();
    // The stem is the folder name without its last 10 characters: "AppKit.framework" has 16, which
    // leaves "AppKit", and the bundle is then asked for as "com.apple.AppKit".
    if (platform::gnustep::IsKnownFramework(stem) && platform::gnustep::IsAvailable(stem)) {
        const Ref<CFBundle> bundle = CFBundle::NewCFBundleFromID("com.apple." + String(stem));
        if (bundle.IsNil() || bundle->IsEmpty() || !bundle->Load()) return nullptr;
        // Recorded only after a successful load, as above, since StringConstant later reads
        // symbols from each bundle in the list.
        Frameworks().Add(bundle);
        return bundle;
    }
    return nullptr;
}

void RequireFramework(const String& name) {
    const String folder = FolderName(name);
    // Compares folder names with the suffix included, so "AppKit" and "AppKit.framework" match the
    // same loaded bundle.
    for (const Ref<CFBundle>& bundle : Frameworks().All()) {
        const Ref<framework::FolderItem> item = bundle->FolderItemValue();
        if (!item.IsNil() && item->Name() == folder) return;
    }
    // Passing true includes the Library folders in the search. A framework that is found but does
    // not load also gives Nil, and so ends in the same exception.
    if (LoadFramework(name, true).IsNil()) {
        throw MacOSError(100002, ("Library not found: " + folder).ToUTF8());
    }
}

std::vector<Ref<CFBundle>> LoadedFrameworks() { return Frameworks().All(); }

String StringConstant(const String& symbolName) {
    const Ref<CFBundle> cocoa = CFBundle::NewCFBundleFromID("com.apple.Cocoa");
    if (cocoa.IsNil()) throw framework::NilObjectException(framework::OperationName() + ": \"cocoa\" is Nil");
    String text = cocoa->StringPointerRetained(symbolName).Value();
    // Empty text counts as not found, so a constant that really is empty does not stop the search.
    if (!text.IsEmpty()) return text;
    // The list is in loading order, so when several frameworks export the symbol, the one loaded
    // first supplies the text.
    for (const Ref<CFBundle>& bundle : Frameworks().All()) {
        text = bundle->StringPointerRetained(symbolName).Value();
        if (!text.IsEmpty()) return text;
    }
    return "";
}

}  // namespace Cocoa
