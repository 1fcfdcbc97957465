// NSURL over the library's URL engine. GNUstep resolves relative references
// wrongly (against "http://a/b/c/d;p?q", "../g" gives
// "http://a/b/c/../g;p?q"), accepts "" and wraps port 99999 to 34463
// (measured). The CoreFoundation library holds the one RFC 3986 engine that
// CFURL answers with; it hands that engine to this hook when it is loaded,
// and the hook completes NSURL with it, so one object answers alike as NSURL
// and as CFURL. This library includes nothing of the CoreFoundation one: the
// engine is an interface.
#pragma once

#include <objc/runtime.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform::gnustep {

enum class URLComponent {
    Scheme,
    Host,
    Port,  // the port's digits
    User,
    Password,
    Path,  // decoded, without ";params" and a trailing "/"
    Query,
    Fragment,
    Parameters,
    ResourceSpecifier,
};

class URLEngine {
public:
    virtual ~URLEngine() = default;
    // True when the text is a URL reference (what CFURLCreateWithString
    // accepts; a port above 65535 is refused).
    virtual bool Accepts(std::string_view text) const = 0;
    // The reference resolved against the absolute URL `base`.
    virtual std::string Resolve(std::string_view base, std::string_view reference) const = 0;
    // A component of a reference that the engine accepts; nothing when the
    // reference has none.
    virtual std::optional<std::string> Component(std::string_view text, URLComponent which) const = 0;
};

// Completes NSURL with the engine (which must live for the process): its
// initialiser refuses what the engine refuses, nil, and "" without a base; its
// absolute string, components and paths come from the engine. Once per
// process: a later call (from another copy of this library) does nothing.
void InstallURLEngine(const URLEngine& engine);

// A new NSURL (owned by the caller) made by GNUstep's own initialiser,
// without the completion's checks: for CFURL, which accepts "". nil when
// GNUstep refuses the text.
id NewURLWithoutChecks(id string, id base);

// The absolute string of an NSURL: its relative string resolved against its
// base's absolute string, through the engine once installed.
std::string AbsoluteStringOf(id url);

}  // namespace platform::gnustep
