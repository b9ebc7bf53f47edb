#pragma once
// A private X server (Xvfb) for one test process, optionally with a small EWMH window
// manager (openbox), so window and full-screen code meets a real server.
#include <memory>
#include <string>

#include "support/child_process.h"

namespace noctavo::test {

class XServer {
public:
    // Starts Xvfb on a free display and sets DISPLAY for this process and its children.
    explicit XServer(bool with_window_manager = true, const std::string& screen = "1280x1024x24");
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& display() const { return display_; }
    // Takes a PNG of the whole screen (needs ImageMagick's `import`).
    void screenshot(const std::string& png_path) const;

private:
    std::string display_;
    std::unique_ptr<ChildProcess> xvfb_, wm_;
};

}  // namespace noctavo::test
