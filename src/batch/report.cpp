/*
 * Walks names.dat once, matches each customer's names against the journal's entries, and writes
 * the row to `io.out` as soon as it is filled. A tally by state builds up alongside and goes to
 * `io.err` at the end, so the table stays free of messages. Without a recorded run, or when
 * names.dat cannot be opened, it stops before the header is written.
 */
#include "batch/report.hpp"

#include <ostream>
#include <unordered_set>

#include "base/failure.hpp"
#include "batch/run_texts.hpp"
#include "data/customer_file.hpp"
#include "data/record_stream.hpp"
#include "rows/export_text.hpp"
#include "rows/row_writer.hpp"

namespace acctstmt::batch {

namespace {

constexpr const char* program = "acctstmt-batch";

// A value outside the enumerators falls through the switch and reads as "open".
const char* state_name(CustomerState state) {
    switch (state) {
    case CustomerState::open: return "open";
    case CustomerState::delivered: return "delivered";
    case CustomerState::uncertain: return "uncertain";
    case CustomerState::failed: return "failed";
    case CustomerState::skipped: return "skipped";
    }
    return "open";
}

// The columns of the report.
RowWriter report_writer(std::ostream& out, RowFormat format) {
    // The second list points into the first by position and leaves out 5, the time. `fill` writes
    // its cells by the same positions, so a column added or moved must change in all three places.
    return RowWriter(out, format,
                     {{"record", ColumnKind::number},
                      {"last_name", ColumnKind::note},
                      {"first_name", ColumnKind::note},
                      {"channel", ColumnKind::note},
                      {"state", ColumnKind::note},
                      {"time", ColumnKind::note},
                      {"reference", ColumnKind::note}},
                     {{0, 7, "RECORD"},
                      {1, 14, "LAST NAME"},
                      {2, 12, "FIRST NAME"},
                      {3, 7, "CHANNEL"},
                      {4, 9, "STATE"},
                      {6, 26, "REFERENCE"}},
                     "\r\n");
}

// A customer's cells: what its journal entry says, or an open state without one.
void fill(std::vector<RowCell>& cells, std::uint32_t record, CustomerFields fields,
          const JournalEntry* e) {
    cells[0].text = std::to_string(record);
    cells[1].text = readable(fields.last_name());
    cells[2].text = readable(fields.first_name());
    cells[3].text = e ? e->channel : "";
    cells[4].text = state_name(e ? e->state : CustomerState::open);
    if (e && e->reprint) cells[4].text += " (to print again)";
    cells[5].text = e ? e->time : "";
    // A PDF's name follows the reference with one space: "12" and "a.pdf" give "12 a.pdf", and an
    // empty reference gives just "a.pdf". Mail rows show the reference alone, even when a PDF is
    // recorded.
    cells[6].text = !e ? ""
                    : e->pdf.empty() || e->channel == "mail"
                        ? e->reference
                        : e->reference + (e->reference.empty() ? "" : " ") + e->pdf;
}

}  // namespace

ToolEnd write_report(const BatchOptions& options, BatchIo& io) {
    // The later dereferences of `io.journal` and of `journal.run()` rely on this check.
    if (!io.journal || !io.journal->past.run()) {
        io.err << program << ": no month-end run is in "
               << (io.journal ? io.journal->name : std::string("the journal")) << '\n';
        return {ToolStatus::unusable};
    }
    const Journal& journal = io.journal->past;
    RecordStream names(io.files, customer_layout.record_length);
    if (!names.open_or_say(customer_file_name, program, io.err)) return {ToolStatus::unusable};
    RowWriter rows = report_writer(io.out, options.format);
    rows.header();
    // One set of seven cells serves every row; `fill` overwrites each of them, so nothing carries
    // over from the customer before.
    std::vector<RowCell> cells(7);
    // Indexed by the enumerator's value, so it needs a slot for every state.
    std::uint32_t counts[5] = {};
    std::unordered_set<std::string> seen;
    try {
        for (auto record = names.next(); !record.empty(); record = names.next()) {
            const CustomerFields fields(record);
            const std::string key = Journal::key(lossless_field(fields.last_name()),
                                                 lossless_field(fields.first_name()));
            // A pair of names seen before is the same customer: its first record counts.
            if (!seen.insert(key).second) continue;
            const JournalEntry* e = journal.find(lossless_field(fields.last_name()),
                                                 lossless_field(fields.first_name()));
            // A customer without an entry counts as open, as `fill` shows it, so the counts add up
            // to the rows.
            ++counts[static_cast<int>(e ? e->state : CustomerState::open)];
            fill(cells, names.number(), fields, e);
            rows.row(cells);
            // Once the output fails, the walk ends without a summary.
            if (!io.out) return {ToolStatus::output_failed};
        }
    } catch (const RuntimeFailure& f) {
        // A read failure midway leaves the rows already written in place, but no summary follows
        // them.
        io.err << program << ": reading " << customer_file_name << ": "
               << failure_message(f.number()) << '\n';
        return {ToolStatus::unusable};
    }
    const JournalRun& run = *journal.run();
    // The first seven characters of the date are its year and month: "2026-12-31" gives "2026-12".
    io.err << program << ": the run of " << Journal::iso_date(run.date).substr(0, 7) << " (begun "
           << shown_time(run.begun) << ") is " << (run.finished ? "finished" : "unfinished") << ": "
           << counts[static_cast<int>(CustomerState::delivered)] << " delivered, "
           << counts[static_cast<int>(CustomerState::open)] << " open, "
           << counts[static_cast<int>(CustomerState::uncertain)] << " uncertain, "
           << counts[static_cast<int>(CustomerState::failed)] << " failed, "
           << counts[static_cast<int>(CustomerState::skipped)] << " skipped\n";
    // Uncertain deliveries alone decide the status; failed, skipped or open ones still end as ok.
    const bool unsure = counts[static_cast<int>(CustomerState::uncertain)] > 0;
    return {unsure ? ToolStatus::findings : ToolStatus::ok};
}

}  // namespace acctstmt::batch
