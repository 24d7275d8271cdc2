#include "batch/main_outputs.hpp"

#include <algorithm>
#include <ostream>

#include "batch/mail_setup.hpp"
#include "data/customer_file.hpp"
#include "data/transaction_file.hpp"
#include "rows/export_text.hpp"
#include "system/linux_clock.hpp"
#include "system/standard_streams.hpp"

namespace acctstmt::batch {

namespace {

// A cut line as the operator is shown it, on one line: its tabs as spaces, the rest as text
// from outside is shown.
std::string readable_cut(std::string cut) {
    std::replace(cut.begin(), cut.end(), '\t', ' ');
    return visible_utf8(cut, false);
}

}  // namespace

Outputs::Outputs(const BatchOptions& o)
    : printer(environment_variable("ACCTSTMT_LPT1")), file_sink(file, o.output.value_or("")) {}

Outcome Outputs::open(const BatchOptions& o, LinuxFiles& files, bool (*stop_asked)(),
                      std::ostream& err, const std::string& mark, bool resumes) {
    printer.set_stop_request(stop_asked);
    queue.set_stop_request(stop_asked);
    if (o.dry_run) return {};
    if (!o.list && !o.queue) sink = &printer_sink;
    if (o.queue) {
        if (Outcome opened = queue.open(*o.queue); !opened) return opened;
        if (const std::optional<std::string> condition = queue.condition())
            err << "acctstmt-batch: " << *condition << '\n';
        jobs = &queue;
    }
    if (o.output) {
        for (const char* data_file : {customer_file_name, transaction_file_name}) {
            const std::string path = files.path(data_file);
            if (same_file(*o.output, path))
                return failed(*o.output + ": that is the data file " + path +
                              "; give --output another file");
        }
        if (const Outcome opened =
                file.open(*o.output, privacy_like(files.path(customer_file_name)));
            !opened)
            return failed(*o.output + ": " + opened.why());
        sink = &file_sink;
    }
    if (!o.pdf_dir) return {};
    // Statements are customers' finances: as private as the data they come from.
    if (const Outcome opened =
            pdf_dir.open(*o.pdf_dir, privacy_like(files.path(customer_file_name)));
        !opened)
        return failed(*o.pdf_dir + ": " + opened.why());
    // What a kill of this run's earlier part left under hidden names goes; nothing else.
    pdf_dir.set_mark(mark);
    if (resumes) {
        if (const Result<std::size_t> removed = pdf_dir.remove_marked(mark); !removed)
            return failed(*o.pdf_dir + ": " + removed.why());
    }
    pdfs = [this](const std::string& name, std::string_view pdf) -> Result<PlacePdf> {
        Result<std::shared_ptr<OutputDirectory::Unplaced>> written =
            pdf_dir.write_unplaced(name, pdf);
        if (!written) return written.failure();
        return PlacePdf(
            [this, name, file = std::move(written.value())] { return pdf_dir.place(*file, name); });
    };
    return {};
}

JournalSide::JournalSide(LinuxFiles& files)
    : file("another acctstmt-batch is running on this data", files.path(customer_file_name)),
      archive_(files.path(journal_file_name)),
      like_(files.path(customer_file_name)) {}

Outcome JournalSide::open(const BatchOptions& o, LinuxFiles& files, CalendarDate today,
                          const std::string& now) {
    if (o.list || !files.exists(customer_file_name)) return {};
    const std::string live = files.path(journal_file_name);
    // A finished month-end's journal is kept beside the live one under the day it began.
    const std::string name = o.report_run ? live + '.' + *o.report_run : live;
    const bool sends = !o.dry_run && !o.report;
    Result<TextInPieces> opened = open_text(o, name, sends);
    if (!opened) return opened.failure();
    TextInPieces text = std::move(opened.value());
    // The run line decides first; the customers' states are read only for a run that goes on
    // from them (a new run of a million customers owes nothing to the last).
    Result<Journal> journal = Journal::read(text, JournalNeed::run);
    if (!journal) return failed(journal.said_in(name));
    io.emplace();
    io->plan = plan_run(o, journal.value(), today, now);
    if (sends && io->plan.kind == RunPlan::Kind::begin && journal.value().run()) {
        if (Outcome kept = keep_finished(*journal.value().run(), text); !kept)
            return failed(kept.said_in(name));
        text = TextInPieces{};
    }
    if (sends && text.size == 0) {
        if (const Outcome begun = file.append(Journal::heading()); !begun)
            return failed(begun.said_in(name));
    }
    const RunPlan::Kind kind = io->plan.kind;
    // A report reads its customers' states a part of the shop at a time; a finished run is
    // said from its run alone.
    if (o.report || kind == RunPlan::Kind::finished) {
        io->past = std::move(journal.value());
        io->text = text;
    } else if (kind == RunPlan::Kind::resume || kind == RunPlan::Kind::overdue) {
        journal = Journal::read(text, JournalNeed::customers);
        if (!journal) return failed(journal.said_in(name));
        io->past = std::move(journal.value());
    }
    io->name = name;
    io->log = sends ? &file : nullptr;
    io->boot = machine_boot();
    // A continue's files carry the run's mark; a new run's is the time it begins.
    if (io->plan.kind == RunPlan::Kind::begin) {
        io->mark = "acctstmt-";
        for (const char c : now)
            if (c >= '0' && c <= '9') io->mark += c;
    } else if (io->past.run()) {
        io->mark = io->past.run()->mark;
    }
    return {};
}

Result<TextInPieces> JournalSide::open_text(const BatchOptions& o, const std::string& name,
                                            bool sends) {
    if (!sends) {
        // Looked at only: read a piece at a time, at any size.
        const Result<std::optional<std::uint64_t>> size = file.open_to_read(name);
        if (!size) return failed(size.said_in(name));
        if (!size.value() && o.report_run) return failed(name + ": no such month-end was kept");
        return size.value() ? pieces_of_file(*size.value()) : TextInPieces{};
    }
    Result<std::uint64_t> size = file.open_unread(name);
    if (!size) return failed(size.said_in(name));
    // A line a stop cut off did not happen; the next line must not be written onto it.
    const Result<std::string> cut = file.drop_cut_line(size.value());
    if (!cut) return failed(cut.said_in(name));
    TextInPieces text = pieces_of_file(size.value());
    if (!cut.value().empty()) {
        const Result<std::size_t> line = Journal::line_at(text, size.value());
        cut_line = name + ':' + std::to_string(line.value_or(0)) +
                   ": the last line was cut off by a stop while it was written; its event is "
                   "taken as not done, and the line off the journal: " +
                   readable_cut(cut.value());
    }
    return text;
}

TextInPieces JournalSide::pieces_of_file(std::uint64_t size) {
    return {size, [this](std::uint64_t offset, std::size_t length) {
                return file.read_at(offset, length);
            }};
}

Outcome JournalSide::keep_finished(const JournalRun& run, const TextInPieces& text) {
    const std::string kept = archive_ + '.' + shown_time(run.begun).substr(0, 10);
    OutputFile out;
    // Two month-ends begun on one day share the file: the later one last.
    Outcome done = out.open(kept, privacy_like(like_));
    if (done) done = out.keep_what_is_there();
    if (done) {
        const Outcome read = text.each(0, text.size, [&out, &done](std::string_view piece) {
            done = out.write(piece);
            return done.ok();
        });
        if (!read) return failed(kept + ": " + read.why());
    }
    if (done) done = out.commit();
    if (!done) return failed(kept + ": " + done.why());
    // The live journal holds the month-end going on: kept, the last one leaves it.
    return file.empty();
}

Mail::Mail(LinuxFiles& files)
    : log("another run is mailing with this log", files.path(customer_file_name)) {}

Outcome Mail::open(const BatchOptions& o, CalendarDate today, int (*stops)()) {
    if (!o.mail) return {};
    // The date is the plan's when there is a journal, and it picks the month in the default log's
    // name. A null log makes prepare_mail write nothing.
    Result<MailIo> prepared =
        prepare_mail(o, today, text_files, o.dry_run ? nullptr : &log,
                     {environment_variable("XDG_CONFIG_HOME"), environment_variable("HOME")});
    if (!prepared) return prepared.failure();
    io = std::move(prepared.value());
    if (o.dry_run) return {};
    // Made only now, because its settings come out of io; a dry run has already returned and gets
    // no server.
    server.emplace(io->settings.server);
    server->set_stop_requests(stops);
    io->server = &*server;
    return {};
}

}  // namespace acctstmt::batch
