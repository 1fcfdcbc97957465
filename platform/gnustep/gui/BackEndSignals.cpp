#include "platform/gnustep/gui/BackEndSignals.h"

#include <pthread.h>

namespace platform::gnustep::gui {

BackEndSignalsKept::BackEndSignalsKept() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGINT);
    // Held first: the back end's handler is set before the end of its
    // start-up, and must not run even once.
    pthread_sigmask(SIG_BLOCK, &held, &mask_);
    ::sigaction(SIGTERM, nullptr, &term_);
    ::sigaction(SIGINT, nullptr, &interrupt_);
}

BackEndSignalsKept::~BackEndSignalsKept() {
    ::sigaction(SIGTERM, &term_, nullptr);
    ::sigaction(SIGINT, &interrupt_, nullptr);
    pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
}

}  // namespace platform::gnustep::gui
