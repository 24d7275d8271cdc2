#pragma once

#include <string>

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
    // The local time now, for logs: "YYYY-MM-DDTHH:MM:SS".
    virtual std::string timestamp() = 0;
};

}  // namespace acctstmt
