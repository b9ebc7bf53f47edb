#pragma once
// One instance per logon session: a named mutex in the session's own namespace tells a
// second launch that the program runs; the second launch finds the first one's
// message-only window and hands it its command line and working directory with
// WM_COPYDATA, then ends.
#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "handles/win32.h"
#include "shell/win32/message_window.h"

namespace noctavo::shell {

// What a second launch hands over: its arguments (program path first) and its folder.
struct HandOver {
    std::vector<std::string> args;
    std::string cwd;
    bool operator==(const HandOver&) const = default;
};

// The hand-over's bytes (JSON) and back; nullopt for bytes that are not one.
std::string encode_hand_over(const HandOver& hand_over);
std::optional<HandOver> decode_hand_over(std::string_view bytes);

// The names the guard uses for `identifier`: the mutex in the session's namespace
// ("Local\...") and the class of the listening window.
std::wstring instance_mutex_name(std::string_view identifier);
std::wstring instance_window_class(std::string_view identifier);

class InstanceGuard {
public:
    // Takes the mutex. nullopt when another instance of this session holds it.
    static Result<std::optional<InstanceGuard>> claim(std::string_view identifier);

    // Starts listening for second launches on the calling (main) thread's loop; each one's
    // hand-over goes to `on_hand_over` there. The second launch waits until it returns, so
    // it should hand the work on (post it) rather than do it.
    Status listen(std::function<void(HandOver)> on_hand_over);

    InstanceGuard(InstanceGuard&&) = default;
    InstanceGuard& operator=(InstanceGuard&&) = default;

private:
    InstanceGuard() = default;

    std::string identifier_;
    UniqueHandle mutex_;
    std::unique_ptr<MessageWindow> window_;
    std::shared_ptr<std::function<void(HandOver)>> on_hand_over_;
};

// The second launch's side: waits up to `patience` for the running instance's window (it
// may still be starting), lets it take the foreground and hands `hand_over` to it. When
// the instance ends before it takes it, returns once its process is gone (within the
// patience), so that its guard is free to claim.
Status hand_over_to_running_instance(std::string_view identifier, const HandOver& hand_over,
                                     std::chrono::milliseconds patience = std::chrono::seconds(10));

// This process's command line as the program reads it (UTF-8, program path first) and
// its working directory.
HandOver this_launch();

}  // namespace noctavo::shell
