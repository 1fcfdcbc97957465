// Data providers: the constructors test the argument object itself (a
// wrapper of nil is passed on, as the platform's own callers would).
#include "coregraphics/CGDataProvider.h"

#include "coregraphics/CallRule.h"
#include "platform/cg/CoreGraphics.h"

namespace CoreGraphics {

using CoreFoundation::CFTypeRef;
using detail::Carbon;
using framework::Ref;

namespace {

// CGDataProviderCreateWithCFData and CGDataProviderCreateWithURL, with
// their own types.
template <platform::objc::Name F, class Sig, class W>
CFTypeRef ProviderOf(const Ref<W>& source) {
    if (source.IsNil()) return CFTypeRef{};
    return CFTypeRef{detail::Call<F, Sig>(source->Reference())};
}

}  // namespace

CGDataProvider::CGDataProvider(const Ref<CoreFoundation::CFData>& data)
    : CFType(ProviderOf<"CGDataProviderCreateWithCFData", decltype(::CGDataProviderCreateWithCFData)>(data), true, ClassID()) {}

CGDataProvider::CGDataProvider(const Ref<CoreFoundation::CFURL>& url)
    : CFType(ProviderOf<"CGDataProviderCreateWithURL", decltype(::CGDataProviderCreateWithURL)>(url), true, ClassID()) {}

Ref<CoreFoundation::CFData> CGDataProvider::CopyData() const {
    void* data = detail::Raising<"CGDataProviderCopyData", decltype(::CGDataProviderCopyData)>(*this);
    return framework::New<CoreFoundation::CFData>(CFTypeRef{data}, true);
}

}  // namespace CoreGraphics
