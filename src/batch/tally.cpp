/*
 * Words the progress line and the closing summary of a run from its counters. Both build a single
 * line from left to right, and the options decide which parts appear. Printed and failed
 * statements and skipped customers are always named in the summary, while rarer outcomes show up
 * only when they are not zero.
 */
#include "batch/tally.hpp"

#include <cmath>
#include <ostream>

#include "batch/options.hpp"
#include "rows/export_text.hpp"

namespace acctstmt::batch {

std::string progress_text(const Progress& p, bool mail, double elapsed_seconds) {
    std::string text = "acctstmt-batch: " + std::to_string(p.customers_done) + "/" +
                       std::to_string(p.customers_total) + " customers, " +
                       std::to_string(p.statements) +
                       (mail ? " printed, " + std::to_string(p.mailed) + " mailed, "
                             : std::string(" statements, ")) +
                       std::to_string(p.failures) + " failed";
    // Needs at least one finished customer to divide by, and drops the estimate once all are done.
    if (p.customers_done > 0 && p.customers_done < p.customers_total) {
        const double left =
            elapsed_seconds / p.customers_done * (p.customers_total - p.customers_done);
        const long seconds = std::lround(left);
        text += ", " + std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") +
                std::to_string(seconds % 60) + " left";
    }
    return text;
}

void write_summary(std::ostream& err, const Tally& t, const BatchOptions& options,
                   const SummaryTerms& terms) {
    const char* done = options.list ? " listed, " : " printed, ";
    // Comes second so that a dry run's wording wins over the listing's.
    if (options.dry_run) done = " to print, ";
    err << "acctstmt-batch: " << counted(t.progress.statements, "statement") << done;
    if (terms.mail) err << t.progress.mailed << (options.dry_run ? " to mail, " : " mailed, ");
    // Four reasons for skipping are added into one number; only the last two are also broken out
    // in brackets.
    err << counted(t.repeated + t.without_balance + t.mailed_before + t.done_before, "customer")
        << " skipped";
    if (t.done_before > 0) err << " (" << t.done_before << " done before in this run)";
    if (t.mailed_before > 0)
        err << " (" << t.mailed_before << " mailed before, in " << terms.log_name << ')';
    err << ", " << t.progress.failures << " failed";
    if (t.refused > 0) err << ", " << counted(t.refused, "address") << " refused";
    if (t.uncertain > 0) err << ", " << t.uncertain << " uncertain";
    if (t.reprinted > 0) err << ", " << t.reprinted << " printed again";
    // Ends the line here, because the counts below are of things a dry run does not do.
    if (options.dry_run) {
        err << "; nothing was printed, mailed or written\n";
        return;
    }
    // With a queue, jobs are reported in place of bytes; a listing without one shows neither.
    if (terms.queue) {
        err << ", " << counted(t.jobs_printed, "job") << " printed, " << t.jobs_failed
            << " failed, " << t.jobs_waiting << " waiting";
    } else if (!options.list) {
        err << ", " << counted(t.bytes_printed, "byte") << " printed";
    }
    if (terms.pdfs) err << ", " << counted(t.pdfs_written, "PDF") << " written";
    err << '\n';
}

}  // namespace acctstmt::batch
