// Noctavo's process entry. The desktop shell is wired in here as it is built.
#include <cstdio>

#include "core/context_startup.h"
#include "platform/stacked_thread.h"

int main() {
    // The configuration comes first; without it the program does not run (exit 101).
    noctavo::AppContext context = noctavo::obtain_context_or_exit(noctavo::embedded_page(), noctavo::run_on_stacked_thread);
    std::fprintf(stderr, "Noctavo %s: the desktop shell is not part of this build yet\n",
                 context.package.version_text.c_str());
    return 1;
}
