// The class identifiers, bound at load and asked once per run.
#include "coregraphics/CGBitmapContext.h"
#include "coregraphics/CGColor.h"
#include "coregraphics/CGColorSpace.h"
#include "coregraphics/CGContext.h"
#include "coregraphics/CGDataProvider.h"
#include "coregraphics/CGFont.h"
#include "coregraphics/CGImage.h"
#include "coregraphics/CGPDFDocument.h"
#include "coregraphics/CGPDFPage.h"
#include "coregraphics/CGPath.h"
#include "coregraphics/CGPattern.h"
#include "coregraphics/CGShading.h"
#include "platform/cg/CoreGraphics.h"

namespace CoreGraphics {

// The static is filled on the first call, under the language's guarantee of a single
// initialisation even with several threads. Core Foundation assigns type identifiers at run time,
// so the number must not be written into code or saved. CGContextGraphicsPort declares no ClassID
// of its own and uses this one.
uint64_t CGContext::ClassID() {
    static const uint64_t id = ::CGContextGetTypeID();
    return id;
}
uint64_t CGColorSpace::ClassID() {
    static const uint64_t id = ::CGColorSpaceGetTypeID();
    return id;
}
uint64_t CGColor::ClassID() {
    static const uint64_t id = ::CGColorGetTypeID();
    return id;
}
// Both CGPath constructors that take an argument pass this to the base as the expected kind.
uint64_t CGPath::ClassID() {
    static const uint64_t id = ::CGPathGetTypeID();
    return id;
}
uint64_t CGImage::ClassID() {
    static const uint64_t id = ::CGImageGetTypeID();
    return id;
}
uint64_t CGFont::ClassID() {
    static const uint64_t id = ::CGFontGetTypeID();
    return id;
}
// CGPattern's creating constructor compares the platform's new reference with this through
// detail::Verified, before adopting it.
uint64_t CGPattern::ClassID() {
    static const uint64_t id = ::CGPatternGetTypeID();
    return id;
}
uint64_t CGShading::ClassID() {
    static const uint64_t id = ::CGShadingGetTypeID();
    return id;
}
uint64_t CGDataProvider::ClassID() {
    static const uint64_t id = ::CGDataProviderGetTypeID();
    return id;
}
uint64_t CGPDFDocument::ClassID() {
    static const uint64_t id = ::CGPDFDocumentGetTypeID();
    return id;
}
uint64_t CGPDFPage::ClassID() {
    static const uint64_t id = ::CGPDFPageGetTypeID();
    return id;
}

}  // namespace CoreGraphics
