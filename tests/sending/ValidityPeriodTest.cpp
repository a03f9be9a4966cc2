/*
 * Checks two functions on validity periods. LimitValidityPeriod is fed a table of value and unit
 * pairs, while GetValidityPeriodInMinutes is asked repeatedly about one ClientState that is
 * changed step by step, so each expectation there depends on the assignments above it.
 */
#include <gtest/gtest.h>

#include "sending/ValidityPeriod.h"

using namespace client;

TEST(ValidityPeriod, LimitKeepsThreeMinutesToTwentyFourHours) {
    // Unit 0 is minutes and 1 is hours, and limiting may change the unit: 1441 minutes become 24
    // hours, 0 hours become 3 minutes. An unknown unit such as 7 passes through unchanged.
    struct Case {
        int32_t value;
        int16_t unit;
        int32_t expectedValue;
        int16_t expectedUnit;
    } cases[] = {
        {2, 0, 3, 0},   {3, 0, 3, 0},     {1440, 0, 1440, 0}, {1441, 0, 24, 1}, {1500, 0, 24, 1},
        {0, 1, 3, 0},   {-5, 1, 3, 0},    {1, 1, 1, 1},       {24, 1, 24, 1},   {25, 1, 24, 1},
        {-1, 0, 3, 0},  {500, 7, 500, 7},
    };
    for (const Case& c : cases) {
        ValidityPeriod in{false, true, c.value, c.unit};
        const ValidityPeriod out = LimitValidityPeriod(in);
        EXPECT_EQ(out.LifeTimeValue, c.expectedValue) << c.value << "/" << c.unit;
        EXPECT_EQ(out.LifeTimeUnit, c.expectedUnit) << c.value << "/" << c.unit;
        EXPECT_TRUE(out.OnlyForSpecificSMSTypes);
    }
}

TEST(ValidityPeriod, MaskChoosesTheSideAndModes) {
    ClientState s;
    auto& v = s.ValidityPeriodSettings;
    v.SingleSMSValidityPeriodMode = 1;
    v.SingleSMSSpecificSettingLifeTime = 90;
    v.SingleSMSSpecificSettingLifeTimeUnit = 0;
    v.PeriodicSMSValidityPeriodMode = 3;
    s.DeferredDeliverySettings.WaitingTime = "150";
    s.DeferredDeliverySettings.WaitingPeriod = 0;  // seconds: 150 / 60 = 2.5 -> 2 -> limited to 3

    EXPECT_EQ(GetValidityPeriodInMinutes(s, false), 0);  // NNN
    v.SingleSMSUseUserDefinedLifeTime = true;
    EXPECT_EQ(GetValidityPeriodInMinutes(s, false), 90);  // YNN
    s.DeferredDeliverySettings.UseDeferredDeliveryTime = true;
    s.DeferredDeliverySettings.PeriodicSMS = true;
    EXPECT_EQ(GetValidityPeriodInMinutes(s, false), 0);  // YNY
    v.PeriodicSMSUseUserDefinedLifeTime = true;
    EXPECT_EQ(GetValidityPeriodInMinutes(s, false), 3);  // YYY, waiting time in seconds
    // Unit 2 is hours: 30 hours are 1800 minutes, cut to 1440. Unit 4 below exceeds the limit as
    // well.
    s.DeferredDeliverySettings.WaitingPeriod = 2;
    s.DeferredDeliverySettings.WaitingTime = "30";
    EXPECT_EQ(GetValidityPeriodInMinutes(s, false), 24 * 60);
    s.DeferredDeliverySettings.WaitingPeriod = 4;
    EXPECT_EQ(GetValidityPeriodInMinutes(s, false), 24 * 60);
    s.DeferredDeliverySettings.WaitingPeriod = 9;  // no unit: no limiting, value 0 minutes
    EXPECT_EQ(GetValidityPeriodInMinutes(s, false), 0);
    v.PeriodicSMSValidityPeriodMode = 2;
    EXPECT_EQ(GetValidityPeriodInMinutes(s, false), 3);  // singleshot
    // Now the second argument decides: false gives 0, true gives the 3 minutes of mode 2.
    v.PeriodicSMSUseUDSettingsOnlyForSpecificSMSTypes = true;
    EXPECT_EQ(GetValidityPeriodInMinutes(s, false), 0);
    EXPECT_EQ(GetValidityPeriodInMinutes(s, true), 3);
}
