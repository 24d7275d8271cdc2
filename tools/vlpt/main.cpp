// vlpt: a virtual line printer. Runs a command with ACCTSTMT_LPT1 naming a pseudo-terminal and
// keeps every byte the command prints there in a file.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/command_line.hpp"
#include "capture.hpp"
#include "cups_queue.hpp"
#include "pdf/pdf_pages.hpp"
#include "shared_terminal.hpp"
#include "statements.hpp"
#include "system/ending_signals.hpp"
#include "system/output_file.hpp"
#include "system/standard_streams.hpp"

namespace {

constexpr int exit_usage = 2;
constexpr int exit_cannot_run = 127;
constexpr const char* default_output = "printer.out";

std::string help_text() {
    return std::string(
               "usage: vlpt [-o FILE] [--pdf FILE] [--queue DEST] -- COMMAND [ARGS...]\n"
               "Runs COMMAND with ACCTSTMT_LPT1 naming a virtual printer, a pseudo-terminal in\n"
               "raw mode, and writes every byte printed on it to FILE unchanged.\n"
               "  -o, --output FILE   the file for the printed bytes (default: ") +
           default_output +
           ")\n"
           "  --pdf FILE          when COMMAND ends, also write the pages as a PDF\n"
           "  --queue DEST        also print each statement as a job of its own on the CUPS\n"
           "                      destination DEST, as soon as its form feed has come, and\n"
           "                      follow each job until CUPS says how it ended\n"
           "  --job-format raw|pdf  what a job holds: the bytes unchanged (the default for a\n"
           "                      raw queue) or the statement's pages as a PDF (any other)\n"
           "  --wait SECONDS      when COMMAND has ended, wait this long at most for the\n"
           "                      jobs still open (default: 120)\n"
           "  --stall-after N     (for tests) take N bytes, then stop reading, like a\n"
           "                      printer that is not ready\n"
           "  -h, --help          this text\n"
           "  --version           the version\n"
           "The exit status is COMMAND's (128 + the signal number if it was killed); 1 when\n"
           "the output could not be written or a print job did not end printed.\n";
}

struct Options {
    std::string output = default_output;
    std::optional<std::string> pdf;
    std::optional<std::string> queue;
    std::optional<vlpt::JobFormat> job_format;
    std::chrono::seconds wait{120};
    std::optional<std::uint64_t> stall_after;
    std::vector<std::string> command;
};

// A day: longer than anyone waits at a printer.
constexpr std::uint64_t longest_wait_seconds = 86400;

// The whole number an option takes, at most `largest`: empty, or what is wrong with it.
std::string read_count(const std::string& option, const std::string& text, std::uint64_t& into,
                       std::uint64_t largest = UINT64_MAX) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return option + " needs a whole number, not '" + text + "'";
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value > largest) return option + ": '" + text + "' is too large";
    into = value;
    return {};
}

acctstmt::CommandLineOf<Options> parse(const std::vector<std::string>& args) {
    using acctstmt::set_text;
    Options o;
    const std::vector<acctstmt::OptionRow> table{
        {"--output", "-o", true, set_text(o.output, "the output file name is empty")},
        {"--pdf", "", true, set_text(o.pdf, "the PDF file name is empty")},
        {"--queue", "", true, set_text(o.queue, "the queue name is empty")},
        {"--job-format", "", true,
         [&o](const std::string& v) -> std::string {
             if (v == "raw")
                 o.job_format = vlpt::JobFormat::raw;
             else if (v == "pdf")
                 o.job_format = vlpt::JobFormat::pdf;
             else
                 return "--job-format is 'raw' or 'pdf', not '" + v + "'";
             return {};
         }},
        {"--wait", "", true,
         [&o](const std::string& v) {
             std::uint64_t seconds = 0;
             std::string error = read_count("--wait", v, seconds, longest_wait_seconds);
             o.wait = std::chrono::seconds(seconds);
             return error;
         }},
        {"--stall-after", "", true,
         [&o](const std::string& v) {
             std::uint64_t n = 0;
             std::string error = read_count("--stall-after", v, n);
             o.stall_after = n;
             return error;
         }},
    };
    const acctstmt::ReadCommandLine read = acctstmt::read_command_line(args, table, true);
    if (read.instead)
        return std::visit([](const auto& v) -> acctstmt::CommandLineOf<Options> { return v; },
                          *read.instead);
    if (read.operands.empty()) return acctstmt::UsageError{"no COMMAND given"};
    o.command = read.operands;
    return o;
}

// The command's end and the signals vlpt passes on reach the loop through this pipe.
int wake_pipe[2] = {-1, -1};
volatile sig_atomic_t command_pid = 0;

void on_child(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_pipe[1], &byte, 1);
    errno = saved;
}

void pass_on(int signal_number) {
    if (command_pid > 0) ::kill(static_cast<pid_t>(command_pid), signal_number);
}

struct SavedSignals {
    struct sigaction interrupt, quit, pipe, file_size;
};

void install(int signal_number, void (*handler)(int), struct sigaction* saved) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, saved);
}

int exit_status_of(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

// The pages of the captured bytes, read back from the output file.
bool write_pdf(const std::string& output, const std::string& pdf) {
    std::ifstream in(output, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !in.is_open()) {
        std::fprintf(stderr, "vlpt: cannot read %s back for the PDF\n", output.c_str());
        return false;
    }
    const acctstmt::Result<std::string> document = acctstmt::pdf_document(bytes);
    const acctstmt::Outcome written = document ? acctstmt::write_whole_file(pdf, document.value())
                                               : acctstmt::failed(document.why());
    if (!written) std::fprintf(stderr, "vlpt: %s: %s\n", pdf.c_str(), written.why().c_str());
    return written.ok();
}

// Each statement as a print job of its own, sent as soon as it is complete and followed until
// CUPS says how it ended. A job that does not end well is named, and its bytes (and its PDF)
// are kept in files beside the output.
class QueuePrinter : public vlpt::CaptureListener {
public:
    QueuePrinter(vlpt::CupsQueue& queue, vlpt::JobFormat format, std::string keep_prefix)
        : queue_(queue), format_(format), keep_prefix_(std::move(keep_prefix)) {}

    void bytes(const char* data, std::size_t size) override {
        splitter_.feed(std::string_view(data, size), done_);
        send();
        follow_if_due();
    }
    // Statements end with their form feed line; a second of quiet after one means the
    // program is waiting for the operator. Open jobs are asked after twice a second.
    int quiet_after_ms() const override {
        if (splitter_.waiting()) return 1000;
        return open_.empty() ? -1 : static_cast<int>(follow_interval.count());
    }
    void quiet() override {
        splitter_.quiet(done_);
        send();
        follow_if_due();
    }
    // The command has ended: the last statement goes, and the jobs still open are waited for
    // up to `wait`; those that have not ended by then are reported as unconfirmed.
    void finish(std::chrono::seconds wait) {
        splitter_.finish(done_);
        send();
        const auto deadline = clock::now() + wait;
        const bool on_terminal = ::isatty(STDERR_FILENO) == 1;
        while (!open_.empty() && clock::now() < deadline) {
            follow();
            if (open_.empty()) break;
            if (on_terminal) {
                const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - clock::now());
                std::fprintf(stderr, "\rvlpt: waiting for %zu print job%s to end (%lld s)\033[K",
                             open_.size(), open_.size() == 1 ? "" : "s",
                             static_cast<long long>(left.count()));
                std::fflush(stderr);
            }
            ::usleep(static_cast<useconds_t>(wait_interval.count() * 1000));
        }
        if (on_terminal) std::fputs("\r\033[K", stderr);
        for (const OpenJob& job : open_) {
            const std::string how = job.last_state.empty() ? "" : " (" + job.last_state + ")";
            failed(job.number, job.statement, job.document,
                   "job " + std::to_string(job.id) + " did not end within " +
                       std::to_string(wait.count()) + " s" + how + ", so it is not confirmed");
        }
        open_.clear();
    }
    bool all_printed() const { return failed_ == 0; }

private:
    using clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds follow_interval{500};
    static constexpr std::chrono::milliseconds wait_interval{250};

    struct OpenJob {
        int number;              // the statement's, counted from 1
        int id;                  // CUPS's job id
        std::string statement;   // its bytes, kept until the job has ended well
        std::string document;    // what was sent: the PDF, or empty for raw bytes
        std::string last_state;  // what CUPS said last
    };

    void send() {
        for (std::string& statement : done_) {
            const int number = ++sent_;
            std::string document;
            if (format_ == vlpt::JobFormat::pdf) {
                acctstmt::Result<std::string> pdf = acctstmt::pdf_document(statement);
                if (!pdf) {
                    failed(number, statement, "", pdf.why());
                    continue;
                }
                document = std::move(pdf.value());
            }
            const acctstmt::Result<int> id =
                queue_.print(format_ == vlpt::JobFormat::pdf ? document : statement, format_,
                             "acctstmt statement " + std::to_string(number));
            if (!id) {
                failed(number, statement, document, id.why());
                continue;
            }
            open_.push_back({number, id.value(), std::move(statement), std::move(document), {}});
        }
        done_.clear();
    }

    void follow_if_due() {
        if (open_.empty() || clock::now() - followed_ < follow_interval) return;
        follow();
    }

    // Asks CUPS about every open job; those that have ended leave the list.
    void follow() {
        followed_ = clock::now();
        for (auto job = open_.begin(); job != open_.end();) {
            const acctstmt::Result<vlpt::JobState> asked = queue_.state(job->id);
            if (!asked) {
                job->last_state = "the print server did not say: " + asked.why();
                ++job;
                continue;
            }
            const vlpt::JobState& state = asked.value();
            job->last_state = state.what;
            if (!state.ended) {
                ++job;
                continue;
            }
            if (!state.succeeded)
                failed(job->number, job->statement, job->document,
                       "job " + std::to_string(job->id) + " ended " + state.what);
            job = open_.erase(job);
        }
    }

    // Says that statement `number` did not print and why, and keeps its bytes and PDF.
    void failed(int number, const std::string& statement, const std::string& document,
                const std::string& why) {
        ++failed_;
        const std::string kept = keep_prefix_ + ".statement-" + std::to_string(number);
        std::string where;
        if (acctstmt::write_whole_file(kept, statement))
            where = "its bytes are in " + kept;
        else
            where = "nor could its bytes be kept in " + kept;
        if (!document.empty()) {
            if (acctstmt::write_whole_file(kept + ".pdf", document))
                where += ", its PDF in " + kept + ".pdf";
            else
                where += "; its PDF could not be kept in " + kept + ".pdf";
        }
        std::fprintf(stderr, "vlpt: statement %d was not printed: %s; %s\n", number, why.c_str(),
                     where.c_str());
    }

    vlpt::CupsQueue& queue_;
    vlpt::JobFormat format_;
    std::string keep_prefix_;
    vlpt::StatementSplitter splitter_;
    std::vector<std::string> done_;
    std::vector<OpenJob> open_;
    clock::time_point followed_{};
    int sent_ = 0;
    int failed_ = 0;
};

// The command shares vlpt's terminal and process group; keys that interrupt it are its
// business, so vlpt itself waits them out, as a shell waiting for a command does. Every signal
// that would end vlpt (the keys' INT and QUIT are waited out) goes to the command instead, and
// vlpt keeps capturing until the command has ended: the printout is never cut off by it.
void take_signals(SavedSignals& saved) {
    install(SIGCHLD, on_child, nullptr);
    for (int s : acctstmt::ending_signals())
        if (s != SIGINT && s != SIGQUIT) install(s, pass_on, nullptr);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &saved.interrupt);
    ::sigaction(SIGQUIT, &ignore, &saved.quit);
    ::sigaction(SIGPIPE, &ignore, &saved.pipe);
    // A file-size limit on the output is a write error to report, not an end.
    ::sigaction(SIGXFSZ, &ignore, &saved.file_size);
}

// The command, started with the dispositions vlpt was started with; -1 when it cannot be.
pid_t start_command(std::vector<char*>& command, const SavedSignals& saved) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        std::fprintf(stderr, "vlpt: cannot start %s: %s\n", command[0], std::strerror(errno));
        return -1;
    }
    if (pid == 0) {
        // Handlers are reset by exec; what was ignored is given back.
        ::sigaction(SIGINT, &saved.interrupt, nullptr);
        ::sigaction(SIGQUIT, &saved.quit, nullptr);
        ::sigaction(SIGPIPE, &saved.pipe, nullptr);
        ::sigaction(SIGXFSZ, &saved.file_size, nullptr);
        ::execvp(command[0], command.data());
        std::fprintf(stderr, "vlpt: cannot run %s: %s\n", command[0], std::strerror(errno));
        std::fflush(stderr);
        ::_exit(exit_cannot_run);
    }
    return pid;
}

// Captures the printer line until the command has ended; `status` is its wait status. A
// command stopped from outside stops vlpt with it, so that the shell gets the terminal back,
// and both go on together; one killed outright gets the terminal given back for it.
vlpt::CaptureResult follow_command(pid_t pid, vlpt::PrinterPty& pty, vlpt::SharedTerminal& terminal,
                                   const vlpt::CaptureOptions& options, int& status) {
    const auto stop_with_command = [&] {
        terminal.suspend();
        ::kill(::getpid(), SIGTSTP);                   // nothing in a group no shell waits for
        if (terminal.resume()) ::kill(pid, SIGWINCH);  // its screen is drawn again
        ::kill(pid, SIGCONT);
    };
    bool reaped = false;
    vlpt::CaptureResult result = vlpt::capture(pty, options, wake_pipe[0], [&] {
        if (reaped) return true;
        pid_t got;
        do {
            got = ::waitpid(pid, &status, WNOHANG | WUNTRACED);
        } while (got < 0 && errno == EINTR);
        if (got == pid && WIFSTOPPED(status)) {
            stop_with_command();
            return false;
        }
        reaped = got == pid || (got < 0 && errno == ECHILD);
        return reaped;
    });
    if (reaped && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) terminal.give_back();
    return result;
}

// The pseudo-terminal named in ACCTSTMT_LPT1, and the pipe that wakes the loop; false with
// the message written when there is none.
bool open_printer_line(vlpt::PrinterPty& pty) {
    if (const acctstmt::Outcome opened = vlpt::open_printer_pty(pty); !opened) {
        std::fprintf(stderr, "vlpt: %s\n", opened.why().c_str());
        return false;
    }
    if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::fprintf(stderr, "vlpt: cannot make a pipe: %s\n", std::strerror(errno));
        return false;
    }
    if (::setenv("ACCTSTMT_LPT1", pty.slave_path.c_str(), 1) != 0) {
        std::fprintf(stderr, "vlpt: cannot set ACCTSTMT_LPT1: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

// The output file whole and closed, and the PDF made from it; false with the message written.
bool output_kept(const Options& options, const vlpt::CaptureResult& result, int out) {
    bool ok = result.output.ok();
    if (!ok)
        std::fprintf(stderr, "vlpt: %s: %s\n", options.output.c_str(), result.output.why().c_str());
    if (::close(out) != 0 && ok) {
        std::fprintf(stderr, "vlpt: cannot write %s: %s\n", options.output.c_str(),
                     std::strerror(errno));
        ok = false;
    }
    if (options.pdf && !write_pdf(options.output, *options.pdf)) ok = false;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    acctstmt::fill_closed_standard_streams();
    const auto parsed = parse({argv + 1, argv + argc});
    if (const auto status = acctstmt::answer_command_line(
            parsed, {"vlpt", ACCTSTMT_VERSION, help_text(), exit_usage}, std::cout, std::cerr))
        return *status;
    const Options& options = std::get<Options>(parsed);
    std::vector<char*> command;
    for (const std::string& word : options.command)
        command.push_back(const_cast<char*>(word.c_str()));
    command.push_back(nullptr);

    // A queue that is not there is refused before the command starts.
    vlpt::CupsQueue queue;
    std::optional<QueuePrinter> queue_printer;
    if (options.queue) {
        if (const acctstmt::Outcome opened = queue.open(*options.queue); !opened) {
            std::fprintf(stderr, "vlpt: %s\n", opened.why().c_str());
            return exit_usage;
        }
        if (const std::optional<std::string> condition = queue.condition())
            std::fprintf(stderr, "vlpt: %s\n", condition->c_str());
        queue_printer.emplace(queue, options.job_format.value_or(queue.preferred_format()),
                              options.output);
    }

    const int out = ::open(options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        std::fprintf(stderr, "vlpt: cannot open %s: %s\n", options.output.c_str(),
                     std::strerror(errno));
        return 1;
    }

    vlpt::PrinterPty pty;
    if (!open_printer_line(pty)) return 1;

    SavedSignals saved{};
    take_signals(saved);
    // Taken before the command starts: once it runs, the terminal may hold its settings.
    vlpt::SharedTerminal terminal;
    const pid_t pid = start_command(command, saved);
    if (pid < 0) return 1;
    command_pid = pid;
    int status = 0;
    const vlpt::CaptureResult result = follow_command(
        pid, pty, terminal,
        vlpt::CaptureOptions{out, options.stall_after, queue_printer ? &*queue_printer : nullptr},
        status);
    command_pid = 0;
    vlpt::close_printer_pty(pty);
    if (queue_printer) queue_printer->finish(options.wait);

    const bool output_ok = output_kept(options, result, out);
    const int command_status = exit_status_of(status);
    // A lost printout is not a success, whatever the command says.
    if (!output_ok && command_status == 0) return 1;
    if (queue_printer && !queue_printer->all_printed()) return 1;
    return command_status;
}
