// Framework names ("Cocoa.framework", "CoreMedia.framework", ...) and the
// shared libraries that stand for them here: GNUstep's libraries and the
// stand-in libraries of platform/. Functions and data symbols are found by
// name in a named framework, as code written for macOS looks them up in a
// framework bundle at the moment of use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform::gnustep {

// True for a framework name of the registry (the ".framework" suffix may be
// left out; letter case does not matter).
bool IsKnownFramework(std::string_view frameworkName);

// The libraries that stand for the framework, in search order (an umbrella
// framework lists those of the frameworks it includes); empty for an
// unknown name.
std::vector<std::string> FrameworkLibraries(std::string_view frameworkName);

// True when every library of the framework can be opened (a stand-in that
// was not built, or was removed, cannot). Opening a stand-in runs its
// start function ("hostbind_framework_start") once.
bool IsAvailable(std::string_view frameworkName);

// The address of the function or data symbol that the framework exports, or
// nullptr. A library of the framework that is not loaded yet is loaded; one
// that does not exist (a stand-in not built) is skipped.
void* FindSymbol(std::string_view symbol, std::string_view frameworkName);

// As FindSymbol, but a missing function raises FunctionNotFoundException
// naming the function and the framework.
void* FindFunction(std::string_view function, std::string_view frameworkName);

// The function with its C type: Function<double(CMTime)>("CMTimeGetSeconds", "CoreMedia.framework").
// The type is the function's own, parameter for parameter, with the types
// its framework's header names (CoreGraphicsTypes.h's, or the structures
// behind CoreFoundation's references, `const __CFString*` for a
// CFStringRef): a call through a pointer of another function type is
// undefined, even where the two pass their arguments alike, and clang's
// -fsanitize=function stops it. Where the framework's header may be
// included, decltype of the declared function says it best.
template <class Signature>
    requires std::is_function_v<Signature>
Signature* Function(std::string_view function, std::string_view frameworkName) {
    return reinterpret_cast<Signature*>(FindFunction(function, frameworkName));
}

// As Function, but nullptr when no library of the framework exports it.
template <class Signature>
    requires std::is_function_v<Signature>
Signature* FunctionIfExported(std::string_view function, std::string_view frameworkName) {
    return reinterpret_cast<Signature*>(FindSymbol(function, frameworkName));
}

// A number that changes whenever a testing hook below changes what a look-up
// finds: callers that keep found addresses drop them when it moves.
uint64_t LookupGeneration() noexcept;
// The folder of the project's own shared libraries as this process loaded
// them (the CoreFoundation stand-in is linked by every program that uses the
// registry): the build tree's library folder, or that of an installed and
// perhaps moved prefix. Files that come with the libraries are found relative
// to it. "" when no such library is loaded.
std::string LibraryFolder();

namespace testing {

// Until shown again, the framework is taken to have no library: it is not
// available and none of its symbols is found.
void HideFramework(std::string_view frameworkName, bool hidden);

// Until shown again, no framework exports the symbol.
void HideSymbol(std::string_view symbol, bool hidden);
// Until removed (nullptr), every framework's look-up of the symbol finds
// `address` instead.
void SubstituteSymbol(std::string_view symbol, void* address);
// How often the symbol was looked up by name (in any framework) since the
// last reset.
uint64_t LookupCount(std::string_view symbol);
void ResetLookupCounts();

}  // namespace testing

namespace detail {
// This copy's own set of testing hooks; the CoreFoundation stand-in exports
// its copy's set as "hostbind_registry_testing_hooks" for all to share.
void* OwnTestingHooks();
}  // namespace detail

}  // namespace platform::gnustep
