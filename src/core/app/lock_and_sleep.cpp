#include "core/app/lock_and_sleep.h"

#include <string>

#include "core/app/events.h"
#include "core/tray/language_table.h"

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
