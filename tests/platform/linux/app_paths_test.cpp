// The data folder follows the XDG base-directory rules.
#include "core/ports/app_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

using noctavo::app_cache_dir;
using noctavo::app_data_dir;

namespace {

struct Env {
    Env(const char* home, const char* data, const char* cache) {
        set("HOME", home);
        set("XDG_DATA_HOME", data);
        set("XDG_CACHE_HOME", cache);
    }
    static void set(const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
};

TEST(AppPaths, XdgDataHomeWins) {
    Env env("/home/u", "/data/x/", nullptr);
    EXPECT_EQ(*app_data_dir("com.quoxalabs.noctavo"), "/data/x/com.quoxalabs.noctavo");
    EXPECT_EQ(*app_cache_dir("com.quoxalabs.noctavo"), "/home/u/.cache/com.quoxalabs.noctavo");
}

TEST(AppPaths, DefaultsUnderHome) {
    Env env("/home/u", nullptr, nullptr);
    EXPECT_EQ(*app_data_dir("com.quoxalabs.noctavo"), "/home/u/.local/share/com.quoxalabs.noctavo");
}

TEST(AppPaths, RelativeXdgValueIsIgnored) {
    Env env("/home/u", "relative/data", "");
    EXPECT_EQ(*app_data_dir("id"), "/home/u/.local/share/id");
    EXPECT_EQ(*app_cache_dir("id"), "/home/u/.cache/id");
}

TEST(AppPaths, NothingToGoOnIsAnError) {
    Env env(nullptr, nullptr, nullptr);
    const auto dir = app_data_dir("id");
    ASSERT_FALSE(dir.ok());
    EXPECT_EQ(dir.error(), "could not find the user's folders: neither XDG_DATA_HOME nor HOME is set");
}

}  // namespace
