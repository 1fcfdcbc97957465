// The factory's rows for the responder and table wrappers, whose classes
// have nothing of their own to define.
#include "bridge/ObjectFactory.h"
#include "cocoa/windows/NSEvent.h"
#include "cocoa/windows/NSResponder.h"
#include "cocoa/windows/NSTableColumn.h"

namespace Cocoa {
namespace {

const bool kRespondersRegistered = RegisterWrapper<NSResponder>("NSResponder") && RegisterWrapper<NSView>("NSView") &&
                         RegisterWrapper<NSWindow>("NSWindow") && RegisterWrapper<NSCell>("NSCell") &&
                         RegisterWrapper<NSEvent>("NSEvent") && RegisterWrapper<NSTableColumn>("NSTableColumn") &&
                         RegisterWrapper<NSTableHeaderView>("NSTableHeaderView");

}  // namespace
}  // namespace Cocoa
