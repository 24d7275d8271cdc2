/*
 * Reports on the run held in the journal by pairing the customers of the customer file with their
 * journal entries, one row each. write_report builds the index of customers, then passes it slice
 * by slice to rows_of_part, which reads the slice's records, looks their keys up in the journal
 * and writes the rows. One array of counts is shared by all slices and feeds the closing summary.
 * Rows go to io.out, while the summary and the messages go to io.err, so the two never mix.
 */
#include "batch/report.hpp"

#include <algorithm>
#include <ostream>
#include <unordered_set>

#include "base/failure.hpp"
#include "batch/customer_index.hpp"
#include "batch/pipeline.hpp"
#include "batch/run_texts.hpp"
#include "data/customer_file.hpp"
#include "data/record_stream.hpp"
#include "rows/export_text.hpp"
#include "rows/row_writer.hpp"

namespace acctstmt::batch {

namespace {

const char* state_name(CustomerState state) {
    switch (state) {
    case CustomerState::open: return "open";
    case CustomerState::delivered: return "delivered";
    case CustomerState::uncertain: return "uncertain";
    case CustomerState::failed: return "failed";
    case CustomerState::skipped: return "skipped";
    }
    // Reached only by a value outside the cases above.
    return "open";
}

// The columns of the report.
RowWriter report_writer(std::ostream& out, RowFormat format) {
    // The first list sets the cell order that fill relies on. The second refers to those cells by
    // index and leaves out 5, the time, so moving a column means changing both lists and fill.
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
    // A reference "A1" with the PDF "x.pdf" gives "A1 x.pdf", and an empty reference gives "x.pdf"
    // with no leading space. For mail the PDF is left out even when the entry has one.
    cells[6].text = !e ? ""
                    : e->pdf.empty() || e->channel == "mail"
                        ? e->reference
                        : e->reference + (e->reference.empty() ? "" : " ") + e->pdf;
}

// The rows of the customers from `from` to `to` of `customers`, counted in `counts`; the run's
// end when the journal cannot be read or the rows' reader is gone.
std::optional<ToolEnd> rows_of_part(BatchIo& io, RecordStream& names,
                                    const std::vector<std::uint32_t>& customers, std::size_t from,
                                    std::size_t to, RowWriter& rows, std::uint32_t (&counts)[5]) {
    // The part's records, read once: for their keys, and then for their rows.
    std::vector<CustomerRecord> records(to - from);
    // Parallel to records: keys[i - from] belongs to customers[i].
    std::vector<std::string> keys;
    std::unordered_set<std::string> wanted;
    for (std::size_t i = from; i < to; ++i) {
        // The index listed this record earlier in the same report, so a failed read is taken as
        // the file having changed. write_report catches the throw.
        if (!names.read(customers[i], records[i - from]))
            throw DataChanged(customer_file_name, customers[i]);
        const CustomerFields fields(records[i - from]);
        // The key is built from the lossless form of the names, not the readable form shown in the
        // cells.
        keys.push_back(
            Journal::key(lossless_field(fields.last_name()), lossless_field(fields.first_name())));
        wanted.insert(keys.back());
    }
    const Result<Journal> journal = Journal::read_of(io.journal->text, wanted);
    if (!journal) {
        io.err << program << ": " << journal.said_in(io.journal->name) << '\n';
        return ToolEnd{ToolStatus::unusable};
    }
    // Reused for every row, which works because fill assigns all seven texts and leaves nothing of
    // the customer before.
    std::vector<RowCell> cells(7);
    for (std::size_t i = from; i < to; ++i) {
        const auto found = journal.value().entries().find(keys[i - from]);
        const JournalEntry* e = found == journal.value().entries().end() ? nullptr : &found->second;
        // The state's numeric value is the index, so a further state needs a larger array here and
        // in write_report.
        ++counts[static_cast<int>(e ? e->state : CustomerState::open)];
        fill(cells, customers[i], CustomerFields(records[i - from]), e);
        rows.row(cells);
        if (!io.out) return ToolEnd{ToolStatus::output_failed};
    }
    return std::nullopt;
}

}  // namespace

ToolEnd write_report(const BatchOptions& options, BatchIo& io) {
    // Past this check the run can be dereferenced for the summary below.
    if (!io.journal || !io.journal->past.run()) {
        io.err << program << ": no month-end run is in "
               << (io.journal ? io.journal->name : std::string("the journal")) << '\n';
        return {ToolStatus::unusable};
    }
    RecordStream names(io.files, customer_layout.record_length);
    if (!names.open_or_say(customer_file_name, program, io.err)) return {ToolStatus::unusable};
    RowWriter rows = report_writer(io.out, options.format);
    // Written before the customers are indexed, so a later failure leaves the header, and perhaps
    // some rows, in the output.
    rows.header();
    std::uint32_t counts[5] = {};
    try {
        // Each pair of names once, at its first record, as the run takes them.
        CustomerIndex customers;
        customers.build(names, 1);
        const std::vector<std::uint32_t>& records = customers.records();
        // The customers' states a part of the shop at a time: what is held stays small at any
        // size of shop or journal.
        const std::size_t part = std::max<std::size_t>(io.report_part, 1);
        // With 250 customers and a part of 100 the slices are 0 to 100, 100 to 200 and 200 to 250.
        // A part of 0 would never advance, hence the minimum of 1.
        for (std::size_t from = 0; from < records.size(); from += part) {
            if (const std::optional<ToolEnd> ended = rows_of_part(
                    io, names, records, from, std::min(records.size(), from + part), rows, counts))
                return *ended;
        }
    } catch (const RuntimeFailure& f) {
        io.err << program << ": reading " << customer_file_name << ": "
               << failure_message(f.number()) << '\n';
        return {ToolStatus::unusable};
    } catch (const DataChanged& c) {
        io.err << program << ": " << c.what() << '\n';
        return {ToolStatus::unusable};
    }
    const JournalRun& run = *io.journal->past.run();
    io.err << program << ": the run of " << Journal::iso_date(run.date).substr(0, 7) << " (begun "
           << shown_time(run.begun) << ") is " << (run.finished ? "finished" : "unfinished") << ": "
           << counts[static_cast<int>(CustomerState::delivered)] << " delivered, "
           << counts[static_cast<int>(CustomerState::open)] << " open, "
           << counts[static_cast<int>(CustomerState::uncertain)] << " uncertain, "
           << counts[static_cast<int>(CustomerState::failed)] << " failed, "
           << counts[static_cast<int>(CustomerState::skipped)] << " skipped\n";
    // Only uncertain customers turn the status into findings; failed or open ones, or an
    // unfinished run, still end in ok.
    const bool unsure = counts[static_cast<int>(CustomerState::uncertain)] > 0;
    return {unsure ? ToolStatus::findings : ToolStatus::ok};
}

}  // namespace acctstmt::batch
