// What the units of the CoreGraphics library share: the kinds of object and
// their classes, the C++ state each object holds, and the guard that keeps
// every failure inside the exported function.
#pragma once

#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>

#include "platform/cf/Internal.h"
#include "platform/cf/TypeRegistry.h"
#include "platform/cg/CoreGraphics.h"

namespace platform::cg {

using cf::Guarded;
using cf::GuardedVoid;
using cf::Obj;

// The kinds of CoreGraphics object: one class made at run time each, each
// with a type identifier of its own in the CF type table.
enum class Kind { Context, ColorSpace, Color, Path, Image, Font, DataProvider, Function, Pattern, Shading,
                  PDFDocument, PDFPage, Count };

// The state an object holds; destroyed with the object.
class State {
public:
    virtual ~State() = default;
    // CFEqual: identity unless a kind knows better.
    virtual bool Equals(const State& other) const { return this == &other; }
    virtual size_t Hash() const { return reinterpret_cast<size_t>(this) >> 4; }
};

CFTypeID TypeIDOf(Kind kind);

// A new object of the kind holding the state, owned by the caller (one
// retain); nullptr when the runtime refuses (the state is then destroyed).
void* NewObject(Kind kind, std::unique_ptr<State> state);

// The state of an object of that kind, or nullptr for NULL, an object of
// another kind or any other reference.
State* StateOf(const void* ref, Kind kind) noexcept;

template <class S>
S* As(const void* ref) noexcept {
    return static_cast<S*>(StateOf(ref, S::kKind));
}

// Makes a new object of S's kind from S's constructor arguments.
template <class S, class... A>
void* Make(A&&... args) {
    return NewObject(S::kKind, std::make_unique<S>(std::forward<A>(args)...));
}

// Retain and release as CFRetain and CFRelease, for the kinds' own names.
void* RetainObject(const void* ref) noexcept;
void ReleaseObject(const void* ref) noexcept;

// A retained reference to an object, released when the holder goes.
class Held {
public:
    Held() = default;
    explicit Held(const void* ref) noexcept : ref_(RetainObject(ref)) {}
    static Held Adopt(void* ref) noexcept {
        Held h;
        h.ref_ = ref;
        return h;
    }
    Held(const Held& other) noexcept : ref_(RetainObject(other.ref_)) {}
    Held(Held&& other) noexcept : ref_(std::exchange(other.ref_, nullptr)) {}
    Held& operator=(Held other) noexcept {
        std::swap(ref_, other.ref_);
        return *this;
    }
    ~Held() { ReleaseObject(ref_); }
    void* Get() const noexcept { return ref_; }
    void* Detach() noexcept { return std::exchange(ref_, nullptr); }
    explicit operator bool() const noexcept { return ref_ != nullptr; }

private:
    void* ref_ = nullptr;
};

inline bool Finite(double v) noexcept { return std::isfinite(v); }
template <class... D>
bool Finite(double v, D... rest) noexcept {
    return std::isfinite(v) && Finite(rest...);
}
inline bool Finite(CGPoint p) noexcept { return Finite(p.x, p.y); }
inline bool Finite(CGRect r) noexcept { return Finite(r.origin.x, r.origin.y, r.size.width, r.size.height); }
inline bool Finite(const CGAffineTransform& t) noexcept { return Finite(t.a, t.b, t.c, t.d, t.tx, t.ty); }

// The elements of an array argument: no more than this many are read (a
// count above it is taken as a caller's mistake, not as memory to read).
inline constexpr size_t kMaxElements = size_t{1} << 28;

}  // namespace platform::cg
