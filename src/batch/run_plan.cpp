/*
 * Decides how a run starts by comparing the journal's last run with today's month and this
 * command's terms. The terms are compared as one string, so their order and spelling in
 * `journal_terms` must stay stable, or an unfinished run already in a journal would be refused.
 */
#include "batch/run_plan.hpp"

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

RunPlan plan_run(const BatchOptions& options, const Journal& journal, CalendarDate today) {
    const std::optional<JournalRun>& last = journal.run();
    // `new_run` is tested before anything else, so it also passes over an unfinished run.
    if (!last || options.new_run) return {RunPlan::Kind::begin, today, {}};
    const std::string period = Journal::iso_date(last->date).substr(0, 7);
    if (last->finished) {
        // Another command (other outputs, a tag) is another run of its own.
        if (last->date.year == today.year && last->date.month == today.month &&
            last->terms == journal_terms(options))
            return {RunPlan::Kind::finished, last->date,
                    "the run of " + period + " is finished (begun " + shown_time(last->begun) +
                        "); --new-run to start another"};
        return {RunPlan::Kind::begin, today, {}};
    }
    if (last->terms != journal_terms(options))
        return {RunPlan::Kind::refused, last->date,
                "the run of " + shown_time(last->begun) + " is unfinished and was begun as '" +
                    last->terms + "', not '" + journal_terms(options) +
                    "': run it as it was begun to continue it, or give --new-run to start "
                    "another"};
    // Keeps the date the run began with, even when it is continued in a later month.
    return {RunPlan::Kind::resume, last->date, "continuing the run of " + shown_time(last->begun)};
}

}  // namespace acctstmt::batch
