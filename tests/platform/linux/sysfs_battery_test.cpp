/*
 * Points SysfsBattery at fixture trees of a laptop and a desktop, and passes its batteries to
 * battery_readings for the charging flag and percentage. An empty list means the machine has no
 * battery, while an absent optional means the class folder could not be read.
 */
#include "platform/linux/sysfs_battery.h"

#include <gtest/gtest.h>

#include "core/rules/rules.h"

namespace noctavo::platform {
namespace {

const std::string kPower = std::string(NOCTAVO_TEST_DATA) + "/platform/linux/fixtures/power";

TEST(SysfsBattery, ReadsSystemBatteriesOnly) {
    SysfsBattery source(kPower + "/laptop");
    const auto batteries = source.batteries();
    ASSERT_TRUE(batteries.has_value());
    ASSERT_EQ(batteries->size(), 2u);  // the mouse's battery is left out
    EXPECT_TRUE((*batteries)[0].readable);
    EXPECT_EQ((*batteries)[0].energy_full_wh, 0.0);
    EXPECT_EQ((*batteries)[0].state, BatteryState::unknown);
    // Charge pairs with the design voltage: 1.5 Ah and 4 Ah at 11.1 V.
    EXPECT_NEAR((*batteries)[1].energy_wh, 16.65, 1e-9);
    EXPECT_NEAR((*batteries)[1].energy_full_wh, 44.4, 1e-9);
    EXPECT_EQ((*batteries)[1].state, BatteryState::discharging);
}

TEST(SysfsBattery, FirstBatteryWithoutCapacityIsPassedOver) {
    SysfsBattery source(kPower + "/laptop");
    // The first battery has a full energy of 0.0 and so gives no percentage. The second decides:
    // 16.65 / 44.4 is 37.5 %, rounded to 38, and it is discharging, hence false.
    EXPECT_EQ(battery_readings(source.batteries()), (BatteryReadings{false, 38}));
}

TEST(SysfsBattery, DesktopWithoutBatteryNeverBlocks) {
    SysfsBattery source(kPower + "/desktop");
    const auto batteries = source.batteries();
    ASSERT_TRUE(batteries.has_value());
    EXPECT_TRUE(batteries->empty());
    EXPECT_EQ(battery_readings(batteries), BatteryReadings{});
}

TEST(SysfsBattery, MissingClassFolderIsAFailure) { EXPECT_FALSE(SysfsBattery("/nonexistent").batteries().has_value()); }

}  // namespace
}  // namespace noctavo::platform
