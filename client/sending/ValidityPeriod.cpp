/*
 * Turns the stored validity settings and the schedule into a lifetime in minutes.
 * GetValidityPeriodInMinutes asks GetValidityPeriodForCurrentJob, which decides whether the single
 * or the periodic settings apply; GetValidityPeriod then reads that side's mode, and
 * LimitValidityPeriod brings the result into range. Nothing is stored between calls, so a changed
 * setting takes effect at the next call.
 */
#include "sending/ValidityPeriod.h"

#include <cmath>

#include "vb/Conversion.h"
#include "vb/Val.h"

namespace client {

bool IsPeriodicSending(const DeferredDeliverySettingsRecord& schedule) {
    return schedule.UseDeferredDeliveryTime && schedule.PeriodicSMS;
}

ValidityPeriod LimitValidityPeriod(ValidityPeriod p) {
    if (p.LifeTimeUnit == 0) {
        if (p.LifeTimeValue < 3) {
            p.LifeTimeValue = 3;
        } else if (p.LifeTimeValue > 1440) {
            // The unit changes along with the value: 2000 minutes become 24 hours. From 3 to 1440
            // minutes the value stays in minutes, so 90 is kept as 90.
            p.LifeTimeValue = 24;
            p.LifeTimeUnit = 1;
        }
    } else if (p.LifeTimeUnit == 1) {
        if (p.LifeTimeValue < 1) {
            // Less than one hour falls back to the lower limit, which has to be expressed in
            // minutes.
            p.LifeTimeValue = 3;
            p.LifeTimeUnit = 0;
        } else if (p.LifeTimeValue > 24) {
            p.LifeTimeValue = 24;
        }
    }
    return p;
}

namespace {

// A whole number of the waiting time, rounded half to even; out of the 32-bit range it is
// treated as too large (it is limited to 24 hours afterwards).
int32_t RoundToLong(double v) {
    if (!std::isfinite(v) || v > 2147483647.0) return 2147483647;
    if (v < -2147483648.0) return -2147483647 - 1;
    return vb::CLng(v);
}

}  // namespace

ValidityPeriod GetValidityPeriod(const ValidityPeriodSettingsRecord& s, const DeferredDeliverySettingsRecord& schedule,
                                 bool periodic) {
    ValidityPeriod r;
    r.OnlyForSpecificSMSTypes = periodic ? s.PeriodicSMSUseUDSettingsOnlyForSpecificSMSTypes
                                         : s.SingleSMSUseUDSettingsOnlyForSpecificSMSTypes;
    const int32_t mode = periodic ? s.PeriodicSMSValidityPeriodMode : s.SingleSMSValidityPeriodMode;
    switch (mode) {
    case 1:
        r.LifeTimeValue = periodic ? s.PeriodicSMSSpecificSettingLifeTime : s.SingleSMSSpecificSettingLifeTime;
        r.LifeTimeUnit = periodic ? s.PeriodicSMSSpecificSettingLifeTimeUnit : s.SingleSMSSpecificSettingLifeTimeUnit;
        break;
    case 2:
        // Zero minutes is below the lower limit, so the limiting at the end makes it 3 minutes.
        r.LifeTimeValue = 0;
        r.LifeTimeUnit = 0;
        break;
    case 3: {
        // A single message has no waiting time to follow; value 0 is returned unlimited and later
        // yields 0 minutes.
        if (!periodic) return r;
        const double w = vb::Val(schedule.WaitingTime);
        switch (schedule.WaitingPeriod) {
        // The waiting time is in seconds here: 90 gives 1.5, rounded to 2 and then raised to 3
        // minutes.
        case 0: r.LifeTimeValue = RoundToLong(w / 60.0); r.LifeTimeUnit = 0; break;
        case 1: r.LifeTimeValue = RoundToLong(w); r.LifeTimeUnit = 0; break;
        case 2: r.LifeTimeValue = RoundToLong(w); r.LifeTimeUnit = 1; break;
        case 3:
        case 4:
        case 5: r.LifeTimeValue = 24; r.LifeTimeUnit = 1; break;
        default: return r;
        }
        break;
    }
    default:
        return r;
    }
    return LimitValidityPeriod(r);
}

ValidityPeriod GetValidityPeriodForCurrentJob(const ClientState& state) {
    const auto& s = state.ValidityPeriodSettings;
    const bool single = s.SingleSMSUseUserDefinedLifeTime;
    const bool periodicSide = s.PeriodicSMSUseUserDefinedLifeTime;
    const bool periodicJob = IsPeriodicSending(state.DeferredDeliverySettings);
    if (single && !periodicJob) return GetValidityPeriod(s, state.DeferredDeliverySettings, false);  // YNN, YYN
    if (periodicSide && periodicJob) return GetValidityPeriod(s, state.DeferredDeliverySettings, true);  // NYY, YYY
    ValidityPeriod def;
    def.UseDefaultLifeTime = true;
    return def;
}

int32_t GetValidityPeriodInMinutes(const ClientState& state, bool isSpecificType) {
    const ValidityPeriod p = GetValidityPeriodForCurrentJob(state);
    // A restriction to specific types yields 0 for other types, even when a lifetime is set.
    if (p.UseDefaultLifeTime || (!isSpecificType && p.OnlyForSpecificSMSTypes)) return 0;
    if (p.LifeTimeUnit == 0) return p.LifeTimeValue;
    if (p.LifeTimeUnit == 1) return p.LifeTimeValue * 60;
    return 0;
}

}  // namespace client
