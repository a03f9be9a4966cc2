#pragma once
// The validity period of the job being prepared: from the ten validity settings and the schedule,
// kept between 3 minutes and 24 hours, in minutes for the gateway (0 = the gateway's default).
#include <cstdint>

#include "foundation/ClientState.h"

namespace client {

struct ValidityPeriod {
    bool UseDefaultLifeTime = false;
    bool OnlyForSpecificSMSTypes = false;
    int32_t LifeTimeValue = 0;
    int16_t LifeTimeUnit = 0;  // 0 minutes, 1 hours
    bool operator==(const ValidityPeriod&) const = default;
};

bool IsPeriodicSending(const DeferredDeliverySettingsRecord& schedule);
ValidityPeriod LimitValidityPeriod(ValidityPeriod period);
ValidityPeriod GetValidityPeriod(const ValidityPeriodSettingsRecord& settings,
                                 const DeferredDeliverySettingsRecord& schedule, bool periodic);
ValidityPeriod GetValidityPeriodForCurrentJob(const ClientState& state);
int32_t GetValidityPeriodInMinutes(const ClientState& state, bool isSpecificType);

}  // namespace client
