#include "platform/windows/toolhelp_process_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/base/utf8_path.h"
#include "windows_test_support.h"

namespace noctavo::platform {
namespace {

const ProcessInfo* find(const ProcessTable& table, std::uint32_t pid) {
    const auto& all = table.processes();
    const auto it = std::find_if(all.begin(), all.end(), [&](const ProcessInfo& p) { return p.pid == pid; });
    return it == all.end() ? nullptr : &*it;
}

TEST(ToolhelpProcessTable, AStartedChildIsListedWithItsFullPathUntilItEnds) {
    ToolhelpProcessTable table;
    table.refresh();
    ASSERT_NE(find(table, GetCurrentProcessId()), nullptr);
    const std::uint64_t before = table.generation();

    const auto program = testing::suite_folder() / "windows_test_child.exe";
    testing::ChildProcess child(program, {L"wait"});
    table.refresh();
    const ProcessInfo* listed = find(table, child.pid());
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->name, "windows_test_child.exe");
    ASSERT_TRUE(listed->exe_path);
    EXPECT_TRUE(std::filesystem::equivalent(path_from_utf8(*listed->exe_path), program)) << *listed->exe_path;
    EXPECT_NE(table.generation(), before);

    // A refresh with nothing new keeps the generation.
    const std::uint64_t with_child = table.generation();
    child.close_input();
    ASSERT_EQ(child.wait(std::chrono::seconds(30)), 0u);
    table.refresh();
    EXPECT_EQ(find(table, child.pid()), nullptr);
    EXPECT_NE(table.generation(), with_child);
}

TEST(ToolhelpProcessTable, AnUnchangedTableKeepsItsGeneration) {
    ToolhelpProcessTable table;
    table.refresh();
    // Other processes of the session may come and go meanwhile: look for one quiet pair
    // of refreshes among a few.
    bool unchanged = false;
    for (int attempt = 0; attempt < 20 && !unchanged; ++attempt) {
        const std::uint64_t generation = table.generation();
        table.refresh();
        unchanged = table.generation() == generation;
    }
    EXPECT_TRUE(unchanged);
}

TEST(ToolhelpProcessTable, OurOwnImagePathIsReadable) {
    const auto path = process_image_path(GetCurrentProcessId());
    ASSERT_TRUE(path);
    EXPECT_TRUE(
        std::filesystem::equivalent(path_from_utf8(*path), testing::suite_folder() / "windows_platform_tests.exe"));
    EXPECT_FALSE(process_image_path(0xFFFFFFF0u));
}

}  // namespace
}  // namespace noctavo::platform
