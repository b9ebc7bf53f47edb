#include "windows_test_support.h"

#include <future>
#include <stdexcept>

namespace noctavo::testing {
namespace {

constexpr UINT kRunWork = WM_APP + 1;
constexpr const wchar_t* kWindowClass = L"NoctavoTestWindow";

std::wstring quoted(const std::wstring& text) {
    std::wstring out = L"\"";
    for (const wchar_t c : text) {
        if (c == L'"') out += L'\\';
        out += c;
    }
    return out + L"\"";
}

// Our environment with `changes` applied, as a block for CreateProcessW.
std::wstring environment_block(const std::map<std::wstring, std::wstring>& changes) {
    std::map<std::wstring, std::wstring> variables;
    const auto upper = [](std::wstring text) {
        CharUpperBuffW(text.data(), static_cast<DWORD>(text.size()));
        return text;
    };
    std::map<std::wstring, std::wstring> original_names;  // upper-case name -> name as written
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
        const std::wstring_view text(entry);
        const auto equals = text.find(L'=', 1);  // names of per-drive folders start with '='
        if (equals == std::wstring_view::npos) continue;
        const std::wstring name(text.substr(0, equals));
        variables[upper(name)] = std::wstring(text.substr(equals + 1));
        original_names[upper(name)] = name;
    }
    FreeEnvironmentStringsW(block);
    for (const auto& [name, value] : changes) {
        if (value.empty()) {
            variables.erase(upper(name));
        } else {
            variables[upper(name)] = value;
            original_names[upper(name)] = name;
        }
    }
    std::wstring out;
    for (const auto& [key, value] : variables) out += original_names[key] + L"=" + value + L'\0';
    out += L'\0';
    return out;
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* hook = reinterpret_cast<WindowThread::MessageHook*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (hook != nullptr && *hook) (*hook)(window, message, w, l);
    return DefWindowProcW(window, message, w, l);
}

}  // namespace

std::filesystem::path suite_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return std::filesystem::path(path).parent_path();
}

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::wstring>& arguments,
                           const std::map<std::wstring, std::wstring>& environment) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE child_in = nullptr, our_in = nullptr, our_out = nullptr, child_out = nullptr;
    if (!CreatePipe(&child_in, &our_in, &inheritable, 0) || !CreatePipe(&our_out, &child_out, &inheritable, 0)) {
        throw std::runtime_error("CreatePipe failed");
    }
    UniqueHandle child_input(child_in), child_output(child_out);
    input_.reset(our_in);
    output_.reset(our_out);
    SetHandleInformation(input_.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_.get(), HANDLE_FLAG_INHERIT, 0);

    std::wstring command_line = quoted(program.wstring());
    for (const auto& argument : arguments) command_line += L" " + quoted(argument);
    std::wstring block = environment_block(environment);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = child_input.get();
    startup.hStdOutput = child_output.get();
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                        block.data(), nullptr, &startup, &started)) {
        throw std::runtime_error("CreateProcessW failed for " + program.string());
    }
    process_.reset(started.hProcess);
    const UniqueHandle thread(started.hThread);
    pid_ = started.dwProcessId;
    // Read as it comes, so that a program writing much never blocks on a full pipe.
    reader_ = std::thread([this] {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(output_.get(), buffer, sizeof buffer, &read, nullptr) && read > 0)
            collected_.append(buffer, read);
    });
}

ChildProcess::~ChildProcess() {
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.get(), 1);
        WaitForSingleObject(process_.get(), 10'000);
    }
    input_.reset();
    if (reader_.joinable()) reader_.join();
}

void ChildProcess::close_input() { input_.reset(); }

std::optional<DWORD> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (WaitForSingleObject(process_.get(), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return code;
}

std::string ChildProcess::output() {
    if (reader_.joinable()) reader_.join();
    return collected_;
}

ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::wstring>& arguments,
                       const std::map<std::wstring, std::wstring>& environment, std::chrono::milliseconds timeout) {
    ChildProcess child(program, arguments, environment);
    child.close_input();
    ProgramRun run;
    run.exit_code = child.wait(timeout);
    if (run.exit_code) run.output = child.output();
    return run;
}

WindowThread::WindowThread(MessageHook on_message) : on_message_(std::move(on_message)) {
    std::promise<DWORD> started;
    auto id = started.get_future();
    thread_ = std::thread([&started] {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue exists from here on
        started.set_value(GetCurrentThreadId());
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (message.hwnd == nullptr && message.message == kRunWork) {
                (*reinterpret_cast<std::function<void()>*>(message.lParam))();
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    });
    thread_id_ = id.get();
    run_on_thread([] {
        WNDCLASSW window_class{};
        window_class.lpfnWndProc = window_procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = kWindowClass;
        RegisterClassW(&window_class);  // fails harmlessly when a former thread registered it
    });
}

WindowThread::~WindowThread() {
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
}

void WindowThread::run_on_thread(const std::function<void()>& work) {
    std::promise<void> done;
    std::function<void()> wrapped = [&] {
        work();
        done.set_value();
    };
    auto finished = done.get_future();
    PostThreadMessageW(thread_id_, kRunWork, 0, reinterpret_cast<LPARAM>(&wrapped));
    finished.get();
}

HWND WindowThread::create(const Spec& spec) {
    HWND window = nullptr;
    run_on_thread([&] {
        window = CreateWindowExW(0, kWindowClass, spec.title.c_str(), WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, spec.owner,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        if (window == nullptr) return;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&on_message_));
        if (spec.minimised) {
            ShowWindow(window, SW_SHOWMINNOACTIVE);
        } else if (spec.visible) {
            ShowWindow(window, SW_SHOWNOACTIVATE);
        }
    });
    if (window == nullptr) throw std::runtime_error("CreateWindowExW failed");
    return window;
}

void WindowThread::destroy(HWND window) {
    run_on_thread([window] { DestroyWindow(window); });
}

}  // namespace noctavo::testing
