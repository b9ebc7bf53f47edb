// The Windows body of the file store reads a file on a disk and nothing else: a pipe or a
// device that a name leads to is neither read nor waited on.
#include "core/ports/file_store.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <system_error>

#include "handles/win32.h"

namespace noctavo {
namespace {

TEST(WindowsFileStore, ReadsNeitherAPipeNorADevice) {
    const std::wstring pipe = L"\\\\.\\pipe\\noctavo-file-store-" + std::to_wstring(GetCurrentProcessId());
    // A pipe whose server never writes: a read from it waits until the server goes.
    UniqueHandle server(
        CreateNamedPipeW(pipe.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
    ASSERT_TRUE(server) << GetLastError();
    for (const std::filesystem::path path : {std::filesystem::path(pipe), std::filesystem::path(L"NUL")}) {
        SCOPED_TRACE(path.string());
        std::future<std::error_code> read = std::async(std::launch::async, [&path] {
            std::string bytes;
            return read_whole_file(path, bytes);
        });
        if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << "the read waited";
            server.reset();
        }
        EXPECT_EQ(read.get(), std::errc::no_such_device_or_address);
    }
}

}  // namespace
}  // namespace noctavo
