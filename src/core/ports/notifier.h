#pragma once
// Desktop notifications. `show` only hands the notification over: it returns without
// waiting for the notification service or the user, because the tick calls it.
#include <string_view>

#include "core/base/result.h"

namespace noctavo {

class Notifier {
public:
    virtual ~Notifier() = default;
    // Fails only when the hand-over itself fails; what happens after it (the service
    // refusing, the user closing it) is the notifier's own business.
    virtual Status show(std::string_view title, std::string_view body) = 0;
};

}  // namespace noctavo
