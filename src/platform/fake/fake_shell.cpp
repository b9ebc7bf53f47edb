#include "platform/fake/fake_shell.h"

#include <algorithm>

namespace noctavo::fake {

Status FakeHotkeys::unregister_all() {
    log.push_back("unregister_all");
    if (unregister_failure) return fail(*unregister_failure);
    registered.clear();
    return {};
}

Status FakeHotkeys::register_accelerator(std::string_view accelerator) {
    const std::string text(accelerator);
    log.push_back("register " + text);
    if (refused.count(text)) return fail("the key " + text + " is held by another program");
    registered.push_back(text);
    return {};
}

Status FakeShellServices::open_url(std::string_view url) {
    if (open_failure) return fail(*open_failure);
    opened.emplace_back(url);
    return {};
}

Result<bool> FakeShellServices::autostart_enabled() {
    if (autostart_failure) return fail(*autostart_failure);
    return autostart;
}

Result<bool> FakeShellServices::apply_autostart(bool on) {
    if (autostart_failure) return fail(*autostart_failure);
    autostart = on;
    return on;
}

void FakeShellServices::check_update(std::function<void(std::optional<std::string>)> done) {
    waiting_.push_back([this, done = std::move(done)] { done(update_version); });
}

void FakeShellServices::install_update(std::function<void(Status)> done) {
    waiting_.push_back([this, done = std::move(done)] { done(fail(install_failure)); });
}

void FakeShellServices::finish_updates() {
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& run : waiting) run();
}

}  // namespace noctavo::fake
