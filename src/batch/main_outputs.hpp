#pragma once
// What acctstmt-batch's main puts together for a run: where the statements go, and what a run
// with --mail mails with. Wiring of the system's side, as main.cpp is.

#include <optional>

#include "base/result.hpp"
#include "batch/options.hpp"
#include "batch/run.hpp"
#include "batch/sinks.hpp"
#include "platform/clock.hpp"
#include "system/cups_queue.hpp"
#include "system/curl_mail.hpp"
#include "system/linux_files.hpp"
#include "system/linux_printer.hpp"
#include "system/log_file.hpp"
#include "system/output_file.hpp"
#include "system/text_file.hpp"

namespace acctstmt::batch {

// Where the statements go: the printer, or the file for --output (never the data it is made
// from), and the PDF directory. A dry run prints, mails and writes nothing.
struct Outputs {
    explicit Outputs(const BatchOptions& o);
    LinuxPrinter printer;
    PrinterSink printer_sink{printer};
    OutputFile file;
    FileSink file_sink;
    OutputDirectory pdf_dir;
    CupsQueue queue;
    StatementSink* sink = nullptr;
    PrintQueue* jobs = nullptr;  // --queue
    PdfWriter pdfs;

    // Made ready, a wait for the printer or the queue cut short when `stop_asked`; why not,
    // with the file's name. What a queue reports of itself (stopped, a printer's problem) is said
    // on `err`. `mark`: the run's, which its unplaced files carry; `resumes`: a continue of it.
    Outcome open(const BatchOptions& o, LinuxFiles& files, bool (*stop_asked)(), std::ostream& err,
                 const std::string& mark, bool resumes);
};

// The run's journal beside the data: read, and for a run that sends, made and locked. None
// with --list, or when names.dat is not there (the run says so).
struct JournalSide {
    explicit JournalSide(LinuxFiles& files);
    LogFile file;
    std::optional<JournalIo> io;
    // A last line a stop cut off, taken off: said to the operator.
    std::optional<std::string> cut_line;

    // Read and the run planned; why not, with the file's name. `now`: the journal's time.
    Outcome open(const BatchOptions& o, LinuxFiles& files, CalendarDate today,
                 const std::string& now);

private:
    // The journal opened (to write to when the run `sends`) and its text; a cut last line
    // taken off and said in cut_line.
    Result<TextInPieces> open_text(const BatchOptions& o, const std::string& name, bool sends);
    // The open journal read a piece at a time.
    TextInPieces pieces_of_file(std::uint64_t size);
    // The last month-end's lines moved to a file of their own, named by the day it began,
    // before a new one begins.
    Outcome keep_finished(const JournalRun& run, const TextInPieces& text);

    std::string archive_;  // the live journal's path, which kept ones add their day to
    std::string like_;     // names.dat: what kept journals are as private as
};

// What a run with --mail mails with; in a dry run no server and no log to write.
struct Mail {
    // The sent log is made as private as names.dat and no more: another operator of the
    // shop's group continues a run over it.
    explicit Mail(LinuxFiles& files);
    LinuxTextFiles text_files;
    LogFile log;
    std::optional<MailIo> io;
    std::optional<CurlMail> server;

    // Made ready, a message under way let finish at the first of `stops` (a count of the
    // requests to stop), cut short at the second; why not, with the file's name.
    Outcome open(const BatchOptions& o, CalendarDate today, int (*stops)());
};

}  // namespace acctstmt::batch
