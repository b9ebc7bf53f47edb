/*
 * Passes hand-made snapshots to refresh_tray and build_tray_menu, so no session has to run, and
 * reads back the icon, tooltip, menu and page events. The fake tray can refuse each part
 * separately, which shows that one refusal does not stop the others.
 */
#include <gtest/gtest.h>

#include "core/app/tray_refresh.h"
#include "core/engine_rig.h"
#include "core/tray/tray_icons.h"

namespace noctavo {
namespace {

using test::EngineRig;

SessionSnapshot awake_manual() {
    SessionSnapshot s;
    s.active = true;
    s.manual = true;
    return s;
}

TEST(RefreshTray, EachTrayFailureStandsAlone) {
    EngineRig rig;
    rig.fakes.tray->fail_icon(true);
    refresh_tray(rig.app, awake_manual());
    EXPECT_EQ(rig.fakes.tray->icon_sets(), 0);
    EXPECT_EQ(rig.fakes.tray->tooltip(), "Noctavo: awake");
    EXPECT_EQ(rig.fakes.tray->menu().entries[0].label, "Deactivate");
    EXPECT_EQ(rig.count("awake-state"), 1u);

    rig.fakes.tray->fail_icon(false);
    rig.fakes.tray->fail_menu(true);
    // Now the other way round: the icon must change to idle although the menu and tooltip are
    // refused, and those two keep their text from the first refresh.
    rig.fakes.tray->fail_tooltip(true);
    refresh_tray(rig.app, SessionSnapshot{});
    const auto icon = rig.fakes.tray->icon();
    EXPECT_TRUE(std::equal(icon.begin(), icon.end(), idle_icon_png().begin(), idle_icon_png().end()));
    EXPECT_EQ(rig.fakes.tray->menu().entries[0].label, "Deactivate");  // the old menu stays
    EXPECT_EQ(rig.fakes.tray->tooltip(), "Noctavo: awake");
    EXPECT_EQ(rig.count("awake-state"), 2u);
}

TEST(RefreshTray, FollowsTheSystemLanguageAndTheRememberedDuration) {
    Settings settings;
    settings.lastMinutes = 90;
    EngineRig rig(settings);
    refresh_tray(rig.app, SessionSnapshot{});
    // 90 minutes split into 60 + 30, hence an hour part and a minute part.
    EXPECT_EQ(rig.fakes.tray->menu().entries[0].label, "Activate (1 h 30 min)");
    rig.fakes.language->set("pt-BR");
    {
        // The inner scope gives the settings lock back before refresh_tray runs, which needs the
        // remembered duration for the menu label.
        auto locked = rig.state().settings.lock();
        locked->lastMinutes = std::nullopt;
    }
    // The same app handle is used again, so the new language must be looked up at refresh time and
    // not kept from the first call.
    refresh_tray(rig.app, SessionSnapshot{});
    EXPECT_EQ(rig.fakes.tray->tooltip(), "Noctavo: pode dormir");
    EXPECT_EQ(rig.fakes.tray->menu().entries[0].label, "Ativar (sem limite)");
    EXPECT_EQ(rig.fakes.tray->menu().entries.back().label, "Sair");
}

TEST(BuildTrayMenu, OffersTheTwoHourPreset) {
    EngineRig rig;
    const auto menu = build_tray_menu(rig.app, SessionSnapshot{});
    ASSERT_TRUE(menu);
    const TrayMenuEntry* item = nullptr;
    for (const TrayMenuEntry& entry : menu->entries) {
        for (const TrayMenuEntry& child : entry.children) {
            // The preset sits one level down, so only children are searched. The pointer refers
            // into menu, which therefore has to outlive it.
            if (child.id == "timer:120") item = &child;
        }
    }
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->id, "timer:120");
    EXPECT_EQ(item->label, "2 h");
    EXPECT_EQ(item->kind, TrayMenuEntry::Kind::item);
}

}  // namespace
}  // namespace noctavo
