#pragma once
// The desktop's windows on X11, through one xcb connection of our own. What the rules
// need is kept current from the server's property-change and structure events, so a
// call costs no round trip while nothing changes; what must be read again is asked for
// in one pipelined burst.
#include <memory>
#include <string>

#include "core/ports/sensors.h"

namespace noctavo::platform {

class X11Windows final : public WindowSource {
public:
    // `display` as in DISPLAY; empty means the DISPLAY of the environment. Connects
    // lazily and again later if the server is gone.
    explicit X11Windows(std::string display = {});
    ~X11Windows() override;

    std::vector<WindowedProcess> windowed_processes() override;
    bool fullscreen_active() override;
    bool fullscreen_supported() override;

    // How many round trips (requests waited for) the calls so far have made.
    unsigned long round_trips() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace noctavo::platform
