/*
 * Checks two misuses of the application handle: asking for state that was never registered ends
 * the process with a message, and a desktop without its notifier makes the constructor throw.
 */
#include "core/app/app_handle.h"

#include <gtest/gtest.h>

#include "platform/fake/fake_desktop.h"

namespace noctavo {
namespace {

TEST(AppHandleDeathTest, StateBeforeRegistrationStopsWithTheShellMessage) {
    fake::FakeDesktop fakes;
    const AppHandle app(fakes.desktop());
    EXPECT_DEATH(app_state(app), "state\\(\\) called before manage\\(\\) for noctavo_lib::AppState");
}

TEST(AppHandle, RefusesAMissingService) {
    fake::FakeDesktop fakes;
    Desktop desktop = fakes.desktop();
    desktop.notifier.reset();
    EXPECT_THROW(AppHandle{desktop}, std::invalid_argument);
}

}  // namespace
}  // namespace noctavo
