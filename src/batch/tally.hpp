#pragma once
// What a month-end run has done so far, and the summary line that says it.

#include <cstdint>
#include <iosfwd>
#include <string>

namespace acctstmt::batch {

struct BatchOptions;

// How far the run is, after each customer.
struct Progress {
    std::uint32_t customers_done = 0;
    std::uint32_t customers_total = 0;  // the customers the run considers
    std::uint32_t statements = 0;       // printed, or listed
    std::uint32_t mailed = 0;
    std::uint32_t failures = 0;
};

struct Tally {
    Progress progress;
    std::uint32_t repeated = 0;         // customers whose names came before
    std::uint32_t without_balance = 0;  // --with-balance: nothing owed
    std::uint64_t bytes_printed = 0;
    std::uint32_t pdfs_written = 0;
    std::uint32_t contact_notes = 0;  // lines of the contacts not used as they stand
    std::uint32_t mailed_before = 0;  // in the sent log already
    std::uint32_t refused = 0;        // addresses the server refused: printed instead
    std::uint32_t done_before = 0;    // delivered, skipped or failed before this continue
    std::uint32_t uncertain = 0;      // messages that may have gone: named, not sent again
    std::uint32_t reprinted = 0;      // maybe not on paper after a stop: printed again
    std::uint32_t jobs_printed = 0;   // --queue: jobs the queue says printed
    std::uint32_t jobs_failed = 0;    // jobs that ended otherwise: they go again
    std::uint32_t jobs_waiting = 0;   // jobs still in the queue at the end

    // Something the operator should look at: exit status 1.
    bool findings() const {
        return progress.failures > 0 || contact_notes > 0 || refused > 0 || uncertain > 0 ||
               jobs_failed > 0 || jobs_waiting > 0;
    }
};

// The progress line: "acctstmt-batch: 120/1791 customers, 118 statements, 0 failed, 2:05
// left"; `mail`: printed and mailed are counted apart.
std::string progress_text(const Progress& p, bool mail, double elapsed_seconds);

// What the summary line tells besides the counts.
struct SummaryTerms {
    bool mail = false;     // mailed counts are shown
    bool pdfs = false;     // PDFs were written
    bool queue = false;    // statements went as print jobs
    std::string log_name;  // the sent log, with --mail
};

// "acctstmt-batch: 3 statements printed, 0 customers skipped, ...", a line.
void write_summary(std::ostream& err, const Tally& tally, const BatchOptions& options,
                   const SummaryTerms& terms);

}  // namespace acctstmt::batch
