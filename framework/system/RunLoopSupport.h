// What the run-loop integration and the timers share (internal to framework/).
#pragma once

#include <string>

#include "platform/objc/StrongId.h"

namespace framework::runloop_detail {

// The exported run-loop mode name of that symbol; nullptr when the library
// that defines it is not in the process.
id ModeNamed(const char* symbol);
id DefaultMode();
// The modes in which queued work and timers run: default, modal panel and
// event tracking (the last two where AppKit is present).
const platform::objc::StrongId& ActiveModes();
// A subclass of NSObject with one method; the class of that name when it
// exists already.
Class MakeClass(const char* name, SEL selector, IMP implementation, const std::string& types);
platform::objc::StrongId NewInstance(Class cls);

}  // namespace framework::runloop_detail
