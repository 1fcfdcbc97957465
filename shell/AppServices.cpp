/*
 * Holds one process-wide pointer to the application's services behind a mutex; a caller gets a
 * shared reference of its own, so a later install does not destroy an object still in use.
 */
#include "shell/AppServices.h"

#include <mutex>
#include <utility>

#include "framework/core/Exceptions.h"
#include "framework/core/Immortal.h"

namespace shell {

namespace {

struct Installed {
    std::mutex mutex;
    std::shared_ptr<const AppServices> services;
};

Installed& Slot() {
    static framework::Immortal<Installed> slot;
    return slot.Get();
}

}  // namespace

void InstallAppServices(std::shared_ptr<const AppServices> services) {
    auto& slot = Slot();
    const std::lock_guard lock(slot.mutex);
    slot.services = std::move(services);
}

std::shared_ptr<const AppServices> Services() {
    auto& slot = Slot();
    const std::lock_guard lock(slot.mutex);
    // Installing a null pointer counts as installing nothing: the next call raises here.
    if (!slot.services) throw framework::NilObjectException("The application has not installed its services.");
    return slot.services;
}

}  // namespace shell
