/*
 * Answers the build-time host unless a test has set another one; reader and setter take the same
 * mutex, because the update check asks from its background thread.
 */
#include "framework/core/Immortal.h"
#include "shell/MakerHost.h"

#include <mutex>

#ifndef MESHDROP_MAKER_HOST
#define MESHDROP_MAKER_HOST "www.example.com"
#endif

namespace shell {

namespace {
std::mutex mutex;
framework::String& Override() {
    static framework::Immortal<framework::String> host;
    return host.Get();
}
}  // namespace

framework::String MakerHost() {
    const std::lock_guard lock(mutex);
    return Override().IsEmpty() ? framework::String(MESHDROP_MAKER_HOST) : Override();
}

void SetMakerHostForTesting(const framework::String& host) {
    const std::lock_guard lock(mutex);
    Override() = host;
}

}  // namespace shell
