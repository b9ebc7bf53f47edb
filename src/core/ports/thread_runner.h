#pragma once
// A thread with a stack size of the caller's choosing, started and joined at once. The
// standard thread type cannot set the stack size, and the configuration is built on
// a thread with a large one.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace noctavo {

// Runs `body` on a new thread whose stack is `stack_size` bytes and waits for it to
// end. Returns the system's error text when the thread cannot be created; `body` has
// not run then. `body` must not throw.
std::optional<std::string> run_on_stacked_thread(std::size_t stack_size, const std::function<void()>& body);

}  // namespace noctavo
