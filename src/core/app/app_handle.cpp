#include "core/app/app_handle.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace noctavo {

struct AppHandle::Shared {
    Desktop desktop;
    std::shared_ptr<AppState> owned;  // the deleter comes from the registering side
    std::atomic<AppState*> state{nullptr};
    std::atomic_flag registered = ATOMIC_FLAG_INIT;
};

AppHandle::AppHandle(Desktop desktop) : shared_(std::make_shared<Shared>()) {
    if (!desktop.events || !desktop.trays || !desktop.notifier || !desktop.clock || !desktop.power ||
        !desktop.language) {
        throw std::invalid_argument("AppHandle: every desktop service must be set");
    }
    shared_->desktop = std::move(desktop);
}

const Desktop& AppHandle::desktop() const { return shared_->desktop; }

bool AppHandle::manage(std::shared_ptr<AppState> state) const {
    if (!state || shared_->registered.test_and_set()) return false;
    shared_->owned = std::move(state);
    shared_->state.store(shared_->owned.get(), std::memory_order_release);
    return true;
}

AppState* AppHandle::try_state() const { return shared_->state.load(std::memory_order_acquire); }

AppState& app_state(const AppHandle& app) {
    AppState* state = app.try_state();
    if (state == nullptr) {
        std::fputs("state() called before manage() for noctavo_lib::AppState\n", stderr);
        std::fflush(stderr);
        std::abort();
    }
    return *state;
}

}  // namespace noctavo
