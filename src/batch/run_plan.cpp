#include "batch/run_plan.hpp"

#include <optional>

#include "rows/export_text.hpp"

namespace acctstmt::batch {

std::string journal_terms(const BatchOptions& o) {
    // An output file wins over a queue, and the printer stands when neither is given.
    std::string terms = o.output  ? "file:" + *o.output
                        : o.queue ? "queue:" + *o.queue
                                  : std::string("printer");
    if (o.pdf_dir) terms += " pdf:" + *o.pdf_dir;
    if (o.mail) terms += " mail:" + *o.mail;
    if (o.with_balance) terms += " with-balance";
    if (!o.tag_message.empty()) terms += " tag:" + lossless_field(o.tag_message);
    return terms;
}

std::string shown_time(std::string_view time) {
    // Keeps up to the minute: "2026-12-31T23:58:07" becomes "2026-12-31 23:58". Shorter text
    // passes through uncut.
    std::string shown(time.substr(0, 16));
    if (shown.size() > 10 && shown[10] == 'T') shown[10] = ' ';
    return shown;
}

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long days_of(int year, int month, int day) {
    const int y = year - (month <= 2 ? 1 : 0);
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long of_era = y - era * 400;
    const long of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long of_cycle = of_era * 365 + of_era / 4 - of_era / 100 + of_year;
    return era * 146097 + of_cycle - 719468;
}

// Seconds since 1970 of a journal time "YYYY-MM-DDTHH:MM:SS", as if it were UTC (differences
// are what count); none when it does not read.
std::optional<long> seconds_of(std::string_view time) {
    const std::optional<CalendarDate> date = Journal::date_of(time.substr(0, 10));
    if (!date || time.size() < 19) return std::nullopt;
    const auto two = [&](std::size_t at) { return (time[at] - '0') * 10 + (time[at + 1] - '0'); };
    return days_of(date->year, date->month, date->day) * 86400 + two(11) * 3600 + two(14) * 60 +
           two(17);
}

// How long ago `then` was at `now`, for people: "2 minutes ago", "3 days ago".
std::string ago(std::string_view then, std::string_view now) {
    const std::optional<long> a = seconds_of(then);
    const std::optional<long> b = seconds_of(now);
    if (!a || !b || *b < *a) return "at " + shown_time(then);
    const long s = *b - *a;
    const auto said = [](long n, const char* unit) {
        return std::to_string(n) + ' ' + unit + (n == 1 ? "" : "s") + " ago";
    };
    if (s < 120) return said(s, "second");
    if (s < 2 * 3600) return said(s / 60, "minute");
    if (s < 2 * 86400) return said(s / 3600, "hour");
    return said(s / 86400, "day");
}

}  // namespace

RunPlan plan_run(const BatchOptions& options, const Journal& journal, CalendarDate today,
                 std::string_view now) {
    const std::optional<JournalRun>& last = journal.run();
    if (!last || options.new_run) return {RunPlan::Kind::begin, today, {}};
    // A run is a month-end: the days since it began decide, not the calendar's months.
    const std::optional<CalendarDate> begun =
        Journal::date_of(std::string_view(last->begun).substr(0, 10));
    const long age = begun ? days_of(today.year, today.month, today.day) -
                                 days_of(begun->year, begun->month, begun->day)
                           : month_end_days;
    const bool current = age < month_end_days;
    if (last->finished) {
        // Another command (other outputs, a tag) is another run of its own.
        if (current && last->terms == journal_terms(options))
            return {RunPlan::Kind::finished, last->date,
                    "the month-end begun " + shown_time(last->begun) + " finished " +
                        ago(last->ended, now) + "; --new-run to start another"};
        return {RunPlan::Kind::begin, today, {}};
    }
    if (last->terms != journal_terms(options))
        return {RunPlan::Kind::refused, last->date,
                "the run of " + shown_time(last->begun) + " is unfinished and was begun as '" +
                    last->terms + "', not '" + journal_terms(options) +
                    "': run it as it was begun to continue it, or give --new-run to start "
                    "another"};
    // A month-end left unfinished is settled on purpose, never carried on or dropped unsaid.
    if (!current && !options.resend_uncertain && !options.uncertain_delivered)
        return {RunPlan::Kind::overdue, last->date, {}};
    return {RunPlan::Kind::resume, last->date, "continuing the run of " + shown_time(last->begun)};
}

std::string overdue_text(const Journal& journal) {
    const JournalRun& run = *journal.run();
    // Only a run that mails has messages to settle.
    const bool mails = run.terms.find("mail:") != std::string::npos;
    return "the month-end begun " + shown_time(run.begun) + " is still unfinished " +
           std::to_string(month_end_days) + " days on (" +
           std::to_string(journal.count(CustomerState::delivered)) + " delivered, " +
           std::to_string(journal.count(CustomerState::uncertain)) + " uncertain, " +
           std::to_string(journal.count(CustomerState::open)) + " open in its journal): " +
           (mails ? "finish it with the same command and --resend-uncertain (the uncertain "
                    "messages sent again) or --uncertain-delivered (counted as delivered), or "
                    "begin the next month-end with --new-run"
                  : "begin the next month-end with --new-run");
}

}  // namespace acctstmt::batch
