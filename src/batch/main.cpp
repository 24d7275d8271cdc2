// acctstmt-batch: the month-end run, every customer's statement of account in one pass.

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "batch/options.hpp"
#include "batch/run.hpp"
#include "batch/sinks.hpp"
#include "platform/linux_clock.hpp"
#include "platform/linux_files.hpp"
#include "platform/linux_printer.hpp"

namespace {

volatile std::sig_atomic_t stop_signal = 0;

extern "C" void request_stop(int signal_number) { stop_signal = signal_number; }

void catch_stop_signals() {
    struct sigaction sa {};
    sa.sa_handler = request_stop;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);
    // A closed pipe on standard output is reported by the stream, not by dying.
    std::signal(SIGPIPE, SIG_IGN);
}

std::string env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The progress line on a terminal, a few times a second; cleared before the summary.
class ProgressLine {
public:
    ProgressLine() : on_(::isatty(STDERR_FILENO) == 1), start_(clock::now()) {}

    void show(const acctstmt::batch::Progress& p) {
        if (!on_) return;
        const auto now = clock::now();
        if (p.customers_done != p.customers_total && now - shown_ < std::chrono::milliseconds(250))
            return;
        shown_ = now;
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        std::string text = "acctstmt-batch: " + std::to_string(p.customers_done) + "/" +
                           std::to_string(p.customers_total) + " customers, " +
                           std::to_string(p.statements) + " statements, " +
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
    bool drawn_ = false;
    clock::time_point start_;
    clock::time_point shown_{};
};

// Everything written on standard error goes through here, so that it never lands on the
// progress line.
class ErrorStream : public std::streambuf {
public:
    explicit ErrorStream(ProgressLine& line) : line_(line) {}

protected:
    int overflow(int c) override {
        if (c == EOF) return 0;
        line_.clear();
        return std::fputc(c, stderr);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        line_.clear();
        return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<std::size_t>(n), stderr));
    }

private:
    ProgressLine& line_;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace acctstmt;
    using namespace acctstmt::batch;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ParsedCommandLine parsed = parse_command_line(args);
    if (std::holds_alternative<ShowHelp>(parsed)) {
        std::cout << help_text();
        return std::cout.flush() ? 0 : 1;
    }
    if (std::holds_alternative<ShowVersion>(parsed)) {
        std::cout << "acctstmt-batch " << ACCTSTMT_VERSION << '\n';
        return std::cout.flush() ? 0 : 1;
    }
    if (const auto* error = std::get_if<UsageError>(&parsed)) {
        std::cerr << "acctstmt-batch: " << error->message << "\nTry 'acctstmt-batch --help'.\n";
        return status_unusable;
    }
    const BatchOptions& options = std::get<BatchOptions>(parsed);
    catch_stop_signals();

    ProgressLine line;
    ErrorStream err_buffer(line);
    std::ostream err(&err_buffer);

    LinuxFiles files(options.dir);
    LinuxClock clock;
    LinuxPrinter printer(env_or_empty("ACCTSTMT_LPT1"));
    printer.set_stop_request([] { return stop_signal != 0; });
    PrinterSink printer_sink(printer);
    FileSink file_sink;
    StatementSink* sink = nullptr;
    if (!options.list) sink = &printer_sink;
    if (options.output) {
        const std::string error = file_sink.open(*options.output);
        if (!error.empty()) {
            err << "acctstmt-batch: " << error << '\n';
            return status_unusable;
        }
        sink = &file_sink;
    }

    BatchIo io{files,
               clock,
               sink,
               std::cout,
               err,
               [&line](const Progress& p) { line.show(p); },
               [] { return static_cast<int>(stop_signal); }};
    const int status = run_batch(options, io);
    line.clear();
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "acctstmt-batch: standard output: write error\n";
        return status == status_ok ? status_output_failed : status;
    }
    return status;
}
