#include "shell/main_thread.h"

#include <glib.h>

#include <memory>

namespace noctavo::shell {

namespace {

gboolean run_once(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void destroy_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void run_on_main(std::function<void()> work) {
    auto* boxed = new std::function<void()>(std::move(work));
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once, boxed, destroy_work);
}

void post_to_main(std::function<void()> work) {
    auto* boxed = new std::function<void()>(std::move(work));
    g_idle_add_full(G_PRIORITY_DEFAULT, run_once, boxed, destroy_work);
}

}  // namespace noctavo::shell
