/*
 * Forwards bundle queries to Foundation's NSBundle by selector and turns the answers into the
 * framework's Strings, wrappers and FolderItems. Single answers pass through SendString or
 * SendRetained, while array answers pass through SendStrings or SendWrappers, which convert the
 * elements while the platform array is still alive. The public members that answer FolderItems
 * first ask the matching URL member and hand its result to getDirectory, so a URL that is Nil,
 * whether gated or missing, ends as a Nil FolderItem. No platform answer is kept between calls, so
 * a repeated question is sent again.
 */
#include "cocoa/system/NSBundle.h"

#include "bridge/ClassLookup.h"
#include "bridge/Members.h"
#include "bridge/ObjectFactory.h"
#include "bridge/VersionGates.h"
#include "cocoa/collections/Collections.h"
#include "cocoa/collections/Values.h"
#include "cocoa/system/NSURL.h"
#include "cocoa/text/NSAttributedString.h"
#include "corefoundation/CFURL.h"
#include "corefoundation/FrameworkLoading.h"
#include "framework/system/Thread.h"
#include "platform/objc/StrongId.h"

namespace Cocoa {

using framework::FolderItem;
using framework::New;
using framework::Ref;
using framework::String;
using platform::objc::NSUInteger;
using platform::objc::StrongId;

namespace {

using Strings = std::vector<String>;

// The elements of a platform array, each through `element`, yielding to the
// framework's other threads at every pass; empty for nil.
template <class T, class F>
std::vector<T> Elements(::id array, F&& element) {
    std::vector<T> out;
    if (array == nullptr) return out;
    // The count is read once and fixes both the reservation and the loop bound, so the array must
    // not shrink during the walk.
    const auto count = Send<NSUInteger>(array, Sel<"count">());
    out.reserve(count);
    for (NSUInteger i = 0; i < count; ++i) {
        out.push_back(element(Send<::id(NSUInteger)>(array, Sel<"objectAtIndex:">(), i)));
        // The yield comes after the element has been converted and stored, so other threads run
        // between elements and not in the middle of one.
        framework::YieldToNextThread();
    }
    return out;
}

// A null array gives an empty list here, through the early return in Elements.
Strings BundleStrings(::id array) {
    return Elements<String>(array, [](::id s) { return StringResult(s); });
}

template <class W>
std::vector<Ref<W>> WrapperArray(::id array) {
    // The false tells the wrapper that it does not take over a reference: the elements belong to
    // the array, which was only asked for them with objectAtIndex:.
    return Elements<Ref<W>>(array, [](::id o) { return New<W>(o, false); });
}

// Sends and converts a platform array answer, with the pool rule.
template <class Sig, class... A>
Strings SendStrings(platform::objc::Receiver receiver, SEL selector, A&&... args) {
    // Both the send and the conversion sit inside the block. The array usually comes back
    // autoreleased, so converting it after the block could read an array that the drained pool had
    // already released.
    return platform::objc::WithPoolIfNone(
        [&] { return BundleStrings(Send<Sig>(receiver, selector, std::forward<A>(args)...)); });
}

// The wrapper type comes first and the message signature second, so callers name both and leave
// the argument types to deduction. As in SendStrings, the elements are wrapped before a pool
// opened here can drain.
template <class W, class Sig, class... A>
std::vector<Ref<W>> SendWrappers(platform::objc::Receiver receiver, SEL selector, A&&... args) {
    return platform::objc::WithPoolIfNone(
        [&] { return WrapperArray<W>(Send<Sig>(receiver, selector, std::forward<A>(args)...)); });
}

// A platform array of the Strings for one send; nil for an empty array.
StrongId StringArrayOrNil(const Strings& strings) {
    // The empty StrongId makes Get() answer nil, which is how "no list" reaches the platform
    // instead of a list of no elements.
    if (strings.empty()) return {};
    // The selector "new" answers an object the caller already owns, so it is adopted. Retaining it
    // as well would leave one reference too many and leak the array.
    StrongId array = StrongId::Adopt(Send<::id>(platform::objc::AsId(CachedClass<"NSMutableArray">()), Sel<"new">()));
    // The mutable array retains what is added, so the temporary text may be released at the end of
    // each pass. Order and duplicates are kept.
    for (const String& s : strings) Send<void(::id)>(array.Get(), Sel<"addObject:">(), Text(s).Get());
    return array;
}

// A String for one send, nil for "".
StrongId TextOrNil(const String& text) { return text.IsEmpty() ? StrongId() : Text(text); }

}  // namespace

// --- Constructors ---

NSBundle::NSBundle(const Ref<FolderItem>& folder)
    : NSBundle(folder.IsNil() ? throw framework::NilObjectException("NSBundle.Constructor: Folderitem is Nil")
                              : folder->NativePath()) {}

// The version test chooses the object given to the base: the result of initWithURL:, or a null
// pointer without any send. The ownership flag is true because an init method hands its caller a
// reference; with a null object there is nothing to own.
NSBundle::NSBundle(const Ref<NSURL>& url)
    : NSObject(Carbon::IsSnowLeopard()
                   ? NewObject<::id(::id)>(CachedClass<"NSBundle">(), Sel<"initWithURL:">(), Optional(url))
                   : nullptr,
               true) {}

// The folder constructor delegates here with the folder's native path, so both forms end in
// initWithPath:. The temporary text lives until the full expression ends, which covers the send.
NSBundle::NSBundle(const String& path)
    : NSObject(NewObject<::id(::id)>(CachedClass<"NSBundle">(), Sel<"initWithPath:">(), Text(path).Get()), true) {}

// --- Class-level ---

Class NSBundle::ClassRef() {
    // A function-local static is initialized once, on the first call, and C++ makes that
    // initialization safe between threads. Later calls only read the stored pointer.
    static const Class cls = NSClassFromString(String("NSBundle"));
    return cls;
}

// The gate stands before the send, so on an older system the caller gets Nil without the platform
// being asked.
Ref<NSBundle> NSBundle::MainBundle() {
    if (!Carbon::IsSnowLeopard()) return nullptr;
    return SendRetained<NSBundle, ::id>(NSClassFromString(String("NSBundle")), Sel<"mainBundle">());
}

// Each element gets a wrapper made during this call, so two calls give different wrappers for the
// same platform bundle. Compare the platform objects, not the wrappers, to test identity.
std::vector<Ref<NSBundle>> NSBundle::AllBundles() {
    return SendWrappers<NSBundle, ::id>(ClassRef(), Sel<"allBundles">());
}

std::vector<Ref<NSBundle>> NSBundle::AllFrameworks() {
    return SendWrappers<NSBundle, ::id>(ClassRef(), Sel<"allFrameworks">());
}

// The name is first resolved to a Class and then that class is sent, so the lookup only finds
// classes already known to the runtime; it does not search bundles on disk.
Ref<NSBundle> NSBundle::LoadFromClass(const String& className) {
    return SendRetained<NSBundle, ::id(Class)>(ClassRef(), Sel<"bundleForClass:">(), NSClassFromString(className));
}

// Unlike the constructor that takes a folder, which throws for Nil, this form answers Nil. The
// test must precede NativePath(), which is called through the reference.
Ref<NSBundle> NSBundle::LoadFromFile(const Ref<FolderItem>& folder) {
    if (folder.IsNil()) return nullptr;
    return LoadFromPath(folder->NativePath());
}

Ref<NSBundle> NSBundle::LoadFromIdentifier(const String& identifier) {
    return SendRetained<NSBundle, ::id(::id)>(NSClassFromString(String("NSBundle")), Sel<"bundleWithIdentifier:">(),
                                              Text(identifier).Get());
}

Ref<NSBundle> NSBundle::LoadFromPath(const String& path) {
    return SendRetained<NSBundle, ::id(::id)>(NSClassFromString(String("NSBundle")), Sel<"bundleWithPath:">(),
                                              Text(path).Get());
}

// Optional turns the wrapper into the platform object to send, so a Nil reference needs no
// separate branch here.
Ref<NSBundle> NSBundle::LoadFromURL(const Ref<NSURL>& url) {
    return SendRetained<NSBundle, ::id(::id)>(ClassRef(), Sel<"bundleWithURL:">(), Optional(url));
}

Strings NSBundle::PreferredLocalizations(const Strings& localizations) {
    // The local owns the temporary array until the method returns, so it outlives both the send
    // and the conversion of the answer.
    const StrongId array = StringArrayOrNil(localizations);
    return SendStrings<::id(::id)>(ClassRef(), Sel<"preferredLocalizationsFromArray:">(), array.Get());
}

// The two lists are made nil independently: an empty preferences list is sent as nil even when
// localizations has elements.
Strings NSBundle::PreferredLocalizations(const Strings& localizations, const Strings& preferences) {
    const StrongId first = StringArrayOrNil(localizations);
    const StrongId second = StringArrayOrNil(preferences);
    return SendStrings<::id(::id, ::id)>(ClassRef(), Sel<"preferredLocalizationsFromArray:forPreferences:">(),
                                         first.Get(), second.Get());
}

// The receiver is the class, so the third argument is the path of a whole bundle. The instance
// PathForResource sends the same selector text to an object, where that argument is a directory
// within the bundle.
String NSBundle::PathForResourceInBundle(const String& name, const String& type, const String& bundlePath) {
    return SendString<::id(::id, ::id, ::id)>(ClassRef(), Sel<"pathForResource:ofType:inDirectory:">(),
                                              Text(name).Get(), Text(type).Get(), Text(bundlePath).Get());
}

Strings NSBundle::PathsForResourcesInBundle(const String& type, const String& bundlePath) {
    return SendStrings<::id(::id, ::id)>(ClassRef(), Sel<"pathsForResourcesOfType:inDirectory:">(), Text(type).Get(),
                                         Text(bundlePath).Get());
}

// The fourth parameter sets this static form apart from the instance overloads, which take two or
// three strings and search the wrapped bundle.
Ref<NSURL> NSBundle::URLForResource(const String& name, const String& extension, const String& subdirectory,
                                    const Ref<NSURL>& bundleURL) {
    return SendRetained<NSURL, ::id(::id, ::id, ::id, ::id)>(
        NSClassFromString(String("NSBundle")), Sel<"URLForResource:withExtension:subdirectory:inBundleWithURL:">(),
        Text(name).Get(), Text(extension).Get(), Text(subdirectory).Get(), Optional(bundleURL));
}

// Only the last parameter's type separates this from the instance overload with a localization: an
// NSURL reference selects this class-level search, a String selects the other.
std::vector<Ref<NSURL>> NSBundle::URLsForResources(const String& extension, const String& subdirectory,
                                                   const Ref<NSURL>& bundleURL) {
    return SendWrappers<NSURL, ::id(::id, ::id, ::id)>(
        ClassRef(), Sel<"URLsForResourcesWithExtension:subdirectory:inBundleWithURL:">(), Text(extension).Get(),
        Text(subdirectory).Get(), Optional(bundleURL));
}

// --- FolderItems ---

Ref<FolderItem> NSBundle::getDirectory(const Ref<NSURL>& url) {
    // Optional gives null both for a Nil reference and for a wrapper around nil, so this one test
    // covers both and url->id() below has an object to work with.
    if (Optional(url) == nullptr) return nullptr;
    const String text = SendString<::id>(url->id(), Sel<"absoluteString">());
    return New<FolderItem>(text, framework::PathKind::URL);
}

Ref<FolderItem> NSBundle::bundleDirectory(::id url) {
    if (url == nullptr) return nullptr;
    // The type check stands outside the try block on purpose of effect: a wrong kind of object
    // raises TypeMismatchException to the caller, while failures further down end as Nil.
    const CoreFoundation::CFURL checked(CoreFoundation::CFTypeRef{url}, false);  // a URL, or TypeMismatchException
    try {
        const String text =
            SendString<::id>(Send<::id>(static_cast<::id>(checked.Handle().p), Sel<"absoluteURL">()), Sel<"absoluteString">());
        return New<FolderItem>(text, framework::PathKind::URL);
    } catch (...) {
        // Any exception from the sends or from making the FolderItem becomes Nil here.
        // getDirectory has no such handler and lets the same kind of failure through.
        return nullptr;
    }
}

// The raw URL is asked for and consumed inside one pool block, because bundleDirectory takes a
// plain pointer and no wrapper holds the object in between.
Ref<FolderItem> NSBundle::_BundleDirectory() {
    return platform::objc::WithPoolIfNone([&] { return bundleDirectory(Send<::id>(id(), Sel<"bundleURL">())); });
}

// Follows the same route as _BundleDirectory, with the resource URL as the starting point.
Ref<FolderItem> NSBundle::_ResourcesDirectory() {
    return platform::objc::WithPoolIfNone([&] { return bundleDirectory(Send<::id>(id(), Sel<"resourceURL">())); });
}

// --- Identity and locations ---

String NSBundle::BundleIdentifier() { return SendString<::id>(id(), Sel<"bundleIdentifier">()); }
String NSBundle::BundlePath() { return SendString<::id>(id(), Sel<"bundlePath">()); }
// Below the gate the answer is Nil, and BundleDirectory passes that on as a Nil FolderItem.
// BundlePath has no gate and still answers there.
Ref<NSURL> NSBundle::BundleURL() {
    if (!Carbon::IsSnowLeopard()) return nullptr;
    return SendRetained<NSURL, ::id>(id(), Sel<"bundleURL">());
}
// BundleURL is virtual, so a subclass that overrides it also changes the folder answered here. The
// other directory members depend on their URL members in the same way.
Ref<FolderItem> NSBundle::BundleDirectory() { return getDirectory(BundleURL()); }

String NSBundle::BuiltInPlugInsPath() { return SendString<::id>(id(), Sel<"builtInPlugInsPath">()); }
// No version gate stands here, so the message is sent on every system, as it is for ExecutableURL.
Ref<NSURL> NSBundle::BuiltInPlugInsURL() { return SendRetained<NSURL, ::id>(id(), Sel<"builtInPlugInsURL">()); }
Ref<FolderItem> NSBundle::BuiltInPlugInsDirectory() { return getDirectory(BuiltInPlugInsURL()); }

String NSBundle::ExecutablePath() { return SendString<::id>(id(), Sel<"executablePath">()); }
Ref<NSURL> NSBundle::ExecutableURL() { return SendRetained<NSURL, ::id>(id(), Sel<"executableURL">()); }
Ref<FolderItem> NSBundle::ExecutableFile() { return getDirectory(ExecutableURL()); }

String NSBundle::PrivateFrameworksPath() { return SendString<::id>(id(), Sel<"privateFrameworksPath">()); }
Ref<NSURL> NSBundle::PrivateFrameworksURL() {
    if (!Carbon::IsSnowLeopard()) return nullptr;
    return SendRetained<NSURL, ::id>(id(), Sel<"privateFrameworksURL">());
}
Ref<FolderItem> NSBundle::PrivateFrameworksDirectory() { return getDirectory(PrivateFrameworksURL()); }

String NSBundle::SharedFrameworksPath() { return SendString<::id>(id(), Sel<"sharedFrameworksPath">()); }
Ref<NSURL> NSBundle::SharedFrameworksURL() {
    if (!Carbon::IsSnowLeopard()) return nullptr;
    return SendRetained<NSURL, ::id>(id(), Sel<"sharedFrameworksURL">());
}
Ref<FolderItem> NSBundle::SharedFrameworksDirectory() { return getDirectory(SharedFrameworksURL()); }

String NSBundle::SharedSupportPath() { return SendString<::id>(id(), Sel<"sharedSupportPath">()); }
Ref<NSURL> NSBundle::SharedSupportURL() {
    if (!Carbon::IsSnowLeopard()) return nullptr;
    return SendRetained<NSURL, ::id>(id(), Sel<"sharedSupportURL">());
}
Ref<FolderItem> NSBundle::SharedSupportDirectory() { return getDirectory(SharedSupportURL()); }

String NSBundle::ResourcePath() { return SendString<::id>(id(), Sel<"resourcePath">()); }
Ref<NSURL> NSBundle::ResourceURL() {
    if (!Carbon::IsSnowLeopard()) return nullptr;
    return SendRetained<NSURL, ::id>(id(), Sel<"resourceURL">());
}
Ref<FolderItem> NSBundle::ResourcesDirectory() { return getDirectory(ResourceURL()); }

// The architectures come as platform numbers and are wrapped one by one, so callers read each
// value through NSNumber.
std::vector<Ref<NSNumber>> NSBundle::ExecutableArchitectures() {
    return SendWrappers<NSNumber, ::id>(id(), Sel<"executableArchitectures">());
}

// --- Information and localization ---

Ref<NSDictionary> NSBundle::InfoDictionary() { return SendRetained<NSDictionary, ::id>(id(), Sel<"infoDictionary">()); }

Ref<NSDictionary> NSBundle::LocalizedInfoDictionary() {
    return SendRetained<NSDictionary, ::id>(id(), Sel<"localizedInfoDictionary">());
}

::id NSBundle::ObjectForInfoDictionaryKey(const String& key) {
    return Send<::id(::id)>(id(), Sel<"objectForInfoDictionaryKey:">(), Text(key).Get());
}

String NSBundle::DevelopmentLocalization() { return SendString<::id>(id(), Sel<"developmentLocalization">()); }
Strings NSBundle::Localizations() { return SendStrings<::id>(id(), Sel<"localizations">()); }
// Takes no arguments and asks this bundle, whereas the static overloads choose from lists supplied
// by the caller.
Strings NSBundle::PreferredLocalizations() { return SendStrings<::id>(id(), Sel<"preferredLocalizations">()); }

// The key is sent as text even when it is empty; only value and table are turned into nil.
// Foundation reads a nil table as the default Localizable table, and with a nil value a missing
// key comes back as the key itself.
String NSBundle::LocalizedString(const String& key, const String& value, const String& table) {
    const StrongId tableText = TextOrNil(table);
    const StrongId valueText = TextOrNil(value);
    return SendString<::id(::id, ::id, ::id)>(id(), Sel<"localizedStringForKey:value:table:">(), Text(key).Get(),
                                              valueText.Get(), tableText.Get());
}

Ref<NSAttributedString> NSBundle::ContextHelp(const String& key) {
    return SendRetained<NSAttributedString, ::id(::id)>(id(), Sel<"contextHelpForKey:">(), Text(key).Get());
}

// --- Code ---

bool NSBundle::Load() { return Send<BOOL>(id(), Sel<"load">()) != NO; }
// BOOL may be a plain character type, so comparing with NO makes every nonzero answer true. Load
// and IsLoaded convert the same way.
bool NSBundle::Unload() { return Send<BOOL>(id(), Sel<"unload">()) != NO; }
bool NSBundle::IsLoaded() { return Send<BOOL>(id(), Sel<"isLoaded">()) != NO; }

// Shared by the load and preflight members, whose selectors both take one error out-parameter and
// answer a BOOL. The result and the error are reported separately: the returned value comes from
// the BOOL alone.
bool NSBundle::SendWithError(SEL selector, Ref<CoreFoundation::CFError>& error) {
    ::id receiver = id();  // a Nil wrapper raises before anything is sent
    // The platform hands back an autoreleased error, so the CFError wrapper is built inside the
    // block, before a pool opened here can drain.
    return platform::objc::WithPoolIfNone([&] {
        ::id failure = nullptr;
        const bool ok = Send<BOOL(::id*)>(receiver, selector, &failure) != NO;
        // The caller's reference is replaced only when the platform stored an error. An earlier
        // error therefore survives a later success, and callers should test the returned bool
        // first.
        if (failure != nullptr) error = New<CoreFoundation::CFError>(CoreFoundation::CFTypeRef{failure}, false);
        return ok;
    });
}

bool NSBundle::LoadAndReturnError(Ref<CoreFoundation::CFError>& error) {
    return SendWithError(Sel<"loadAndReturnError:">(), error);
}

bool NSBundle::PreflightAndReturnError(Ref<CoreFoundation::CFError>& error) {
    return SendWithError(Sel<"preflightAndReturnError:">(), error);
}

// Foundation loads the bundle's code if it is not loaded yet, so this lookup can have the side
// effects of Load.
Class NSBundle::LoadClass(const String& className) {
    return Send<Class(::id)>(id(), Sel<"classNamed:">(), Text(className).Get());
}

// Like LoadClass, asking can cause the bundle's code to be loaded.
Class NSBundle::PrincipalClass() { return Send<Class>(id(), Sel<"principalClass">()); }

// Reads a constant by name and never touches id(), so the answer does not depend on which bundle
// is wrapped.
String NSBundle::NSLoadedClasses() { return StringConstant("NSLoadedClasses"); }

// --- Resources ---

String NSBundle::PathForResource(const String& name, const String& type) {
    return SendString<::id(::id, ::id)>(id(), Sel<"pathForResource:ofType:">(), Text(name).Get(), Text(type).Get());
}

// The directory narrows the search to a subfolder of the wrapped bundle's resources; it is not a
// full path.
String NSBundle::PathForResource(const String& name, const String& type, const String& directory) {
    return SendString<::id(::id, ::id, ::id)>(id(), Sel<"pathForResource:ofType:inDirectory:">(), Text(name).Get(),
                                              Text(type).Get(), Text(directory).Get());
}

// The localization is the name of a language folder without its extension, such as "en" for
// en.lproj.
String NSBundle::PathForResource(const String& name, const String& type, const String& directory,
                                 const String& localization) {
    return SendString<::id(::id, ::id, ::id, ::id)>(id(), Sel<"pathForResource:ofType:inDirectory:forLocalization:">(),
                                                    Text(name).Get(), Text(type).Get(), Text(directory).Get(),
                                                    Text(localization).Get());
}

String NSBundle::PathForAuxiliaryExecutable(const String& name) {
    return SendString<::id(::id)>(id(), Sel<"pathForAuxiliaryExecutable:">(), Text(name).Get());
}

String NSBundle::PathForImageResource(const String& name) {
    return SendString<::id(::id)>(id(), Sel<"pathForImageResource:">(), Text(name).Get());
}

String NSBundle::PathForSoundResource(const String& name) {
    return SendString<::id(::id)>(id(), Sel<"pathForSoundResource:">(), Text(name).Get());
}

// Sent to the object, so directory is relative to this bundle. PathsForResourcesInBundle sends the
// same selector to the class with a bundle path.
Strings NSBundle::PathsForResources(const String& type, const String& directory) {
    return SendStrings<::id(::id, ::id)>(id(), Sel<"pathsForResourcesOfType:inDirectory:">(), Text(type).Get(),
                                         Text(directory).Get());
}

Strings NSBundle::PathsForResources(const String& type, const String& directory, const String& localization) {
    return SendStrings<::id(::id, ::id, ::id)>(id(), Sel<"pathsForResourcesOfType:inDirectory:forLocalization:">(),
                                               Text(type).Get(), Text(directory).Get(), Text(localization).Get());
}

Ref<NSURL> NSBundle::URLForResource(const String& name, const String& extension) {
    return SendRetained<NSURL, ::id(::id, ::id)>(id(), Sel<"URLForResource:withExtension:">(), Text(name).Get(),
                                                 Text(extension).Get());
}

Ref<NSURL> NSBundle::URLForResource(const String& name, const String& extension, const String& subdirectory) {
    return SendRetained<NSURL, ::id(::id, ::id, ::id)>(id(), Sel<"URLForResource:withExtension:subdirectory:">(),
                                                       Text(name).Get(), Text(extension).Get(),
                                                       Text(subdirectory).Get());
}

Ref<NSURL> NSBundle::URLForAuxiliaryExecutable(const String& name) {
    return SendRetained<NSURL, ::id(::id)>(id(), Sel<"URLForAuxiliaryExecutable:">(), Text(name).Get());
}

Ref<NSURL> NSBundle::URLForImageResource(const String& name) {
    return SendRetained<NSURL, ::id(::id)>(id(), Sel<"URLForImageResource:">(), Text(name).Get());
}

std::vector<Ref<NSURL>> NSBundle::URLsForResources(const String& extension, const String& subdirectory) {
    return SendWrappers<NSURL, ::id(::id, ::id)>(id(), Sel<"URLsForResourcesWithExtension:subdirectory:">(),
                                                 Text(extension).Get(), Text(subdirectory).Get());
}

// A String as the third argument selects this overload, which restricts the search to one
// localization.
std::vector<Ref<NSURL>> NSBundle::URLsForResources(const String& extension, const String& subdirectory,
                                                   const String& localization) {
    return SendWrappers<NSURL, ::id(::id, ::id, ::id)>(
        id(), Sel<"URLsForResourcesWithExtension:subdirectory:localization:">(), Text(extension).Get(),
        Text(subdirectory).Get(), Text(localization).Get());
}

// Combines the two-argument URL lookup with getDirectory: a missing resource gives a Nil URL and
// so a Nil FolderItem, without an exception.
Ref<FolderItem> NSBundle::FileForResource(const String& name, const String& extension) {
    return getDirectory(URLForResource(name, extension));
}

Ref<FolderItem> NSBundle::FileForResource(const String& name, const String& extension, const String& subdirectory) {
    return getDirectory(URLForResource(name, extension, subdirectory));
}

Ref<FolderItem> NSBundle::FileForAuxiliaryExecutable(const String& name) {
    return getDirectory(URLForAuxiliaryExecutable(name));
}

Ref<FolderItem> NSBundle::FileForImageResource(const String& name) { return getDirectory(URLForImageResource(name)); }

// The list has one entry per URL, in the order the platform gave them. A URL text that the
// FolderItem refuses raises out of the loop, and the entries gathered so far are lost.
std::vector<Ref<FolderItem>> NSBundle::FilesForResources(const String& extension, const String& subdirectory) {
    std::vector<Ref<FolderItem>> files;
    for (const Ref<NSURL>& url : URLsForResources(extension, subdirectory)) {
        files.push_back(getDirectory(url));
        framework::YieldToNextThread();
    }
    return files;
}

// Works like the overload above, but the third argument passes the localization on to the URL
// search.
std::vector<Ref<FolderItem>> NSBundle::FilesForResources(const String& extension, const String& subdirectory,
                                                         const String& localization) {
    std::vector<Ref<FolderItem>> files;
    for (const Ref<NSURL>& url : URLsForResources(extension, subdirectory, localization)) {
        files.push_back(getDirectory(url));
        framework::YieldToNextThread();
    }
    return files;
}

namespace {

// The initializer of this namespace-scope constant performs the registration during static
// initialization, so no explicit setup call is needed.
const bool kNSBundleRegistered = RegisterWrapper<NSBundle>("NSBundle");

}  // namespace

}  // namespace Cocoa
