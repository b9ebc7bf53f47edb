#pragma once
// What the Windows platform suite shares: where the programs it starts are, starting one
// with its own environment and pipes, and a thread that owns windows and pumps their
// messages.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "handles/win32.h"

namespace noctavo::testing {

// The folder of the running suite; the programs it starts are built beside it.
std::filesystem::path suite_folder();

// A program started with pipes for its standard input and output. Destroying it ends the
// program if it still runs.
class ChildProcess {
public:
    // `environment`: variables to set (or, with an empty value, to remove) on top of ours.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::wstring>& arguments,
                 const std::map<std::wstring, std::wstring>& environment = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    std::uint32_t pid() const { return pid_; }
    // Closes the program's standard input; the waiting test programs end then.
    void close_input();
    // Waits for the end; nullopt when it did not end in time.
    std::optional<DWORD> wait(std::chrono::milliseconds timeout);
    // Everything the program wrote, once it ended.
    std::string output();

private:
    UniqueHandle process_;
    UniqueHandle input_;
    UniqueHandle output_;
    std::uint32_t pid_ = 0;
    std::string collected_;
    std::thread reader_;
};

// Runs a program to its end (at most `timeout`) and gives its exit code and output.
struct ProgramRun {
    std::optional<DWORD> exit_code;
    std::string output;
};
ProgramRun run_program(const std::filesystem::path& program, const std::vector<std::wstring>& arguments,
                       const std::map<std::wstring, std::wstring>& environment = {},
                       std::chrono::milliseconds timeout = std::chrono::seconds(30));

// A thread with a message loop that creates top-level windows on request and hands every
// message they get to `on_message` (on that thread).
class WindowThread {
public:
    using MessageHook = std::function<void(HWND, UINT, WPARAM, LPARAM)>;
    explicit WindowThread(MessageHook on_message = {});
    ~WindowThread();
    WindowThread(const WindowThread&) = delete;
    WindowThread& operator=(const WindowThread&) = delete;

    struct Spec {
        std::wstring title;
        bool visible = true;
        bool minimised = false;
        HWND owner = nullptr;
    };
    HWND create(const Spec& spec);
    void destroy(HWND window);

private:
    void run_on_thread(const std::function<void()>& work);
    MessageHook on_message_;
    DWORD thread_id_ = 0;
    std::thread thread_;
};

}  // namespace noctavo::testing
