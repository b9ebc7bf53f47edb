#include "shell/win32/single_instance.h"

#include <shellapi.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "core/base/json_write.h"
#include "handles/win32.h"
#include "handles/win32_text.h"

namespace noctavo::shell {
namespace {

// WM_COPYDATA's tag for a hand-over, so that other data sent to the window is ignored.
constexpr ULONG_PTR kHandOverTag = 0x4E4F4354;  // "NOCT"

}  // namespace

std::string encode_hand_over(const HandOver& hand_over) {
    // The arguments may hold any bytes the command line had; replacing ill-formed UTF-8
    // keeps the encoding from failing on them.
    return json_text(nlohmann::json{{"args", hand_over.args}, {"cwd", hand_over.cwd}});
}

std::optional<HandOver> decode_hand_over(std::string_view bytes) {
    const auto value = nlohmann::json::parse(bytes, nullptr, false);
    if (!value.is_object()) return std::nullopt;
    const auto args = value.find("args");
    const auto cwd = value.find("cwd");
    if (args == value.end() || !args->is_array() || cwd == value.end() || !cwd->is_string()) return std::nullopt;
    HandOver hand_over;
    for (const auto& arg : *args) {
        if (!arg.is_string()) return std::nullopt;
        hand_over.args.push_back(arg.get<std::string>());
    }
    hand_over.cwd = cwd->get<std::string>();
    return hand_over;
}

std::wstring instance_mutex_name(std::string_view identifier) {
    // "Local\" is the namespace of the logon session: every session runs its own instance.
    return L"Local\\" + win32::widen(identifier) + L".instance";
}

std::wstring instance_window_class(std::string_view identifier) { return win32::widen(identifier) + L".instance"; }

Result<std::optional<InstanceGuard>> InstanceGuard::claim(std::string_view identifier) {
    InstanceGuard guard;
    guard.identifier_ = std::string(identifier);
    guard.mutex_.reset(CreateMutexW(nullptr, FALSE, instance_mutex_name(identifier).c_str()));
    const DWORD error = GetLastError();
    if (!guard.mutex_) return fail("could not create the single-instance guard: " + win32::win32_error_text(error));
    if (error == ERROR_ALREADY_EXISTS) return std::optional<InstanceGuard>{};
    return std::optional<InstanceGuard>(std::move(guard));
}

Status InstanceGuard::listen(std::function<void(HandOver)> on_hand_over) {
    on_hand_over_ = std::make_shared<std::function<void(HandOver)>>(std::move(on_hand_over));
    auto window = MessageWindow::create(
        instance_window_class(identifier_), L"Noctavo", MessageWindow::Kind::message_only,
        [handler = on_hand_over_](UINT message, WPARAM, LPARAM l) -> std::optional<LRESULT> {
            if (message != WM_COPYDATA) return std::nullopt;
            const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(l);
            if (copy == nullptr || copy->dwData != kHandOverTag) return FALSE;
            auto hand_over = decode_hand_over(std::string_view(static_cast<const char*>(copy->lpData), copy->cbData));
            if (!hand_over) return FALSE;
            (*handler)(std::move(*hand_over));
            return TRUE;
        });
    if (!window) return Error{window.error()};
    window_ = std::move(*window);
    return {};
}

Status hand_over_to_running_instance(std::string_view identifier, const HandOver& hand_over,
                                     std::chrono::milliseconds patience) {
    const std::wstring window_class = instance_window_class(identifier);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    HWND window = nullptr;
    for (;;) {
        window = FindWindowExW(HWND_MESSAGE, nullptr, window_class.c_str(), nullptr);
        if (window != nullptr || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (window == nullptr) return fail("the running Noctavo did not answer");

    // The running instance may bring its window up for us.
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid != 0) AllowSetForegroundWindow(pid);
    // Opened while its window stands, so that the number still names that process.
    const UniqueHandle running(pid != 0 ? OpenProcess(SYNCHRONIZE, FALSE, pid) : nullptr);

    const std::string bytes = encode_hand_over(hand_over);
    COPYDATASTRUCT copy{};
    copy.dwData = kHandOverTag;
    copy.cbData = static_cast<DWORD>(bytes.size());
    copy.lpData = const_cast<char*>(bytes.data());
    DWORD_PTR answer = FALSE;
    const auto remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const UINT timeout = static_cast<UINT>(std::max<long long>(remaining.count(), 1000));
    if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG, timeout,
                             &answer) ||
        answer != TRUE) {
        // Its window went first: the instance is ending (it hung, and was ended). Its guard
        // goes only with the last of its handles, once the process is gone.
        if (running && !IsWindow(window)) (void)WaitForSingleObject(running.get(), timeout);
        return fail("the running Noctavo did not take the command line");
    }
    return {};
}

HandOver this_launch() {
    HandOver launch;
    int count = 0;
    const UniqueLocalMemory<wchar_t*> words(CommandLineToArgvW(GetCommandLineW(), &count));
    if (words) {
        for (int i = 0; i < count; ++i) launch.args.push_back(win32::narrow(words.get()[i]));
    }
    std::wstring folder(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
        if (length == 0) {
            folder.clear();
            break;
        }
        if (length < folder.size()) {
            folder.resize(length);
            break;
        }
        folder.resize(length);
    }
    launch.cwd = win32::narrow(folder);
    return launch;
}

}  // namespace noctavo::shell
