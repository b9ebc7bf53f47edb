#include "core/lock_and_sleep.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

#include "core/events.h"
#include "core/language_table.h"

namespace noctavo {
namespace {

std::string failure_text(const AppHandle& app, Text row, const std::string& error) {
    const LanguageTexts texts(ui_language(*app.desktop().language));
    std::string text(texts[row]);
    text += ": ";
    text += error;
    return text;
}

}  // namespace

void spawn_detached(std::function<void()> body) {
    try {
        std::thread(std::move(body)).detach();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "Noctavo: could not start a thread: %s\n", e.what());
        std::abort();
    }
}

void lock_screen_action(const AppHandle& app) {
    PowerActions& power = *app.desktop().power;
    const Status locked = power.lock_workstation();
    if (locked) {
        power.display_off();
        return;
    }
    emit_notice(app, failure_text(app, Text::lock_failed, locked.error()));
}

void sleep_action(const AppHandle& app) {
    const Status slept = app.desktop().power->sleep_computer();
    if (!slept) emit_notice(app, failure_text(app, Text::sleep_failed, slept.error()));
}

}  // namespace noctavo
