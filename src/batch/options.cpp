/*
 * Turns the arguments of a month-end run into one BatchOptions, or into the reason they cannot be
 * used. Each option has a row in a table whose setter checks its own value and writes it into the
 * options as the arguments are read. Only when all of them are read are the options judged
 * together, so the order they were given in does not matter. That second step also settles the
 * output format, so the options are complete only after it. The help text is kept here too, beside
 * the rules it describes.
 */
#include "batch/options.hpp"

#include <string_view>

#include "base/whole_number.hpp"
#include "batch/journal.hpp"
#include "console/key_decoder.hpp"
#include "data/typed_names.hpp"

namespace acctstmt::batch {

// The conversion and its refusals are all typed_text's. Length is not looked at here: a caller
// with a limit checks it on the result.
std::optional<std::string> tag_in_code_page(std::string_view utf8) { return typed_text(utf8); }

namespace {

// What is wrong with the options together (and --format's word, which is read here); none
// when nothing is. `waits`: --wait was given.
std::optional<std::string> combination_error(BatchOptions& o,
                                             const std::optional<std::string>& format, bool waits) {
    // This stands first so that the checks below may take --dry-run to mean --mail is there too.
    // The --report check relies on it: it names --mail but not --dry-run, --mail-settings or
    // --mail-log, and still refuses all three.
    if (!o.mail && (o.mail_settings || o.mail_log || o.dry_run))
        return "--mail-settings, --mail-log and --dry-run go with --mail";
    if (o.mail && o.list) return "--list mails nothing: it does not go with --mail";
    // Outputs::open treats the two independently: given both, it would open the queue and also
    // make the file the sink.
    if (o.queue && o.output)
        return "--queue and --output are two places for the same statements: give one";
    // Outputs::open opens a named queue without asking whether this is a listing, so the pair has
    // to be turned away here.
    if (o.queue && o.list) return "--list prints nothing: it does not go with --queue";
    if (o.report && (o.list || o.mail || o.output || o.queue || o.pdf_dir || o.new_run ||
                     o.resend_uncertain || o.uncertain_delivered))
        return "--report sends nothing: it goes only with --dir and --format";
    // From here on a report_run implies a report, which is what lets JournalSide::open pick the
    // kept journal's name from report_run alone.
    if (o.report_run && !o.report) return "--run goes with --report";
    // An option that would do nothing without its partner is a mistake, said at once.
    if (waits && !o.queue) return "--wait goes with --queue";
    if (!o.mail && (o.resend_uncertain || o.uncertain_delivered))
        return "--resend-uncertain and --uncertain-delivered go with --mail";
    if (o.resend_uncertain && o.uncertain_delivered)
        return "--resend-uncertain and --uncertain-delivered say opposite things: give one";
    // The word could not be judged while the arguments were read, since the option it belongs to
    // may come after it. Where it may stand is checked before what it says, so a misplaced
    // --format is told so even when its word is wrong too. Without --format the default, table,
    // stays.
    if (format) {
        if (!o.list && !o.dry_run && !o.report)
            return "--format goes with --list, --dry-run or --report";
        if (*format == "table")
            o.format = RowFormat::table;
        else if (*format == "csv")
            o.format = RowFormat::csv;
        else
            return "--format is 'table' or 'csv', not '" + *format + "'";
    }
    // Only the file and the directory are left to refuse: --list with --mail, --queue or --report
    // has already returned above.
    if (o.list && (o.output || o.pdf_dir))
        return "--list prints nothing: it goes with neither --output nor --pdf-dir";
    return std::nullopt;
}

}  // namespace

// The setters hold references to `o`, `format` and `waits`, so these are declared before the table
// and must outlive the reading of it. A setter written out here returns an empty string when it
// took the value, else the reason it did not.
ParsedCommandLine parse_command_line(const std::vector<std::string>& args) {
    BatchOptions o;
    std::optional<std::string> format;
    bool waits = false;
    const std::vector<OptionRow> table{
        {"--tag", "", true,
         [&o](const std::string& v) -> std::string {
             const std::optional<std::string> tag = tag_in_code_page(v);
             if (!tag) return "the tag message has a character that cannot be typed at the console";
             // Measured after the conversion, when each character is one byte: a letter such as é
             // takes two bytes in UTF-8 but counts once here.
             if (tag->size() > longest_tag_message)
                 return "the tag message is longer than 65 characters";
             o.tag_message = *tag;
             return {};
         }},
        {"--with-balance", "", false, set_flag(o.with_balance)},
        {"--start-at", "", true,
         [&o](const std::string& v) -> std::string {
             const Result<std::uint32_t> n = record_number("--start-at", v);
             if (!n) return n.why();
             o.start_at = n.value();
             return {};
         }},
        {"--output", "", true, set_text(o.output, "the output file name is empty")},
        {"--queue", "", true, set_text(o.queue, "the queue name is empty")},
        {"--wait", "", true,
         [&o, &waits](const std::string& v) -> std::string {
             // The upper bound is one day. It keeps the cast below from losing anything, and
             // main's count of quarter-second pauses within an int: 86400 seconds make 345600
             // pauses, the default 120 make 480. Zero is accepted and gives no pauses.
             const Result<std::uint64_t> n = whole_number("--wait", v, 0, 86400);
             if (!n) return n.why();
             o.wait_seconds = static_cast<std::uint32_t>(n.value());
             // The seconds alone cannot show that the option was given, since --wait 120 equals
             // the default; combination_error needs to know in order to refuse it without --queue.
             waits = true;
             return {};
         }},
        {"--pdf-dir", "", true, set_text(o.pdf_dir, "the PDF directory name is empty")},
        {"--list", "", false, set_flag(o.list)},
        {"--format", "", true, set_text(format)},
        {"--dir", "", true, set_text(o.dir, "the data directory name is empty")},
        {"--mail", "", true, set_text(o.mail, "the contacts file name is empty")},
        {"--mail-settings", "", true,
         set_text(o.mail_settings, "the mail settings file name is empty")},
        {"--mail-log", "", true, set_text(o.mail_log, "the sent log file name is empty")},
        {"--dry-run", "", false, set_flag(o.dry_run)},
        {"--new-run", "", false, set_flag(o.new_run)},
        {"--resend-uncertain", "", false, set_flag(o.resend_uncertain)},
        {"--uncertain-delivered", "", false, set_flag(o.uncertain_delivered)},
        {"--run", "", true,
         [&o](const std::string& v) -> std::string {
             // Checked as a date but kept as text: JournalSide::open adds it, after a dot, to the
             // live journal's path to find the kept one. It must therefore be spelled as
             // keep_finished spells the day when it names that file.
             if (!Journal::date_of(v)) return "--run is the day a month-end began, YYYY-MM-DD";
             o.report_run = v;
             return {};
         }},
        {"--report", "", false, set_flag(o.report)},
    };
    const ReadCommandLine read = read_command_line(args, table);
    // An answer that takes the place of a run goes back before the operands and the combinations
    // are looked at, so neither can replace it with a usage error. The visit is there to turn
    // whichever alternative it holds into the wider ParsedCommandLine.
    if (read.instead)
        return std::visit([](const auto& v) -> ParsedCommandLine { return v; }, *read.instead);
    if (!read.operands.empty()) return UsageError{"unexpected argument '" + read.operands[0] + "'"};
    // Must come before `o` is returned even when nothing is wrong, because it also stores the
    // format.
    if (const std::optional<std::string> why = combination_error(o, format, waits))
        return UsageError{*why};
    return o;
}

// The text is printed as it stands, line breaks included, and a closing parenthesis followed
// directly by a double quote would end it early. Its figures are typed by hand: the 65 must follow
// longest_tag_message and the message in the --tag setter, and the 120 the default of
// wait_seconds.
std::string help_text() {
    return R"(Usage: acctstmt-batch [OPTION]...
Print the statement of account of every customer in names.dat, in one pass over master.DAT.
Each statement is byte for byte the one acctstmt prints for the customer's whole name fields.

  --tag TEXT        the tag message under every statement (at most 65 characters)
  --with-balance    only customers whose balance due is not zero
  --start-at N      begin at customer record N (to resume after a printer failure)
  --output FILE     write the printer bytes to FILE instead of the printer; FILE is
                    replaced only when the run has finished
  --queue QUEUE     print each statement as a job of its own on the CUPS queue QUEUE (its
                    bytes on a raw queue, else its PDF), each followed until it printed
  --wait SECONDS    with --queue: at the end, wait this long at most for the jobs still
                    open (default: 120; the same command again waits for the rest)
  --pdf-dir DIR     also write each statement as DIR/RECORD-LAST-FIRST.pdf
  --list            print nothing; show each customer's listed lines and balance due
  --format FORMAT   with --list, --dry-run or --report: 'table' (the default) or 'csv'
  --dir DIR         the directory of names.dat and master.DAT (default: the current one)
  --mail CONTACTS   mail each customer with an address in CONTACTS (a CSV file with the
                    columns last_name, first_name, email) its statement as a PDF; the
                    others are printed
  --mail-settings FILE  the mail server and sender (default:
                    ~/.config/acctstmt/mail.conf); only its owner may read it
  --mail-log FILE   the log of the messages sent, which a run again sends none of (default:
                    acctstmt-mail-YYYY-MM.log beside the --output file, else here)
  --dry-run         with --mail: print, mail and write nothing; list what would be done
  --new-run         begin a new run, even when the last one is unfinished
  --resend-uncertain  mail again the messages whose reply never came, with the same
                    Message-ID (the customers a continue names as uncertain)
  --uncertain-delivered  count those messages as delivered (once the mail server's log
                    shows they went): the journal keeps it and they are not sent again
  --report          say how each customer's statement went in the last run, from the
                    journal, and send nothing
  --run YYYY-MM-DD  with --report: the month-end begun that day, from the journal kept of it
  --help            show this help and exit
  --version         show the version and exit

The printer is the character device named by ACCTSTMT_LPT1, else /dev/lp0.
A run is kept in the journal acctstmt-batch.journal beside the data: the same command run again
after a stop continues it, sending only what has not gone; once it is finished, it sends nothing
more for 20 days after the run began (a month-end), and then begins the next.
Exit status: 0 all statements made; 1 some customers' statements could not be made, a line of
CONTACTS was not used, an address was refused or a message may have gone without its reply
(named on standard error); 2 a usage error, a month-end unfinished 20 days after it began, or
a data, contacts, settings or log file that cannot be read; 3 the printer, the output file or
the mail server failed (the run stops; the message says how to go on); 128+N a signal N.
)";
}

}  // namespace acctstmt::batch
