#pragma once
// How a month-end run begins, from its journal: a new run, the continue of an unfinished one,
// nothing at all when the same command's run of the period has finished, or a refusal (an
// unfinished run begun with other options).

#include <string>

#include "batch/journal.hpp"
#include "batch/options.hpp"
#include "platform/clock.hpp"

namespace acctstmt::batch {

struct RunPlan {
    enum class Kind {
        begin,     // a new run
        resume,    // the journal's unfinished run goes on
        finished,  // the month-end has finished: nothing is sent
        refused,   // the unfinished run was begun with other options
        overdue,   // the unfinished run is older than a month-end lasts: it is to be settled
    };
    Kind kind = Kind::begin;
    CalendarDate date{};  // the statements' date: the run's own, whatever day it goes on
    std::string said;     // what the operator is told, without the program's name
};

// The options that decide what a run sends where, as its journal keeps them: a continue must
// have the same. (--start-at and --mail-log are overrides, not terms.)
std::string journal_terms(const BatchOptions& options);

// A run is a month-end, not a calendar month: for this many days after it began the same
// command goes on with it, or sends nothing once it has finished; then the next one begins.
inline constexpr int month_end_days = 20;

// `now`: the time as the journal writes it, for saying how long ago a run finished.
RunPlan plan_run(const BatchOptions& options, const Journal& journal, CalendarDate today,
                 std::string_view now = {});

// What the operator is told of an overdue run: how far it is, and how to settle it.
std::string overdue_text(const Journal& journal);

// A journal time as people read it: "2026-12-31 23:58".
std::string shown_time(std::string_view time);

// The journal's file name in the data directory.
inline constexpr const char* journal_file_name = "acctstmt-batch.journal";

}  // namespace acctstmt::batch
