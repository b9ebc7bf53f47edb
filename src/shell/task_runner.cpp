#include "shell/task_runner.h"

#include <cstdio>
#include <system_error>
#include <thread>

namespace noctavo::shell {

void run_detached(std::function<void()> job) {
  try {
    std::thread(std::move(job)).detach();
  } catch (const std::system_error& e) {
    // A thread that cannot be started stops the program, as every thread of it does.
    std::fprintf(stderr, "Noctavo: could not start a thread: %s\n", e.what());
    std::abort();
  }
}

}  // namespace noctavo::shell
