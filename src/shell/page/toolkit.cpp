#include "shell/page/toolkit.h"

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace noctavo::shell {

namespace {

constexpr const char* kGlVariable = "GDK_GL";

bool initialise() {
    // GDK reads the variable once, while it starts; restored right after, it reaches no
    // program started later. Nothing else runs GTK or starts programs meanwhile.
    const char* found = g_getenv(kGlVariable);
    const std::optional<std::string> before = found ? std::optional<std::string>(found) : std::nullopt;
    g_setenv(kGlVariable, "disable", TRUE);
    const bool started = gtk_init_check(nullptr, nullptr);
    if (before) {
        g_setenv(kGlVariable, before->c_str(), TRUE);
    } else {
        g_unsetenv(kGlVariable);
    }
    return started;
}

}  // namespace

bool start_toolkit() {
    static const bool started = initialise();
    return started;
}

}  // namespace noctavo::shell
