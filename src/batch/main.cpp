// acctstmt-batch: the month-end run, every customer's statement of account in one pass.

#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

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
#include "system/text_file.hpp"

namespace {

constexpr const char* program = "acctstmt-batch";

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void request_stop(int signal_number) { stop_signal = signal_number; }

// Every signal that would end the process asks the run to stop between two statements (or
// cuts a wait for the printer short), so that it ends saying where it stopped, with nothing
// half made left behind.
void catch_stop_signals() {
    struct sigaction sa {};
    sa.sa_handler = request_stop;
    sigemptyset(&sa.sa_mask);
    for (int s : acctstmt::ending_signals()) sigaction(s, &sa, nullptr);
    // A closed pipe on standard output and a file-size limit are reported by the writes that
    // meet them, not by dying.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

std::string env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The progress line on a terminal, a few times a second; cleared before the summary.
class ProgressLine {
public:
    explicit ProgressLine(bool mail)
        : on_(::isatty(STDERR_FILENO) == 1), mail_(mail), start_(clock::now()) {}

    void show(const acctstmt::batch::Progress& p) {
        if (!on_) return;
        const auto now = clock::now();
        if (p.customers_done != p.customers_total && now - shown_ < std::chrono::milliseconds(250))
            return;
        shown_ = now;
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        std::string text = "acctstmt-batch: " + std::to_string(p.customers_done) + "/" +
                           std::to_string(p.customers_total) + " customers, " +
                           std::to_string(p.statements) +
                           (mail_ ? " printed, " + std::to_string(p.mailed) + " mailed, "
                                  : std::string(" statements, ")) +
                           std::to_string(p.failures) + " failed";
        if (p.customers_done > 0 && p.customers_done < p.customers_total) {
            const double left = elapsed / p.customers_done * (p.customers_total - p.customers_done);
            const long seconds = std::lround(left);
            text += ", " + std::to_string(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") +
                    std::to_string(seconds % 60) + " left";
        }
        // A line that wraps could not be taken back with a carriage return.
        winsize size{};
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 &&
            text.size() >= size.ws_col)
            text.resize(size.ws_col - 1u);
        std::fprintf(stderr, "\r%s\033[K", text.c_str());
        std::fflush(stderr);
        drawn_ = true;
    }

    void clear() {
        if (!drawn_) return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        drawn_ = false;
    }

private:
    using clock = std::chrono::steady_clock;
    bool on_;
    bool mail_;  // the mailed count is shown
    bool drawn_ = false;
    clock::time_point start_;
    clock::time_point shown_{};
};

// Everything written on standard output and standard error goes through here, so that it
// never lands on the progress line.
class ClearingStream : public std::streambuf {
public:
    ClearingStream(ProgressLine& line, std::FILE* to) : line_(line), to_(to) {}

    // A write failed because the reader of a pipe had gone.
    bool reader_gone() const { return reader_gone_; }

protected:
    int overflow(int c) override {
        if (c == EOF) return 0;
        const char byte = static_cast<char>(c);
        return xsputn(&byte, 1) == 1 ? c : EOF;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        line_.clear();
        const std::size_t done = std::fwrite(s, 1, static_cast<std::size_t>(n), to_);
        if (done < static_cast<std::size_t>(n) && errno == EPIPE) reader_gone_ = true;
        return static_cast<std::streamsize>(done);
    }
    int sync() override { return std::fflush(to_) == 0 ? 0 : -1; }

private:
    ProgressLine& line_;
    std::FILE* to_;
    bool reader_gone_ = false;
};

// The file for --output, made ready.
acctstmt::Outcome open_output(const acctstmt::batch::BatchOptions& options,
                              acctstmt::LinuxFiles& files, acctstmt::OutputFile& file) {
    using namespace acctstmt;
    // The printout never takes the place of the data it is made from.
    for (const char* data_file : {customer_file_name, transaction_file_name}) {
        const std::string path = files.path(data_file);
        if (same_file(*options.output, path))
            return failed("that is the data file " + path + "; give --output another file");
    }
    return file.open(*options.output);
}

// A file named relative to another file's directory (the current one when that has none).
std::string beside(const std::string& file, const std::string& name) {
    if (name.empty() || name.front() == '/') return name;
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? name : file.substr(0, slash + 1) + name;
}

// The user's mail settings file.
std::string default_mail_settings() {
    const std::string config = env_or_empty("XDG_CONFIG_HOME");
    if (!config.empty() && config.front() == '/') return config + "/acctstmt/mail.conf";
    const std::string home = env_or_empty("HOME");
    return (home.empty() ? std::string(".") : home) + "/.config/acctstmt/mail.conf";
}

// This month's sent log beside the printout: a log of last month must not keep this month's
// statements from going.
std::string default_mail_log(const acctstmt::batch::BatchOptions& options,
                             acctstmt::CalendarDate today) {
    std::array<char, 32> name{};
    std::snprintf(name.data(), name.size(), "acctstmt-mail-%04d-%02d.log", today.year % 10000,
                  today.month % 100);
    return beside(options.output.value_or(""), name.data());
}

// Everything a run with --mail needs, read and checked before the data files are: the
// contacts, the settings and their text, the sent log (made and locked unless it is a dry
// run). False, said on `err`, when any of them cannot be used.
bool prepare_mail(const acctstmt::batch::BatchOptions& options, acctstmt::Clock& clock,
                  acctstmt::batch::MailIo& mail, acctstmt::SentLogFile& log, std::ostream& err) {
    using namespace acctstmt;
    using namespace acctstmt::batch;
    // A why that begins with its line ("3: ...") is said as FILE:3: ...
    const auto refuse = [&err](const std::string& file, const std::string& why) {
        const std::size_t digits = why.find_first_not_of("0123456789");
        const bool at_line = digits > 0 && digits != std::string::npos && why[digits] == ':';
        err << program << ": " << file << (at_line ? ":" : ": ") << why << '\n';
        return false;
    };
    mail.contacts_name = *options.mail;
    const Result<std::string> contacts_text = read_text_file(*options.mail);
    if (!contacts_text) return refuse(*options.mail, contacts_text.why());
    Result<Contacts> contacts = Contacts::read(contacts_text.value());
    if (!contacts) return refuse(*options.mail, contacts.why());
    mail.contacts = std::move(contacts.value());

    const std::string settings_name = options.mail_settings.value_or(default_mail_settings());
    const Result<std::string> settings_text = read_text_file(settings_name, true);
    if (!settings_text) return refuse(settings_name, settings_text.why());
    Result<MailSettings> settings = parse_mail_settings(settings_text.value());
    if (!settings) return refuse(settings_name, settings.why());
    mail.settings = std::move(settings.value());
    mail.text = default_mail_text;
    if (!mail.settings.text_file.empty()) {
        const std::string text_name = beside(settings_name, mail.settings.text_file);
        const Result<std::string> text = read_text_file(text_name);
        if (!text) return refuse(text_name, text.why());
        if (const Outcome ok = check_mail_template(text.value()); !ok)
            return refuse(text_name, ok.why());
        mail.text = text.value();
    }

    mail.log_name = options.mail_log.value_or(default_mail_log(options, clock.today()));
    Result<std::string> log_text = std::string();
    if (options.dry_run) {
        // A dry run writes nothing: a log not there yet lists nothing.
        if (::access(mail.log_name.c_str(), F_OK) == 0 || errno != ENOENT)
            log_text = read_text_file(mail.log_name);
    } else {
        log_text = log.open(mail.log_name);
    }
    if (!log_text) return refuse(mail.log_name, log_text.why());
    Result<SentLog> sent = SentLog::read(log_text.value());
    if (!sent) return refuse(mail.log_name, sent.why());
    mail.sent = std::move(sent.value());
    if (!options.dry_run && log_text.value().empty()) {
        if (const Outcome begun = log.append(SentLog::heading()); !begun)
            return refuse(mail.log_name, begun.why());
    }
    return true;
}

// The PDF directory made ready, and the writer into it. False, said on `err`, when it cannot
// be.
bool open_pdf_dir(const std::string& name, acctstmt::OutputDirectory& dir,
                  acctstmt::batch::PdfWriter& pdfs, std::ostream& err) {
    // Statements are customers' finances: a directory made for them is the user's alone.
    if (const acctstmt::Outcome opened = dir.open(name, 0700); !opened) {
        err << program << ": " << name << ": " << opened.why() << '\n';
        return false;
    }
    pdfs = [&dir](const std::string& file, std::string_view pdf) { return dir.put(file, pdf); };
    return true;
}

// What a run with --mail mails through.
struct MailSide {
    std::optional<acctstmt::batch::MailIo> io;
    acctstmt::SentLogFile log;
    std::optional<acctstmt::CurlMail> server;
};

// The mail of the run made ready; in a dry run without a server or a log to write. False,
// said on `err`, when it cannot be.
bool set_up_mail(const acctstmt::batch::BatchOptions& options, acctstmt::Clock& clock,
                 MailSide& mail, std::ostream& err) {
    mail.io.emplace();
    if (!prepare_mail(options, clock, *mail.io, mail.log, err)) return false;
    if (options.dry_run) return true;
    mail.server.emplace(mail.io->settings.server);
    mail.server->set_stop_request([] { return stop_signal != 0; });
    mail.io->server = &*mail.server;
    mail.io->log = &mail.log;
    return true;
}

// What the run found, and how standard output ended.
acctstmt::ToolEnd finish(acctstmt::ToolEnd end, acctstmt::OutputDirectory& pdf_dir,
                         const std::string& pdf_dir_name, std::ostream& out, std::ostream& err,
                         ProgressLine& line, ClearingStream& out_buffer) {
    using acctstmt::ToolEnd;
    using acctstmt::ToolStatus;
    const bool whole =
        !end.signal && (end.status == ToolStatus::ok || end.status == ToolStatus::findings);
    // The PDFs' names reach the disk once, for all of them.
    if (pdf_dir.is_open()) {
        if (const acctstmt::Outcome synced = pdf_dir.sync(); !synced) {
            err << program << ": " << pdf_dir_name << ": " << synced.why() << '\n';
            if (whole) end.status = ToolStatus::output_failed;
        }
    }
    out.flush();
    line.clear();
    if (!out) {
        // A reader that has had enough (`--list | head`) ends the run quietly, as filters do.
        if (out_buffer.reader_gone()) return ToolEnd::stopped_by(SIGPIPE);
        err << program << ": standard output: write error\n";
        if (!end.signal && end.status == ToolStatus::ok) end.status = ToolStatus::output_failed;
    }
    return end;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace acctstmt;
    using namespace acctstmt::batch;
    acctstmt::fill_closed_standard_streams();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParsedCommandLine parsed = parse_command_line(args);
    if (const auto status = answer_command_line(
            parsed, {program, ACCTSTMT_VERSION, help_text(), exit_code(ToolStatus::unusable)},
            std::cout, std::cerr))
        return *status;
    const BatchOptions& options = std::get<BatchOptions>(parsed);
    catch_stop_signals();

    ProgressLine line(options.mail.has_value());
    ClearingStream out_buffer(line, stdout);
    ClearingStream err_buffer(line, stderr);
    std::ostream out(&out_buffer);
    std::ostream err(&err_buffer);

    LinuxFiles files(options.dir);
    LinuxClock clock;
    LinuxPrinter printer(env_or_empty("ACCTSTMT_LPT1"));
    printer.set_stop_request([] { return stop_signal != 0; });
    PrinterSink printer_sink(printer);
    OutputFile output;
    FileSink file_sink(output, options.output.value_or(""));
    // A dry run prints, mails and writes nothing.
    const bool writes = !options.dry_run;
    StatementSink* sink = options.list || !writes ? nullptr : &printer_sink;
    if (options.output && writes) {
        if (const Outcome opened = open_output(options, files, output); !opened) {
            err << program << ": " << *options.output << ": " << opened.why() << '\n';
            return exit_code(ToolStatus::unusable);
        }
        sink = &file_sink;
    }
    OutputDirectory pdf_dir;
    PdfWriter pdfs;
    if (options.pdf_dir && writes && !open_pdf_dir(*options.pdf_dir, pdf_dir, pdfs, err))
        return exit_code(ToolStatus::unusable);
    MailSide mail;
    if (options.mail && !set_up_mail(options, clock, mail, err))
        return exit_code(ToolStatus::unusable);

    BatchIo io{files,
               clock,
               sink,
               out,
               err,
               pdfs,
               [&line](const Progress& p) { line.show(p); },
               [] { return static_cast<int>(stop_signal); },
               std::size_t{16} << 20,
               [] { return LinuxScratchFile::make(); },
               mail.io ? &*mail.io : nullptr};
    const ToolEnd end = run_batch(options, io);
    return finish(end, pdf_dir, options.pdf_dir.value_or(""), out, err, line, out_buffer)
        .exit_code();
}
