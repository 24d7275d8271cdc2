// vlpt: a virtual line printer. Runs a command with ACCTSTMT_LPT1 naming a pseudo-terminal and
// keeps every byte the command prints there in a file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/command_line.hpp"
#include "base/failure.hpp"
#include "system/cups_queue.hpp"
#include "system/output_file.hpp"
#include "system/standard_streams.hpp"
#include "system/system_reason.hpp"
#include "vlpt/capture.hpp"
#include "vlpt/command.hpp"
#include "vlpt/notices.hpp"
#include "vlpt/options.hpp"
#include "vlpt/output.hpp"
#include "vlpt/queue_printer.hpp"
#include "vlpt/shared_terminal.hpp"

namespace {

// The run's name: when vlpt started, and its process, as 20261231-235959-4242.
std::string run_name() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return std::string(stamp) + '-' + std::to_string(::getpid());
}

// The queue's printer, when --queue names one; a queue that is not there is refused before the
// command starts (false, said).
bool open_queue(const vlpt::Options& options, const acctstmt::Privacy& privacy,
                acctstmt::CupsQueue& queue, vlpt::Notices& notices,
                std::optional<vlpt::QueuePrinter>& printer) {
    if (!options.queue) return true;
    if (const acctstmt::Outcome opened = queue.open(*options.queue); !opened) {
        notices.say(opened.why());
        return false;
    }
    if (const std::optional<std::string> condition = queue.condition()) notices.say(*condition);
    const acctstmt::JobFormat format = options.job_format.value_or(queue.preferred_format());
    if (format == acctstmt::JobFormat::raw)
        if (const std::optional<std::string> warning = queue.warning()) notices.say(*warning);
    const std::string run = run_name();
    printer.emplace(queue, format, vlpt::JobNames{options.output + '.' + run, run, privacy},
                    notices);
    // Past the start, the server is waited for as long as the jobs are.
    queue.set_patience([&printer] { return printer->keep_waiting(); });
    return true;
}

// The output file, made anew. A link at its name (symbolic, or another name of the file) is
// replaced, never written through: in a directory others may write, it could lead anywhere.
int open_output(const std::string& path, const acctstmt::Privacy& privacy) {
    struct stat st {};
    bool made_anew = false;
    const bool there = ::lstat(path.c_str(), &st) == 0;
    if (there && (S_ISLNK(st.st_mode) || st.st_nlink > 1)) {
        if (::unlink(path.c_str()) != 0) return -1;
        made_anew = true;
    }
    const int fd = ::open(
        path.c_str(),
        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | (made_anew ? O_EXCL : 0), 0644);
    // A printout is customers' finances: made here, it is as private as the shop's data.
    if (fd >= 0 && (!there || made_anew)) acctstmt::make_new_file_private(fd, privacy);
    return fd;
}

// How the run ends: the command's status, unless what vlpt was to keep was not kept.
int run_status(const vlpt::Options& options, const vlpt::CaptureResult& result, int out,
               const acctstmt::Privacy& privacy, int command_status,
               const vlpt::QueuePrinter* queue_printer) {
    using namespace vlpt;
    const bool output_ok = output_kept(options, result, out, privacy);
    // A lost printout is not a success, whatever the command says.
    if ((!output_ok || result.line_held) && command_status == 0) return 1;
    // A wait stopped by a signal ends as that signal would have ended it.
    if (stop_requested() != 0) return 128 + stop_requested();
    // The command's own failure says more than vlpt's.
    if (queue_printer != nullptr && !queue_printer->all_printed() && command_status == 0) return 1;
    return command_status;
}

}  // namespace

namespace {

// The command run with its printer line captured, as the command line asks: the exit status.
int run_vlpt(const vlpt::Options& options) {
    using namespace vlpt;
    std::vector<char*> command;
    for (const std::string& word : options.command)
        command.push_back(const_cast<char*>(word.c_str()));
    command.push_back(nullptr);

    Notices notices(stderr);
    acctstmt::CupsQueue queue;
    std::optional<QueuePrinter> queue_printer;
    // What vlpt makes in a shop's directory is as private as its data.
    const acctstmt::Privacy privacy = acctstmt::privacy_beside("names.dat");
    if (!open_queue(options, privacy, queue, notices, queue_printer)) return exit_usage;

    const int out = open_output(options.output, privacy);
    if (out < 0) {
        std::fprintf(stderr, "vlpt: cannot open %s: %s\n", options.output.c_str(),
                     acctstmt::system_reason().c_str());
        return 1;
    }

    PrinterPty pty;
    if (!open_printer_line(pty)) return 1;

    SavedSignals saved{};
    take_signals(saved);
    // Taken before the command starts: once it runs, the terminal may hold its settings.
    SharedTerminal terminal;
    const pid_t pid = start_command(command, saved);
    if (pid < 0) return 1;
    if (queue_printer) queue_printer->start();
    int status = 0;
    const CaptureResult result = follow_command(
        pid, pty, terminal,
        CaptureOptions{out, options.stall_after, queue_printer ? &*queue_printer : nullptr},
        status);
    close_printer_pty(pty);
    if (result.line_held)
        notices.say("the printer line was still held open " +
                    std::to_string(line_linger_ms / 1000) +
                    " s after the command ended (by a process it started?); what that "
                    "process prints now is not captured");
    if (queue_printer) {
        stop_on_signals();
        queue_printer->finish(options.wait, stop_requested,
                              options.cancel_unconfirmed ? QueuePrinter::Unconfirmed::cancel
                                                         : QueuePrinter::Unconfirmed::keep);
    }

    return run_status(options, result, out, privacy, exit_status_of(status),
                      queue_printer ? &*queue_printer : nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vlpt;
    acctstmt::fill_closed_standard_streams();
    const auto parsed = parse({argv + 1, argv + argc});
    if (const auto status = acctstmt::answer_command_line(
            parsed, {"vlpt", ACCTSTMT_VERSION, help_text(), exit_usage}, std::cout, std::cerr))
        return *status;
    const Options& options = std::get<Options>(parsed);
    try {
        return run_vlpt(options);
    } catch (const std::exception& e) {
        // What vlpt did not catch (the system refusing memory or a thread): one line.
        std::fprintf(stderr, "vlpt: stopped: %s\n", acctstmt::stopped_by(e).c_str());
        return 1;
    }
}
