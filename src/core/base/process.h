#pragma once
// How the program ends, and how it starts the threads it never joins.
#include <functional>

namespace noctavo {

// Ends the process with `code` at once, output flushed. Static destructors do not run:
// the engine thread and detached threads may still be using what they would tear down.
[[noreturn]] void end_process(int code);

// Runs `body` on a new thread that is never joined (the process may end while it runs).
// A thread that cannot be started stops the program, as every thread of it does.
void spawn_detached(std::function<void()> body);

}  // namespace noctavo
