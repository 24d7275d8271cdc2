/*
 * Turns the argument list into an Options value, or into what the shared command line reader gave
 * in its place. A table ties each option to a small function that checks the text and writes
 * straight into the Options being built; an empty string from it means the value was accepted,
 * other text is the complaint. What is left over as operands becomes the command to run.
 */
#include "vlpt/options.hpp"

#include "base/whole_number.hpp"

namespace vlpt {

namespace {

// A day: longer than anyone waits at a printer.
constexpr std::uint64_t longest_wait_seconds = 86400;

// The whole number an option takes, at most `largest`, into `into`: empty, or what is wrong
// with it.
std::string read_count(const std::string& option, const std::string& text, std::uint64_t& into,
                       std::uint64_t largest = UINT64_MAX) {
    // On a bad number `into` keeps what it held, so a caller has to look at the returned text
    // before relying on it.
    const acctstmt::Result<std::uint64_t> n = acctstmt::whole_number(option, text, 0, largest);
    if (!n) return n.why();
    into = n.value();
    return {};
}

}  // namespace

// The defaults quoted here, printer.out and 120 seconds, are plain text: a change to the initial
// values in Options has to be made here too.
std::string help_text() {
    return "usage: vlpt [-o FILE] [--pdf FILE] [--queue DEST] -- COMMAND [ARGS...]\n"
           "Runs COMMAND with ACCTSTMT_LPT1 naming a virtual printer, a pseudo-terminal in\n"
           "raw mode, and writes every byte printed on it to FILE unchanged.\n"
           "  -o, --output FILE   the file for the printed bytes (default: printer.out)\n"
           "  --pdf FILE          when COMMAND ends, also write the pages as a PDF\n"
           "  --queue DEST        also print each statement as a job of its own on the CUPS\n"
           "                      destination DEST, as soon as its form feed has come, and\n"
           "                      follow each job until CUPS says how it ended\n"
           "  --job-format raw|pdf  what a job holds: the bytes unchanged (the default for a\n"
           "                      raw queue) or the statement's pages as a PDF (any other)\n"
           "  --wait SECONDS      when COMMAND has ended, wait this long at most for the\n"
           "                      jobs still open (default: 120)\n"
           "  --cancel-unconfirmed  cancel the jobs still queued when the wait is over, so\n"
           "                      that the kept bytes are the statements' only copy\n"
           "  --stall-after N     (for tests) take N bytes, then stop reading, like a\n"
           "                      printer that is not ready\n"
           "  -h, --help          this text\n"
           "  --version           the version\n"
           "The exit status is COMMAND's (128 + the signal number if it was killed); 1 when\n"
           "the output could not be written or a print job did not end printed. A statement\n"
           "that is not confirmed printed is kept as FILE.RUN.statement-N, RUN being when\n"
           "vlpt started and its process number.\n";
}

acctstmt::CommandLineOf<Options> parse(const std::vector<std::string>& args) {
    using acctstmt::set_text;
    // The functions in the table hold references to this object, so it has to be declared before
    // the table and outlive the reading below.
    Options o;
    const std::vector<acctstmt::OptionRow> table{
        {"--output", "-o", true, set_text(o.output, "the output file name is empty")},
        {"--pdf", "", true, set_text(o.pdf, "the PDF file name is empty")},
        {"--queue", "", true, set_text(o.queue, "the queue name is empty")},
        {"--job-format", "", true,
         [&o](const std::string& v) -> std::string {
             // The match is exact, so 'PDF' is refused. Without the option job_format stays empty,
             // which lets the caller tell a choice from the default.
             if (v == "raw")
                 o.job_format = acctstmt::JobFormat::raw;
             else if (v == "pdf")
                 o.job_format = acctstmt::JobFormat::pdf;
             else
                 return "--job-format is 'raw' or 'pdf', not '" + v + "'";
             return {};
         }},
        {"--wait", "", true,
         [&o](const std::string& v) {
             // The limit is part of the range: 86400 is taken and 86401 refused. On an error the
             // wait becomes 0 seconds, but the returned text reports the failure.
             std::uint64_t seconds = 0;
             std::string error = read_count("--wait", v, seconds, longest_wait_seconds);
             o.wait = std::chrono::seconds(seconds);
             return error;
         }},
        {"--cancel-unconfirmed", "", false, acctstmt::set_flag(o.cancel_unconfirmed)},
        {"--stall-after", "", true,
         [&o](const std::string& v) {
             // No upper limit is passed, so the whole 64-bit range is open. A given 0 is stored as
             // a value and differs from the option being absent.
             std::uint64_t n = 0;
             std::string error = read_count("--stall-after", v, n);
             o.stall_after = n;
             return error;
         }},
    };
    const acctstmt::ReadCommandLine read = acctstmt::read_command_line(args, table, true);
    // This comes before the operand check, so that an outcome the reader has already settled is
    // not replaced by the complaint about a missing COMMAND. The visit turns whichever alternative
    // is held into this function's wider return type.
    if (read.instead)
        return std::visit([](const auto& v) -> acctstmt::CommandLineOf<Options> { return v; },
                          *read.instead);
    if (read.operands.empty()) return acctstmt::UsageError{"no COMMAND given"};
    o.command = read.operands;
    return o;
}

}  // namespace vlpt
