// Functions, shadings and patterns through the call rule.
#include "coregraphics/CGFunction.h"
#include "coregraphics/CGPattern.h"
#include "coregraphics/CGShading.h"
#include "coregraphics/CallRule.h"
#include "platform/cg/CoreGraphics.h"

namespace CoreGraphics {

using CoreFoundation::CFTypeRef;
using detail::Carbon;
using detail::IsNil;
using framework::MemoryBlock;
using framework::Ref;

namespace {

// The bytes of a block; NilObjectException for Nil, as taking its address
// would.
void *AddressOf(const Ref<MemoryBlock> &block) {
  // A Nil block also arises from an empty vector in CFloatArray, so a function built with an empty
  // domain or range ends in this exception.
  if (block.IsNil())
    throw framework::NilObjectException("");
  return block->Data();
}

} // namespace

namespace detail {

// Runs before a wrapper adopts the reference, so on a mismatch nobody else would release it. A
// null result passes through unchanged and leaves the wrapper holding nil.
CFTypeRef Verified(CFTypeRef made, uint64_t expectedID) {
  if (made.p != nullptr && ::CFGetTypeID(made.p) != expectedID) {
    ::CFRelease(made.p);
    throw framework::TypeMismatchException(
        "CoreGraphics: the platform made a reference of another kind");
  }
  return made;
}

} // namespace detail

uint64_t CGFunction::ClassID() {
  static const uint64_t id = ::CGFunctionGetTypeID();
  return id;
}

// Packs the values as consecutive 8-byte doubles: {0, 1} becomes a 16-byte block with 0 at offset
// 0 and 1 at offset 8. An empty vector gives Nil, not an empty block.
Ref<MemoryBlock> CGFunction::CFloatArray(const std::vector<double> &values) {
  if (values.empty())
    return nullptr;
  auto block = framework::New<MemoryBlock>(
      static_cast<int64_t>(values.size() * sizeof(double)));
  for (size_t i = 0; i < values.size(); ++i)
    block->SetDoubleValue(static_cast<int64_t>(8 * i), values[i]);
  return block;
}

// Create reads data_, both arrays and both counts, so it can run only in the body, once the
// members are set. AdoptNoVerify suffices because Verified has already compared the kind.
CGFunction::CGFunction(const Ref<MemoryBlock> &info,
                       const std::vector<double> &domain,
                       const std::vector<double> &range,
                       const CGFunctionCallbacks &callbacks)
    : data_(info), domainArray_(CFloatArray(domain)),
      rangeArray_(CFloatArray(range)), domainCount_(domain.size()),
      rangeCount_(range.size()) {
  AdoptNoVerify(detail::Verified(Create(callbacks), ClassID()), true);
}

CFTypeRef CGFunction::Create(const CGFunctionCallbacks &callbacks) {
  auto *create =
      Carbon<"CGFunctionCreate", void *(void *, size_t, const void *, size_t,
                                        const void *, const void *)>();
  void *info = data_.IsNil() ? nullptr : data_->Data();
  void *domain = AddressOf(domainArray_);
  void *range = AddressOf(rangeArray_);
  // The platform counts intervals, each a lower and an upper bound, so the number of values is
  // halved: a domain of {0, 1, 0, 1} has 4 values and means 2 inputs. With an odd number the
  // division drops the last value.
  return CFTypeRef{create(info, domainCount_ / 2, domain, rangeCount_ / 2,
                          range, &callbacks)};
}

CGShading::CGShading(const Ref<CGColorSpace> &colorSpace, const CGPoint &start,
                     const CGPoint &end, const Ref<CGFunction> &function,
                     bool extendStart, bool extendEnd) {
  // Returning early leaves the wrapper holding nil and ShadingFunction() Nil as well.
  if (IsNil(colorSpace) || IsNil(function))
    return;
  auto *create = Carbon<"CGShadingCreateAxial",
                        void *(void *, CGPoint, CGPoint, void *, bool, bool)>();
  // The result of a create function is already owned, hence true. If the platform answers null,
  // Verified lets it through and the shading holds nil, though its function is still stored below.
  AdoptNoVerify(
      detail::Verified(
          CFTypeRef{create(colorSpace->Reference(), start, end,
                           function->Reference(), extendStart, extendEnd)},
          ClassID()),
      true);
  shadingFunction_ = function;
}

CGShading::CGShading(const Ref<CGColorSpace> &colorSpace, const CGPoint &start,
                     double startRadius, const CGPoint &end, double endRadius,
                     const Ref<CGFunction> &function, bool extendStart,
                     bool extendEnd) {
  // Same rule as the axial constructor: both references are tested before the look-up, so a
  // missing platform function goes unnoticed when either is nil.
  if (IsNil(colorSpace) || IsNil(function))
    return;
  auto *create =
      Carbon<"CGShadingCreateRadial", void *(void *, CGPoint, double, CGPoint,
                                             double, void *, bool, bool)>();
  AdoptNoVerify(
      detail::Verified(
          CFTypeRef{create(colorSpace->Reference(), start, startRadius, end,
                           endRadius, function->Reference(), extendStart,
                           extendEnd)},
          ClassID()),
      true);
  shadingFunction_ = function;
}

CGPattern::CGPattern(void *info, const CGRect &bounds,
                     const CGAffineTransform &matrix, double xStep,
                     double yStep, CGPatternTiling tiling, bool isColored,
                     CGPatternCallbacks callbacks) {
  // The info pointer is handed on unchecked and may be null. The tiling is narrowed from this
  // layer's 64-bit alias to the 32-bit parameter of the platform function; the three declared
  // values 0 to 2 fit.
  auto *create = Carbon<"CGPatternCreate",
                        void *(void *, CGRect, CGAffineTransform, double,
                               double, int32_t, bool, const void *)>();
  AdoptNoVerify(
      detail::Verified(CFTypeRef{create(info, bounds, matrix, xStep, yStep,
                                        static_cast<int32_t>(tiling), isColored,
                                        &callbacks)},
                       ClassID()),
      true);
}

} // namespace CoreGraphics
