#pragma once
// The keep-awake request: what the session holds with the operating system while the
// computer must stay awake. Pure C++; each platform implements KeepAwakeFacility in its
// own folder (linux/, fake/, windows/).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace noctavo {

// The texts that travel with every request; some platforms show them to the user
// (for example `systemd-inhibit --list` shows who and why).
inline constexpr std::string_view kAwakeReasonText = "Noctavo keeps this computer awake";
inline constexpr std::string_view kAwakeAppName = "Noctavo";
inline constexpr std::string_view kAwakeAppId = "com.quoxalabs.noctavo";
// How every failed take's text begins.
inline constexpr std::string_view kKeepAwakeFailurePrefix = "system: ";

// What a platform took for one request. Destroying it ends every inhibition it holds;
// that must work on any thread and never fail, because the thread that ends a session
// is often not the one that started it.
class KeepAwakeHold {
public:
    virtual ~KeepAwakeHold() = default;
    // True once the system may no longer honour what this hold took: a service it
    // depends on went away or came back (its inhibitions die with it), or a service it
    // would have used has appeared since. The session then takes the request again.
    // Returns within the facility's short time-out; called with the session lock held.
    virtual bool needs_renewal() { return false; }

protected:
    KeepAwakeHold() = default;
    KeepAwakeHold(const KeepAwakeHold&) = delete;
    KeepAwakeHold& operator=(const KeepAwakeHold&) = delete;
};

struct AwakeTexts {
    std::string reason_text{kAwakeReasonText};
    std::string app_name{kAwakeAppName};
    std::string app_id{kAwakeAppId};
};

// The platform's power-management facility. `take` asks to keep the system from
// sleeping through idleness and, with `display`, the display on. It succeeds only when
// something that stops sleep through idleness is held (keeping the display on alone is
// not enough) and otherwise fails with "system: " and the platform's reasons.
// Calls return within a short time-out: the session lock is held meanwhile.
class KeepAwakeFacility {
public:
    virtual ~KeepAwakeFacility() = default;
    virtual Result<std::unique_ptr<KeepAwakeHold>> take(const AwakeTexts& texts, bool display) = 0;
    // A number that grows whenever a service a take could use appears (a restart
    // counts). Read before a take that then fails, it tells later whether taking again
    // might now succeed. Platforms that cannot tell keep it at 0.
    virtual std::uint64_t service_stamp() { return 0; }
};

// The one keep-awake request of the session, held in its request slot. Move-only:
// destroying it (or resetting the slot) releases the request, whichever thread does it.
struct AwakeRequest {
    bool display = false;
    std::string reason_text;
    std::string app_name;
    std::string app_id;
    std::unique_ptr<KeepAwakeHold> hold;  // what the platform took; it restores what it changed
};

}  // namespace noctavo
