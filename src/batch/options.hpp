#pragma once
// The command line of the month-end run.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/command_line.hpp"
#include "rows/row_writer.hpp"

namespace acctstmt::batch {

struct BatchOptions {
    std::string tag_message;                   // as the printer gets it: code page 437 bytes
    bool with_balance = false;                 // only customers whose balance due is not zero
    std::uint32_t start_at = 1;                // the first customer record to consider
    std::optional<std::string> output;         // a file instead of the printer
    std::optional<std::string> queue;          // a print queue instead: a job a statement
    std::uint32_t wait_seconds = 120;          // --queue: how long the open jobs are waited for
    std::optional<std::string> pdf_dir;        // also one PDF per statement there
    bool list = false;                         // a table instead of printing
    RowFormat format = RowFormat::table;       // --list: table or CSV
    std::string dir = ".";                     // where names.dat and master.DAT are
    std::optional<std::string> mail;           // the contacts file: mail who has an address
    std::optional<std::string> mail_settings;  // else the user's own settings file
    std::optional<std::string> mail_log;       // else the month's log beside the printout
    bool dry_run = false;                      // --mail: only say what would be done
    bool new_run = false;              // begin a new run even when the journal's last is unfinished
    bool resend_uncertain = false;     // mail again what may have been mailed (same Message-ID)
    bool uncertain_delivered = false;  // what may have been mailed counts as mailed
    bool report = false;               // say how each customer's statement went, from the journal
    std::optional<std::string> report_run;  // --report of the month-end kept of that day
};

using ParsedCommandLine = CommandLineOf<BatchOptions>;

// GNU style: long options with "=" or a separate value, "--" ends the options. No operands.
ParsedCommandLine parse_command_line(const std::vector<std::string>& args);

// The --help text.
std::string help_text();

// A tag message given in UTF-8 as the console would have taken it when typed: each character
// the code page 437 byte with its glyph. None when a character has no such byte, or when the
// console would take that byte as an editing key, Enter or the break rather than type it.
std::optional<std::string> tag_in_code_page(std::string_view utf8);

}  // namespace acctstmt::batch
