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

#include <memory>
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
    // A URL reference's text and the engine's reading of it, made once and
    // answering every component from then on.
    class Split {
    public:
        virtual ~Split() = default;
        virtual std::string_view Text() const = 0;
        // A component; nothing when the reference has none (or the text is
        // no reference the engine reads).
        virtual std::optional<std::string> Component(URLComponent which) const = 0;
    };

    virtual ~URLEngine() = default;
    // The split of a text; nullptr when it is no URL reference (what
    // CFURLCreateWithString refuses; a port above 65535 is refused).
    virtual std::unique_ptr<Split> Parse(std::string text) const = 0;
    // The reference resolved against the absolute URL `base`, split.
    virtual std::unique_ptr<Split> Resolve(const Split& base, const Split& reference) const = 0;
};

// Completes NSURL with the engine (which must live for the process): its
// initialiser refuses what the engine refuses, nil, and "" without a base; its
// absolute string, components and paths come from the engine. `+[NSURL
// alloc]` makes an instance of a subclass made at run time (whose `class` is
// NSURL) that keeps the engine's splits in a variable of its own and frees
// them with itself, so a component is read without parsing again. Once per
// process: a later call (from another copy of this library) does nothing.
void InstallURLEngine(const URLEngine& engine);

// A new NSURL (owned by the caller) made by GNUstep's own initialiser,
// without the completion's checks: for CFURL, which accepts "". nil when
// GNUstep refuses the text.
id NewURLWithoutChecks(id string, id base);

// The absolute string of an NSURL: its relative string resolved against its
// base's absolute string, through the engine once installed.
std::string AbsoluteStringOf(id url);

// The engine's split of an NSURL's relative string, or of its absolute one,
// that the URL keeps from its initialiser to its end (the absolute one made
// from its base's when it was made, so it outlives the base). nullptr for a
// URL that keeps none: one made before the engine was installed, or an
// instance of a subclass of NSURL.
const URLEngine::Split* KeptSplitOf(id url, bool absolute);

}  // namespace platform::gnustep
