#pragma once
// Everything the operating system gives the program, declared once. Each platform folder
// (linux/, windows/, fake/) has one make_platform; CMake links the folder that
// NOCTAVO_PLATFORM names. The shell's own facilities (window, tray icon, shortcut,
// single instance) are the shell's, not listed here.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/result.h"

#include "core/ports/autostart.h"
#include "core/ports/clock.h"
#include "core/ports/installer.h"
#include "core/ports/keep_awake.h"
#include "core/ports/power_actions.h"
#include "core/ports/sensors.h"
#include "core/ports/system_language.h"

namespace noctavo {

struct PlatformServices {
    // The system's name as system_info reports it to the page ("linux", "windows").
    std::string os_name;
    // The entry of a release description's `platforms` object that this build installs.
    std::string update_package_key;

    // The per-user data folder for an application identifier (ports/app_paths.h).
    std::function<Result<std::string>(std::string_view identifier)> data_folder;

    std::shared_ptr<KeepAwakeFacility> keep_awake;
    SensorSet sensors;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<SystemLanguage> language;
    std::shared_ptr<PowerActions> power;
    std::shared_ptr<AutostartPlatform> autostart;
    std::shared_ptr<InstallerLauncher> installer;
};

// The facilities of the machine the program runs on. Creating them touches no file and
// holds nothing yet: each connects or reads when first used. The data folder and the
// configuration thread are needed before this (ports/app_paths.h, ports/thread_runner.h).
PlatformServices make_platform();

}  // namespace noctavo
