#pragma once
// Two ticking threads and a thread that toggles and saves, as the engine thread, the
// main thread's post-save tick and the user's commands do in the program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

#include "core/app/engine.h"
#include "core/app/session_actions.h"
#include "core/app/tray_refresh.h"
#include "core/engine_rig.h"

namespace noctavo::test {

// What the save_settings command does: store new settings, apply a changed keepDisplay,
// then tick once on its own thread.
inline void save_settings_like_the_command(EngineRig& rig, int round) {
    bool display_changed = false;
    bool keep_display = false;
    {
        auto settings = rig.state().settings.lock();
        settings->schedule.enabled = round % 3 == 0;
        settings->network.enabled = round % 2 == 0;
        settings->network.thresholdKbps = 1;
        keep_display = round % 4 < 2;
        display_changed = settings->keepDisplay != keep_display;
        settings->keepDisplay = keep_display;
    }
    if (display_changed) {
        SessionSnapshot snapshot;
        {
            auto session = rig.state().session.lock();
            auto applied = session_set_keep_display(*session, keep_display);
            snapshot = applied ? *applied : session_snapshot(*session);
        }
        refresh_tray(rig.app, snapshot);
    }
    engine_tick(rig.app);
}

// Settings that make every path of the tick and the actions run: timed sessions that
// end, warnings, lock and sleep, the app and device rules.
inline Settings stress_settings() {
    Settings settings;
    settings.lastMinutes = 1;
    settings.lockScreen = true;
    settings.onFinish = OnFinish::sleep;
    settings.warnMin = 1;
    settings.apps.enabled = true;
    settings.apps.entries = {{"Editor", "editor"}};
    settings.devices.enabled = true;
    settings.devices.names = {"BACKUP"};
    return settings;
}

// Runs the three threads for `rounds` rounds each; a run that does not finish within
// two minutes is a deadlock and ends the test program.
inline void run_engine_stress(EngineRig& rig, int rounds) {
    auto ticker = [&](int seed) {
        for (int i = 0; i < rounds; ++i) {
            rig.fakes.clock->advance(1000);
            if ((i + seed) % 25 == 0) {
                rig.set_battery(static_cast<std::uint8_t>(i % 2 == 0 ? 10 : 90), true);
                auto monitor = rig.state().monitor.lock();
                rig.network->totals = {{"eth0", static_cast<std::uint64_t>(i) * 4096, 0}};
                rig.processes->next =
                    i % 50 == 0 ? std::vector<ProcessInfo>{{42, "editor", std::nullopt}} : std::vector<ProcessInfo>{};
            }
            engine_tick(rig.app);
        }
    };
    auto commander = [&] {
        for (int i = 0; i < rounds; ++i) {
            toggle_session(rig.app);
            if (i % 3 == 0) (void)start_session(rig.app, 1 + i % 5);
            save_settings_like_the_command(rig, i);
        }
    };
    auto run = std::async(std::launch::async, [&] {
        std::thread a(ticker, 0), b(ticker, 7), c(commander);
        a.join();
        b.join();
        c.join();
    });
    if (run.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
        std::fputs("engine stress: the threads did not finish; a deadlock\n", stderr);
        std::abort();
    }
}

}  // namespace noctavo::test
