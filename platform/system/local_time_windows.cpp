#include <windows.h>

#include "platform/system/local_time.h"

namespace sg {

LocalTime SystemLocalNow() {
    FILETIME utcFile{};
    ::GetSystemTimeAsFileTime(&utcFile);
    SYSTEMTIME utc{}, local{};
    ::FileTimeToSystemTime(&utcFile, &utc);
    // The zone's rule for that very moment, summer time included.
    ::SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
    FILETIME localFile{};
    ::SystemTimeToFileTime(&local, &localFile);
    const auto ticks = [](const FILETIME& f) {
        return static_cast<long long>((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
    };
    // 100 ns steps; rounded to whole minutes, as every zone's offset is.
    const long long diff = ticks(localFile) - ticks(utcFile);
    const int offset = static_cast<int>((diff + (diff >= 0 ? 300'000'000LL : -300'000'000LL)) / 600'000'000LL);
    return {local.wYear,   local.wMonth,  local.wDay,          local.wHour, local.wMinute,
            local.wSecond, local.wMilliseconds, offset};
}

}  // namespace sg
