#include "platform/fake/keep_awake_fake.h"

#include <functional>
#include <utility>

namespace noctavo::fake {

struct FakeKeepAwake::Shared {
    mutable std::mutex mutex;
    std::optional<std::string> failure;
    std::uint64_t stamp = 0;
    // Holds taken before this generation need renewal.
    std::uint64_t dropped_before = 0;
    std::uint64_t generation = 0;
    int takes = 0;
    int releases = 0;
    std::vector<Event> events;
    std::optional<AwakeTexts> last_texts;
};

namespace {

class FakeHold final : public KeepAwakeHold {
public:
    FakeHold(std::function<void()> on_release, std::function<bool()> dropped)
        : on_release_(std::move(on_release)), dropped_(std::move(dropped)) {}
    ~FakeHold() override { on_release_(); }
    bool needs_renewal() override { return dropped_(); }

private:
    std::function<void()> on_release_;
    std::function<bool()> dropped_;
};

}  // namespace

FakeKeepAwake::FakeKeepAwake() : shared_(std::make_shared<Shared>()) {}

Result<std::unique_ptr<KeepAwakeHold>> FakeKeepAwake::take(const AwakeTexts& texts, bool display) {
    std::lock_guard lock(shared_->mutex);
    shared_->last_texts = texts;
    if (shared_->failure) return fail(*shared_->failure);
    ++shared_->takes;
    shared_->events.push_back({Event::Kind::take, display});
    auto on_release = [shared = shared_, display] {
        std::lock_guard guard(shared->mutex);
        ++shared->releases;
        shared->events.push_back({Event::Kind::release, display});
    };
    auto dropped = [shared = shared_, generation = shared_->generation++] {
        std::lock_guard guard(shared->mutex);
        return generation < shared->dropped_before;
    };
    return std::unique_ptr<KeepAwakeHold>(std::make_unique<FakeHold>(on_release, dropped));
}

std::uint64_t FakeKeepAwake::service_stamp() {
    std::lock_guard lock(shared_->mutex);
    return shared_->stamp;
}

void FakeKeepAwake::drop_holds() {
    std::lock_guard lock(shared_->mutex);
    shared_->dropped_before = shared_->generation;
}

void FakeKeepAwake::service_appears() {
    std::lock_guard lock(shared_->mutex);
    ++shared_->stamp;
}

void FakeKeepAwake::set_failure(std::optional<std::string> error) {
    std::lock_guard lock(shared_->mutex);
    shared_->failure = std::move(error);
}

int FakeKeepAwake::takes() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->takes;
}

int FakeKeepAwake::releases() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->releases;
}

int FakeKeepAwake::in_force() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->takes - shared_->releases;
}

std::vector<FakeKeepAwake::Event> FakeKeepAwake::events() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->events;
}

std::optional<AwakeTexts> FakeKeepAwake::last_texts() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->last_texts;
}

}  // namespace noctavo::fake
