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
        finished,  // the period's run has finished: nothing is sent
        refused,   // the unfinished run was begun with other options
    };
    Kind kind = Kind::begin;
    CalendarDate date{};  // the statements' date: the run's own, whatever day it goes on
    std::string said;     // what the operator is told, without the program's name
};

// The options that decide what a run sends where, as its journal keeps them: a continue must
// have the same. (--start-at and --mail-log are overrides, not terms.)
std::string journal_terms(const BatchOptions& options);

RunPlan plan_run(const BatchOptions& options, const Journal& journal, CalendarDate today);

// A journal time as people read it: "2026-12-31 23:58".
std::string shown_time(std::string_view time);

// The journal's file name in the data directory.
inline constexpr const char* journal_file_name = "acctstmt-batch.journal";

}  // namespace acctstmt::batch
