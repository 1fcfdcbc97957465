#include "cocoa/workspace/NSPasteboard.h"

#include "bridge/ObjectFactory.h"

namespace Cocoa {

namespace {

const bool kRegistered = RegisterWrapper<NSPasteboard>("NSPasteboard");

}  // namespace

}  // namespace Cocoa
