/*
 * Reads the clock once, so calendar fields, milliseconds and offset describe the same instant.
 */
#include <chrono>
#include <ctime>

#include "platform/system/local_time.h"

namespace sg {

LocalTime SystemLocalNow() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    // tm counts years from 1900 and months from 0; tm_gmtoff is in seconds, so 7200 gives 120
    // minutes.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec,
            static_cast<int>(ms), static_cast<int>(local.tm_gmtoff / 60)};
}

}  // namespace sg
