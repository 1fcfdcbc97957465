#include "cocoa/text/NSAttributedString.h"

#include "bridge/ObjectFactory.h"

namespace Cocoa {

namespace {

const bool kRegistered = RegisterWrapper<NSAttributedString>("NSAttributedString");

}  // namespace

}  // namespace Cocoa
