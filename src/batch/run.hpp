#pragma once
// The month-end run: every customer's statement in one walk over the files.

#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/exit_status.hpp"
#include "base/result.hpp"
#include "batch/contacts.hpp"
#include "batch/journal.hpp"
#include "batch/mail_settings.hpp"
#include "batch/options.hpp"
#include "batch/run_plan.hpp"
#include "batch/sent_log.hpp"
#include "batch/tally.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/mail_port.hpp"
#include "platform/print_queue.hpp"
#include "platform/scratch_file.hpp"
#include "platform/whole_file.hpp"

namespace acctstmt::batch {

// Where the statements go: the printer or a file.
class StatementSink {
public:
    virtual ~StatementSink() = default;
    // Made ready before the files are walked, so that a printer that is not there is said at
    // once.
    virtual Outcome open() = 0;
    // A whole statement. On a failure, `written` says how much of it went out.
    virtual Outcome write(std::string_view bytes, std::size_t& written) = 0;
    // The run has ended normally: make it final.
    virtual Outcome finish() = 0;
    // The run stopped short.
    virtual void abandon() noexcept = 0;
    // What the messages call it ("printer", or the file's name).
    virtual std::string what() const = 0;
    // Whether what was written stays when the run stops short (paper does; a file that is put
    // in place only at the end does not).
    virtual bool keeps_partial() const = 0;
    // Of the bytes written last, how many may not have reached paper yet.
    virtual std::uint64_t bytes_maybe_held() const { return 0; }
    // A continue of a run: what an earlier part of it put in place stays, and grows.
    virtual Outcome keep_earlier() { return {}; }
    // Before finish(): what a file will be once in place; none for the printer.
    virtual Result<std::optional<FileMark>> mark() { return std::optional<FileMark>(); }
    // What the file of its name is now; none when there is none, or for the printer.
    virtual std::optional<FileMark> in_place() const { return std::nullopt; }
};

// A PDF on the disk under no name yet: called, it takes its name; dropped uncalled, it is gone.
using PlacePdf = std::function<Outcome()>;
// Where the PDFs go: a file NAME in the PDF directory, written on any thread (the drawing's),
// put in place in the statements' order.
using PdfWriter = std::function<Result<PlacePdf>(const std::string& name, std::string_view pdf)>;

// What a run with --mail mails with, made ready by its caller.
struct MailIo {
    Contacts contacts;
    std::string contacts_name;  // the file's, for the messages
    MailSettings settings;
    std::string text;  // the text's template
    SentLog sent;      // what the log listed when the run began
    std::string log_name;
    MailPort* server = nullptr;  // none in a dry run
    AppendFile* log = nullptr;   // none in a dry run
};

// The run's journal: what it held when the run began, how the run begins, and where its events
// go.
struct JournalIo {
    Journal past;
    RunPlan plan;
    std::string name;           // the file's, for the messages
    AppendFile* log = nullptr;  // none in a dry run: nothing is written
    // The machine's boot: a journal written since it began kept every line it was given (a
    // killed run's included); one of an earlier boot may have lost what was not yet flushed.
    std::string boot;
    // What the run's files carry in their hidden names until they take their own.
    std::string mark;
    // The journal's text, for --report to read a part of the shop's customers at a time.
    TextInPieces text{};
};

struct BatchIo {
    FilePort& files;  // the data directory
    Clock& clock;
    StatementSink* sink;  // none with --list
    std::ostream& out;    // the --list table
    std::ostream& err;    // failures, messages and the summary line
    PdfWriter pdfs{};     // none without --pdf-dir
    std::function<void(const Progress&)> progress{};
    // The signal that asks the run to stop between two statements, or 0.
    std::function<int()> stop_requested{};
    // The customers' transactions held in memory at most, beyond which they go to a scratch
    // file made by `make_scratch`.
    std::size_t sort_budget = std::size_t{16} << 20;
    std::function<Result<std::unique_ptr<ScratchFile>>()> make_scratch{};
    MailIo* mail = nullptr;        // none without --mail
    JournalIo* journal = nullptr;  // none with --list
    PrintQueue* queue = nullptr;   // --queue: a job a statement, instead of the sink
    // A moment's wait while the queue's jobs end; so many of them at most.
    std::function<void()> pause{};
    int pauses = 480;
    // --report: the customers whose states are held at once (a few dozen megabytes).
    std::size_t report_part = std::size_t{1} << 15;
};

// Runs it: how it ended.
ToolEnd run_batch(const BatchOptions& options, BatchIo& io);

}  // namespace acctstmt::batch
