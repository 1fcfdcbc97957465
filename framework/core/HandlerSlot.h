// The place where an object keeps a handler (an event, an action, a hook)
// that its callers may replace at any time: from another thread, and from
// inside the handler's own call. A handler commonly stops reacting by
// clearing itself, or hands over to the next one; a std::function member
// that is simply reassigned would destroy the running lambda and its
// captures under it.
//
// Each call runs the handler that was in place when the call began, through
// a counted reference that lives until the call returns; whatever is put in
// place meanwhile serves the next call. The handlers themselves are never
// copied: a replacement costs one allocation, a call none.
#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace framework {

template <class Signature>
class HandlerSlot;

template <class R, class... Args>
class HandlerSlot<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

    HandlerSlot() noexcept = default;
    HandlerSlot(std::nullptr_t) noexcept {}
    template <class F>
        requires std::constructible_from<Function, F> && (!std::same_as<std::remove_cvref_t<F>, HandlerSlot>)
    HandlerSlot(F&& handler) : current_(Hold(Function(std::forward<F>(handler)))) {}
    // A copy shares the handler in place (handlers are immutable once held).
    HandlerSlot(const HandlerSlot& other) noexcept : current_(other.current_.load()) {}
    HandlerSlot& operator=(const HandlerSlot& other) noexcept {
        current_.store(other.current_.load());
        return *this;
    }
    HandlerSlot& operator=(std::nullptr_t) noexcept {
        current_.store(nullptr);
        return *this;
    }
    template <class F>
        requires std::constructible_from<Function, F> && (!std::same_as<std::remove_cvref_t<F>, HandlerSlot>)
    HandlerSlot& operator=(F&& handler) {
        Set(Function(std::forward<F>(handler)));
        return *this;
    }

    // An empty handler clears the slot.
    void Set(Function handler) { current_.store(Hold(std::move(handler))); }
    // Puts `handler` in place and answers the one it replaced.
    Function Exchange(Function handler) {
        const std::shared_ptr<const Function> previous = current_.exchange(Hold(std::move(handler)));
        return previous ? *previous : Function();
    }
    // A copy of the handler in place (empty when there is none).
    Function Get() const {
        const std::shared_ptr<const Function> now = current_.load();
        return now ? *now : Function();
    }

    explicit operator bool() const noexcept { return current_.load() != nullptr; }

    // Calls the handler in place; without one, answers R's zero value
    // (nothing, False, 0).
    R operator()(Args... args) const {
        const std::shared_ptr<const Function> running = current_.load();
        if (!running) return R();
        return (*running)(std::forward<Args>(args)...);
    }

private:
    static std::shared_ptr<const Function> Hold(Function handler) {
        if (!handler) return nullptr;
        return std::make_shared<const Function>(std::move(handler));
    }

    std::atomic<std::shared_ptr<const Function>> current_;
};

}  // namespace framework
