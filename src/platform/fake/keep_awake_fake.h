#pragma once
// An in-memory KeepAwakeFacility for tests: it records every take and release, knows
// how many requests are in force, and can be told to refuse takes.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/ports/keep_awake.h"

namespace noctavo::fake {

class FakeKeepAwake final : public KeepAwakeFacility {
public:
    struct Event {
        enum class Kind { take, release } kind;
        bool display;
        bool operator==(const Event&) const = default;
    };

    FakeKeepAwake();
    Result<std::unique_ptr<KeepAwakeHold>> take(const AwakeTexts& texts, bool display) override;

    // Every take fails with `error` (given whole, e.g. "system: ...") until set back to nullopt.
    void set_failure(std::optional<std::string> error);
    // The value that holds report as their previous state.
    void set_previous_state(std::uint32_t value);

    int takes() const;  // successful takes
    int releases() const;
    int in_force() const;  // takes not yet released
    std::vector<Event> events() const;
    std::optional<AwakeTexts> last_texts() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;  // holds keep it alive past the facility
};

}  // namespace noctavo::fake
