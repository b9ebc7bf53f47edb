#pragma once
// Events pushed to the page ("awake-state", "telemetry", "notice"). The shell delivers
// them to every window and listener.
#include <string_view>

#include "core/base/result.h"

namespace noctavo {

class EventSink {
public:
    virtual ~EventSink() = default;
    // `payload_json` is compact JSON text. Called from any thread; an implementation
    // hands the event over to its UI thread without waiting. Callers drop failures.
    virtual Status emit(std::string_view event, std::string_view payload_json) = 0;
};

}  // namespace noctavo
