#pragma once
// An in-memory KeepAwakeFacility for tests: it records every take and release, knows
// how many requests are in force, can be told to refuse takes, and can play a service
// that goes away (the holds in force then need renewal) or appears (the stamp moves).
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
    std::uint64_t service_stamp() override;

    // Every take fails with `error` (given whole, e.g. "system: ...") until set back to nullopt.
    void set_failure(std::optional<std::string> error);
    // Every hold in force now reports that it needs renewal (a service it used went away).
    void drop_holds();
    // A service appeared: the service stamp grows by one.
    void service_appears();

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
