#pragma once

// Start-up's first step: build the configuration on a thread of its own with a large
// stack and wait for it. The program does not run without its configuration, so a
// failure ends the process with exit code 101 after one line on standard error.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "core/app/app_context.h"

namespace noctavo {

inline constexpr std::size_t kContextThreadStackSize = 8 * 1024 * 1024;
inline constexpr int kContextFailureExitCode = 101;

// Starts `body` on a new thread with the given stack size and joins it. Returns an
// error text when the thread cannot be started (the platform layer provides one).
using StackedThreadRunner =
    std::function<std::optional<std::string>(std::size_t stack_size, const std::function<void()>& body)>;

// What runs on the thread; context_thread in the program, a stand-in in tests.
using ContextBuilder = std::function<AppContext(EmbeddedPage)>;

struct ContextOutcome {
    std::optional<AppContext> context;
    std::string error;  // the line for standard error when context is empty
};

// Runs `build` on its own thread and reports the result or the failure; never exits.
ContextOutcome build_context_on_thread(EmbeddedPage page, const StackedThreadRunner& run,
                                       const ContextBuilder& build = context_thread);

// As above, but on failure writes the error line to standard error and ends the
// process with kContextFailureExitCode.
AppContext obtain_context_or_exit(EmbeddedPage page, const StackedThreadRunner& run,
                                  const ContextBuilder& build = context_thread);

}  // namespace noctavo
