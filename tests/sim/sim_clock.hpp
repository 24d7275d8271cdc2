#pragma once
// A clock that always tells the date it was given (12-21-2026 unless set).

#include <array>
#include <cstdio>
#include <string>

#include "platform/clock.hpp"

namespace acctstmt::sim {

class SimClock : public Clock {
public:
    SimClock() = default;
    explicit SimClock(CalendarDate date) : date_(date) {}

    CalendarDate today() override { return date_; }
    // Noon of the day, a second later at each call: events keep their order.
    std::string timestamp() override {
        std::array<char, 32> text{};
        std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT12:%02d:%02d", date_.year,
                      date_.month, date_.day, ticks_ / 60 % 60, ticks_ % 60);
        ++ticks_;
        return text.data();
    }
    void set(CalendarDate date) { date_ = date; }

private:
    CalendarDate date_{2026, 12, 21};
    int ticks_ = 0;
};

}  // namespace acctstmt::sim
