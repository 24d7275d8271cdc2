#pragma once

namespace acctstmt {

struct CalendarDate {
    int year;
    int month;  // 1-12
    int day;    // 1-31
};

class Clock {
public:
    virtual ~Clock() = default;
    virtual CalendarDate today() = 0;
};

}  // namespace acctstmt
