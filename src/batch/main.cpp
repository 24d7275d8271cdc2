// acctstmt-batch: the month-end run, every customer's statement of account in one pass.

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "base/failure.hpp"
#include "batch/main_outputs.hpp"
#include "batch/options.hpp"
#include "batch/run.hpp"
#include "batch/run_texts.hpp"
#include "system/ending_signals.hpp"
#include "system/linux_clock.hpp"
#include "system/linux_scratch_file.hpp"
#include "system/output_file.hpp"
#include "system/standard_streams.hpp"
#include "system/status_line.hpp"

namespace {

using namespace acctstmt;
using namespace acctstmt::batch;

// Set by the handler, read by the run's threads: atomic, and lock-free so that a handler may.
std::atomic<int> stop_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// Every signal that would end the process asks the run to stop between two statements (or
// cuts a wait for the printer short), so that it ends saying where it stopped, with nothing
// half made left behind.
std::atomic<int> stop_requests{0};

extern "C" void request_stop(int signal_number) {
    stop_signal.store(signal_number);
    stop_requests.fetch_add(1);
}

bool stop_asked() { return stop_signal.load() != 0; }
int stops_asked() { return stop_requests.load(); }

// How the run ends, once the PDFs' names are on the disk and standard output is flushed: a
// reader that has had enough (`--list | head`) ends it quietly, as filters do.
ToolEnd finish(ToolEnd end, OutputDirectory& pdf_dir, const std::string& pdf_dir_name,
               std::ostream& out, std::ostream& err, ClearingStream& out_buffer) {
    const bool whole =
        !end.signal && (end.status == ToolStatus::ok || end.status == ToolStatus::findings);
    if (pdf_dir.is_open()) {
        if (const Outcome synced = pdf_dir.sync(); !synced) {
            err << program << ": " << pdf_dir_name << ": " << synced.why() << '\n';
            if (whole) end.status = ToolStatus::output_failed;
        }
    }
    out.flush();
    if (!out) {
        if (out_buffer.reader_gone()) return ToolEnd::stopped_by(SIGPIPE);
        err << program << ": standard output: write error\n";
        if (!end.signal && end.status == ToolStatus::ok) end.status = ToolStatus::output_failed;
    }
    return end;
}

}  // namespace

namespace {

// The run the command line asks for, wired to the system: its exit status.
int run_main(const BatchOptions& options) {
    catch_ending_signals(request_stop);

    StatusLine line;
    ClearingStream out_buffer(line, stdout);
    ClearingStream err_buffer(line, stderr, true);
    std::ostream out(&out_buffer);
    std::ostream err(&err_buffer);
    LinuxFiles files(options.dir);
    LinuxClock clock;
    JournalSide journal(files);
    Outputs outputs(options);
    Mail mail(files);
    Outcome ready = journal.open(options, files, clock.today(), clock.timestamp());
    if (journal.cut_line) err << program << ": " << *journal.cut_line << '\n';
    const RunPlan::Kind plan = journal.io ? journal.io->plan.kind : RunPlan::Kind::begin;
    // A run that will send nothing opens no printer, file or server.
    const bool sends = plan == RunPlan::Kind::begin || plan == RunPlan::Kind::resume;
    if (ready && sends)
        ready = outputs.open(options, files, stop_asked, err, journal.io ? journal.io->mark : "",
                             plan == RunPlan::Kind::resume);
    const CalendarDate run_date = journal.io ? journal.io->plan.date : clock.today();
    if (ready && sends) ready = mail.open(options, run_date, stops_asked);
    if (!ready && stop_asked()) {
        // A wait for the print server that a request to end cut short is that request.
        err << program << ": stopped; nothing was sent\n";
        return ToolEnd::stopped_by(stop_signal.load()).exit_code();
    }
    if (!ready) {
        err << program << ": " << ready.why() << '\n';
        return exit_code(ToolStatus::unusable);
    }

    const auto start = std::chrono::steady_clock::now();
    const auto progress = [&line, &options, start](const Progress& p) {
        // Asked after every statement: the text is made only when it is drawn.
        const bool last = p.customers_done == p.customers_total;
        if (!line.due(last)) return;
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        line.show(progress_text(p, options.mail.has_value(), elapsed.count()), last);
    };
    BatchIo io{files, clock,        outputs.sink, out,
               err,   outputs.pdfs, progress,     [] { return stop_signal.load(); }};
    io.make_scratch = [] { return LinuxScratchFile::make(); };
    io.mail = mail.io ? &*mail.io : nullptr;
    io.journal = journal.io ? &*journal.io : nullptr;
    io.queue = outputs.jobs;
    io.pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); };
    io.pauses = static_cast<int>(options.wait_seconds * 4);
    const ToolEnd end = finish(run_batch(options, io), outputs.pdf_dir,
                               options.pdf_dir.value_or(""), out, err, out_buffer);
    line.clear();
    return end.exit_code();
}
}  // namespace

int main(int argc, char** argv) {
    const ClosedStreams closed = fill_closed_standard_streams();
    const ParsedCommandLine parsed = parse_command_line({argv + 1, argv + argc});
    if (const auto status = answer_command_line(
            parsed, {program, ACCTSTMT_VERSION, help_text(), exit_code(ToolStatus::unusable)},
            std::cout, std::cerr))
        return *status;
    const BatchOptions& options = std::get<BatchOptions>(parsed);
    const char* const shown = options.list      ? "the listing"
                              : options.dry_run ? "what would be done"
                              : options.report  ? "the report"
                                                : nullptr;
    if (shown != nullptr && refuse_closed_output(closed, program, shown))
        return exit_code(ToolStatus::unusable);
    try {
        return run_main(options);
    } catch (const std::exception& e) {
        // Whatever the run did not catch (it says where to go on for what it does): one line.
        std::fprintf(stderr, "%s: stopped: %s; the same command again goes on\n", program,
                     stopped_by(e).c_str());
        return exit_code(ToolStatus::output_failed);
    }
}
