#include "system/linux_clock.hpp"

#include <array>
#include <ctime>
#include <fstream>

namespace acctstmt {

CalendarDate LinuxClock::today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return CalendarDate{1970, 1, 1};
    // tm_mon counts from 0: 11 becomes 12, December.
    return CalendarDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string LinuxClock::timestamp() {
    const std::time_t now = std::time(nullptr);
    if (now == stamped_) return stamp_;
    std::tm local{};
    std::array<char, 32> text{};
    if (localtime_r(&now, &local) == nullptr ||
        std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &local) == 0)
        return "1970-01-01T00:00:00";
    // Stored only after both conversions succeed, so the 1970 fallback is not cached.
    stamped_ = now;
    stamp_ = text.data();
    return stamp_;
}

std::string machine_boot() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string boot;
    if (!std::getline(in, boot)) return {};
    // A journal field: no tab, no line end.
    for (const char c : boot)
        if (c == '\t' || c == '\r') return {};
    return boot;
}

}  // namespace acctstmt
