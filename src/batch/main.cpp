// acctstmt-batch: the month-end run, every customer's statement of account in one pass.

#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "batch/mail_setup.hpp"
#include "batch/options.hpp"
#include "batch/run.hpp"
#include "batch/sinks.hpp"
#include "data/customer_file.hpp"
#include "data/transaction_file.hpp"
#include "system/curl_mail.hpp"
#include "system/ending_signals.hpp"
#include "system/linux_clock.hpp"
#include "system/linux_files.hpp"
#include "system/linux_printer.hpp"
#include "system/linux_scratch_file.hpp"
#include "system/output_file.hpp"
#include "system/sent_log_file.hpp"
#include "system/standard_streams.hpp"
#include "system/status_line.hpp"
#include "system/text_file.hpp"

namespace {

using namespace acctstmt;
using namespace acctstmt::batch;

constexpr const char* program = "acctstmt-batch";

volatile std::sig_atomic_t stop_signal = 0;

// Every signal that would end the process asks the run to stop between two statements (or
// cuts a wait for the printer short), so that it ends saying where it stopped, with nothing
// half made left behind.
extern "C" void request_stop(int signal_number) { stop_signal = signal_number; }

// The file for --output made ready: never the data it is made from.
Outcome open_output(const std::string& name, LinuxFiles& files, OutputFile& file) {
    for (const char* data_file : {customer_file_name, transaction_file_name}) {
        const std::string path = files.path(data_file);
        if (same_file(name, path))
            return failed("that is the data file " + path + "; give --output another file");
    }
    return file.open(name);
}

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

int main(int argc, char** argv) {
    fill_closed_standard_streams();
    const ParsedCommandLine parsed = parse_command_line({argv + 1, argv + argc});
    if (const auto status = answer_command_line(
            parsed, {program, ACCTSTMT_VERSION, help_text(), exit_code(ToolStatus::unusable)},
            std::cout, std::cerr))
        return *status;
    const BatchOptions& options = std::get<BatchOptions>(parsed);
    catch_ending_signals(request_stop);

    StatusLine line;
    ClearingStream out_buffer(line, stdout);
    ClearingStream err_buffer(line, stderr);
    std::ostream out(&out_buffer);
    std::ostream err(&err_buffer);
    const auto refuse = [&err](const std::string& why) {
        err << program << ": " << why << '\n';
        return exit_code(ToolStatus::unusable);
    };

    LinuxFiles files(options.dir);
    LinuxClock clock;
    LinuxPrinter printer(environment_variable("ACCTSTMT_LPT1"));
    printer.set_stop_request([] { return stop_signal != 0; });
    PrinterSink printer_sink(printer);
    OutputFile output;
    FileSink file_sink(output, options.output.value_or(""));
    // A dry run prints, mails and writes nothing.
    const bool writes = !options.dry_run;
    StatementSink* sink = options.list || !writes ? nullptr : &printer_sink;
    if (options.output && writes) {
        if (const Outcome opened = open_output(*options.output, files, output); !opened)
            return refuse(*options.output + ": " + opened.why());
        sink = &file_sink;
    }
    OutputDirectory pdf_dir;
    PdfWriter pdfs;
    if (options.pdf_dir && writes) {
        // Statements are customers' finances: a directory made for them is the user's alone.
        if (const Outcome opened = pdf_dir.open(*options.pdf_dir, 0700); !opened)
            return refuse(*options.pdf_dir + ": " + opened.why());
        pdfs = [&pdf_dir](const std::string& file, std::string_view pdf) {
            return pdf_dir.put(file, pdf);
        };
    }
    LinuxTextFiles text_files;
    SentLogFile log;
    std::optional<MailIo> mail;
    std::optional<CurlMail> server;
    if (options.mail) {
        Result<MailIo> prepared =
            prepare_mail(options, clock.today(), text_files, writes ? &log : nullptr,
                         {environment_variable("XDG_CONFIG_HOME"), environment_variable("HOME")});
        if (!prepared) return refuse(prepared.why());
        mail = std::move(prepared.value());
        if (writes) {
            server.emplace(mail->settings.server);
            server->set_stop_request([] { return stop_signal != 0; });
            mail->server = &*server;
        }
    }

    const auto start = std::chrono::steady_clock::now();
    const auto progress = [&line, &options, start](const Progress& p) {
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        line.show(progress_text(p, options.mail.has_value(), elapsed.count()),
                  p.customers_done == p.customers_total);
    };
    BatchIo io{files, clock, sink, out, err, pdfs, progress, [] { return int{stop_signal}; }};
    io.make_scratch = [] { return LinuxScratchFile::make(); };
    io.mail = mail ? &*mail : nullptr;
    const ToolEnd end =
        finish(run_batch(options, io), pdf_dir, options.pdf_dir.value_or(""), out, err, out_buffer);
    line.clear();
    return end.exit_code();
}
