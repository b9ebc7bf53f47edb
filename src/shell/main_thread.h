#pragma once
// The one path from other threads to the GTK main thread.
#include <functional>

namespace noctavo::shell {

// Runs `work` on the main loop's thread: at once when called there (so what the main
// thread sends keeps its order), otherwise from an idle source, without waiting.
void run_on_main(std::function<void()> work);

// Queues `work` for a later turn of the main loop, even from the main thread.
void post_to_main(std::function<void()> work);

}  // namespace noctavo::shell
