#pragma once
// The user's preferred display language as the system states it, for example "de-AT",
// "pt_BR.UTF-8" or "en". The core decides what to make of it.
#include <optional>
#include <string>

namespace noctavo {

class SystemLanguage {
public:
    virtual ~SystemLanguage() = default;
    // The first preferred language, or nothing when none is set or it cannot be read.
    // Read afresh at every call: the user may change it while the program runs.
    virtual std::optional<std::string> preferred_locale() = 0;
};

}  // namespace noctavo
