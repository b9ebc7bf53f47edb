#include "core/tray/tray_presentation.h"

#include "core/tray/menu_ids.h"

#include <cstdio>

namespace noctavo {
namespace {

constexpr std::string_view kSeparator = " \xC2\xB7 ";  // space, middle dot, space

std::string remaining_time(std::uint64_t until_ms, std::uint64_t now_ms) {
    const std::uint64_t ms = until_ms > now_ms ? until_ms - now_ms : 0;
    const std::uint64_t s = ms / 1000 + (ms % 1000 != 0 ? 1 : 0);
    char buffer[48];
    if (s >= 3600) {
        std::snprintf(buffer, sizeof buffer, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                      static_cast<unsigned long long>((s % 3600) / 60), static_cast<unsigned long long>(s % 60));
    } else {
        std::snprintf(buffer, sizeof buffer, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                      static_cast<unsigned long long>(s % 60));
    }
    return buffer;
}

std::string toggle_label(const LanguageTexts& texts, const SessionSnapshot& snapshot,
                         std::optional<std::uint32_t> last_minutes) {
    if (snapshot.manual) return std::string(texts[Text::menu_deactivate]);
    std::string label(texts[Text::menu_activate]);
    label += " (";
    label += last_minutes ? tray_duration_label(*last_minutes) : std::string(texts[Text::menu_no_limit]);
    label += ')';
    return label;
}

TrayMenuEntry timer_item(std::uint32_t minutes) {
    return TrayMenuEntry::item(std::string(kMenuTimerPrefix) + std::to_string(minutes), tray_duration_label(minutes));
}

}  // namespace

std::string tray_duration_label(std::uint32_t minutes) {
    if (minutes < 60) return std::to_string(minutes) + " min";
    if (minutes % 60 == 0) return std::to_string(minutes / 60) + " h";
    return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " min";
}

std::vector<std::string> reason_labels(const std::vector<Reason>& reasons, const LanguageTexts& texts,
                                       const SessionSnapshot& snapshot) {
    std::vector<std::string> labels;
    labels.reserve(reasons.size());
    for (const Reason reason : reasons) {
        switch (reason) {
            case Reason::schedule:
                labels.emplace_back(texts[Text::label_schedule]);
                break;
            case Reason::app:
                labels.push_back(snapshot.autoStatus.matchedApp.value_or("app"));
                break;
            case Reason::network:
                labels.emplace_back(texts[Text::label_network]);
                break;
            case Reason::fullscreen:
                labels.emplace_back(texts[Text::label_fullscreen]);
                break;
            case Reason::device:
                labels.push_back(snapshot.autoStatus.matchedDevice.value_or("drive"));
                break;
        }
    }
    return labels;
}

std::string tray_tooltip_text(const LanguageTexts& texts, const SessionSnapshot& snapshot, std::uint64_t now_ms) {
    if (!snapshot.active) {
        const Text row =
            snapshot.autoStatus.block == Block::none ? Text::tooltip_can_sleep : Text::tooltip_paused_battery;
        return std::string(texts[row]);
    }
    std::string text(texts[snapshot.manual ? Text::tooltip_awake : Text::tooltip_awake_auto]);
    const auto labels = reason_labels(snapshot.autoStatus.reasons, texts, snapshot);
    if (!labels.empty()) {
        text += kSeparator;
        for (std::size_t i = 0; i < labels.size(); ++i) {
            if (i != 0) text += ", ";
            text += labels[i];
        }
    }
    if (snapshot.manual && snapshot.untilMs) {
        text += kSeparator;
        text += replace_all(texts[Text::tooltip_left], "{t}", remaining_time(*snapshot.untilMs, now_ms));
    }
    return text;
}

TrayMenu tray_menu_for(const LanguageTexts& texts, const SessionSnapshot& snapshot,
                       std::optional<std::uint32_t> last_minutes) {
    TrayMenu menu;
    menu.entries.reserve(8);
    menu.entries.push_back(TrayMenuEntry::item(std::string(kMenuToggle), toggle_label(texts, snapshot, last_minutes)));
    if (snapshot.manual && snapshot.untilMs) {
        const std::string step = std::to_string(kExtendStepMinutes);
        menu.entries.push_back(TrayMenuEntry::item(std::string(kMenuExtendPrefix) + step,
                                                   replace_all(texts[Text::menu_extend], "{n}", step)));
    }
    std::vector<TrayMenuEntry> presets;
    for (const std::uint32_t m : kTimerPresets) presets.push_back(timer_item(m));
    menu.entries.push_back(TrayMenuEntry::submenu(std::string(texts[Text::menu_activate_for]), std::move(presets)));
    menu.entries.push_back(TrayMenuEntry::separator());
    menu.entries.push_back(TrayMenuEntry::item(std::string(kMenuOpen), std::string(texts[Text::menu_open])));
    menu.entries.push_back(TrayMenuEntry::item(std::string(kMenuDonate), std::string(texts[Text::menu_donate])));
    menu.entries.push_back(TrayMenuEntry::separator());
    menu.entries.push_back(TrayMenuEntry::item(std::string(kMenuQuit), std::string(texts[Text::menu_quit])));
    return menu;
}

}  // namespace noctavo
