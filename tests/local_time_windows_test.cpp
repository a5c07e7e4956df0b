// The player's calendar on Windows, against the system's own clocks.
#include <gtest/gtest.h>
#include <windows.h>

#include "platform/system/local_time.h"

namespace {

long long Ticks(const SYSTEMTIME& s) {
    FILETIME f{};
    EXPECT_TRUE(::SystemTimeToFileTime(&s, &f));
    return static_cast<long long>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
}

}  // namespace

TEST(LocalTime, LessItsOffsetItIsTheSystemsUtcClockAndTheOffsetIsTheZones) {
    SYSTEMTIME utc{};
    ::GetSystemTime(&utc);
    const sg::LocalTime t = sg::SystemLocalNow();
    TIME_ZONE_INFORMATION zone{};
    const DWORD kind = ::GetTimeZoneInformation(&zone);
    // Bias counts west of Greenwich as positive, in minutes.
    const long bias = zone.Bias + (kind == TIME_ZONE_ID_DAYLIGHT ? zone.DaylightBias : zone.StandardBias);
    EXPECT_EQ(t.utcOffsetMinutes, -bias);
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(t.year);
    local.wMonth = static_cast<WORD>(t.month);
    local.wDay = static_cast<WORD>(t.day);
    local.wHour = static_cast<WORD>(t.hour);
    local.wMinute = static_cast<WORD>(t.minute);
    local.wSecond = static_cast<WORD>(t.second);
    local.wMilliseconds = static_cast<WORD>(t.millisecond);
    const long long late = Ticks(local) - t.utcOffsetMinutes * 600'000'000LL - Ticks(utc);  // 100 ns steps
    EXPECT_GE(late, 0);
    EXPECT_LT(late, 50'000'000);  // read within five seconds of each other
}
