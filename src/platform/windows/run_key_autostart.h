#pragma once
// Autostart on Windows. An ordinary install keeps its logon start entry in the user's Run
// key: the value "Noctavo" with the quoted path of the executable and "--hidden", beside
// the Explorer's start-up approval for it (the value Task Manager switches). A packaged
// install has its package's start-up task instead, reached through the Windows Runtime
// (packaged_startup_task.h).
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "core/ports/autostart.h"
#include "platform/windows/winrt_runtime.h"

namespace noctavo::platform {

inline constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const wchar_t* kStartupApprovedKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
inline constexpr const wchar_t* kAutostartValueName = L"Noctavo";

// The Run entry's command: the executable's path in quotes, then the hidden flag.
std::wstring run_entry_command(const std::wstring& executable);

// Whether an approval value (12 bytes; Task Manager sets the lowest bit of the first one
// to switch the entry off) lets the entry run. No value at all lets it run too.
bool approval_allows_start(const std::optional<std::string>& value);

// The approval value written when the entry is switched on.
std::string enabled_approval_value();

// `executable`: the path the entry starts; the running program's own by default.
// `runtime`: where the package test and the start-up task are asked; the system's by default.
std::shared_ptr<AutostartPlatform> make_run_key_autostart(std::wstring executable = {},
                                                          std::shared_ptr<WinRtRuntime> runtime = {});

}  // namespace noctavo::platform
