#pragma once
// The month-end run's journal: an append-only text beside the data, one line an event, each on
// the disk before the next statement goes. It knows, for every customer, how its statement of
// the current run went out, across stops, reruns, days and operators.
//
// A line: time, event, then the event's fields, separated by tabs. A customer is known by its
// two name fields as an export writes them (no tabs, no line ends), its record only reported.
//
//   run     DATE TERMS BOOT MARK   a run begins: its statements' date (YYYY-MM-DD; its month
//                                  is the run's period), the options that decide its sends,
//                                  the machine's boot it runs in, and the mark its unplaced
//                                  files carry
//   resume  BOOT                   a continue of it begins: the printer's bytes count from 0
//   handed  RECORD LAST FIRST SINK END   after the statement's last byte went to the printer
//                                  or the output file; END: the bytes of the segment so far
//   paper   BYTES                  after the printer stopped: this many bytes surely printed
//   placing SIZE IDENTITY          the output file is about to take its name: what it is
//   printed                        the sink was closed whole: all handed before it delivered
//   pdf     RECORD LAST FIRST NAME       the statement's PDF is in place
//   queuing RECORD LAST FIRST            before the statement goes to the print queue
//   queued  RECORD LAST FIRST JOB        the statement is job JOB on the print queue
//   job     RECORD LAST FIRST JOB HOW WHAT   how the job ended: printed, or failed (it goes
//                                  again), as the queue said
//   sending RECORD LAST FIRST ADDRESS ID before the message's end goes to the server
//   mailed  RECORD LAST FIRST ADDRESS ID REPLY   the server took it
//   unsent  RECORD LAST FIRST WHY  the message did not go (it goes on a continue)
//   unsure  RECORD LAST FIRST ADDRESS ID WHY     its reply never came
//   settled RECORD LAST FIRST ADDRESS ID         an uncertain message the operator settled
//                                  as delivered
//   refused RECORD LAST FIRST ADDRESS REPLY      refused for good: printed instead
//   sentbefore RECORD LAST FIRST WHERE   the sent log's line WHERE says an earlier run of the
//                                  month mailed it
//   failed  RECORD LAST FIRST WHY  the statement cannot be made
//   skipped RECORD LAST FIRST WHY  nothing to send (no balance due)
//   end     FAILED                 every customer delivered, skipped or failed for good; FAILED
//                                  of them failed
//
// Lines are written as their events happen and flushed to the disk as the run needs. A last
// line without its line end was cut by a stop while it was written: its event is not done.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/result.hpp"
#include "platform/clock.hpp"
#include "platform/printer_port.hpp"
#include "platform/whole_file.hpp"

namespace acctstmt::batch {

// The journal's events, each named and shaped by one table (journal.cpp) that writes and
// reads them.
enum class JournalEvent {
    run,
    resume,
    handed,
    paper,
    printed,
    placing,
    pdf,
    queuing,
    queued,
    job,
    sending,
    mailed,
    unsent,
    unsure,
    settled,
    refused,
    sentbefore,
    failed,
    skipped,
    end,
};

// What became of one customer's statement in the current run.
enum class CustomerState {
    open,       // nothing yet, or what was done did not reach the customer: it goes (again)
    delivered,  // on paper, in the output file, or in the mailbox
    uncertain,  // a message whose reply never came: not sent again unless asked
    failed,     // cannot be made, for good
    skipped,    // nothing to send
};

// A customer as the journal has it.
struct JournalEntry {
    CustomerState state = CustomerState::open;
    std::string channel;    // printer, file, mail (with the PDF: also in its directory)
    std::string time;       // of its last event
    std::string reference;  // Message-ID, PDF name, reason
    std::string address;    // mail: to whom
    std::string message_id;
    int job = 0;           // its print job, while the queue has not said how it ended
    bool refused = false;  // its address was refused for good: paper only
    bool reprint = false;  // handed to a printer but maybe not on paper, or maybe sent to
                           // the queue: printed again, said so
    std::string pdf;       // its PDF's name, once in place
};

struct JournalRun {
    std::string begun;  // the time of its run line
    CalendarDate date;  // the statements' date; its month is the run's period
    std::string terms;  // the options that decide what it sends where
    bool finished = false;
    std::string ended;         // the time of its end line, once finished
    std::uint32_t failed = 0;  // its customers whose statements could not be made, once finished
    std::string mark;          // what the files it makes carry until they take their names
};

// How a part of the run (its run or resume line and what followed) ended.
struct JournalSegment {
    std::string boot;     // the machine's boot it ran in; empty: not known
    bool closed = false;  // it ended saying so (a stop, the sink closed, the run's end)
    // The key of the last customer it handed to the printer; none when it handed none.
    std::optional<std::string> last_printed;
};

// A text read a piece at a time: its length, and up to `length` of its bytes from `offset`.
struct TextInPieces {
    std::uint64_t size = 0;
    std::function<Result<std::string>(std::uint64_t offset, std::size_t length)> read;
    std::size_t piece = std::size_t{1} << 20;  // what is asked for at a time

    // A text in memory, read as one in pieces; it must outlive the reading.
    static TextInPieces of(std::string_view text);
    // The bytes from `from` to `to`, a piece at a time, to `f`, which answers whether to go
    // on; a text shorter than it said fails ("changed while it was read").
    Outcome each(std::uint64_t from, std::uint64_t to,
                 const std::function<bool(std::string_view)>& f) const;
};

// What of the last run a reading keeps.
enum class JournalNeed {
    run,        // the run line and whether it finished: enough to decide on a new run
    customers,  // also every customer's state
};

class Journal {
public:
    // The journal's text so far. A cut-off last line is passed over (its event was not done:
    // a "sending" is on the disk before its message goes); a line it cannot read elsewhere is
    // refused at its line.
    static Result<Journal> read(std::string_view text);
    // The same, reading only the last run's lines, a megabyte at a time: a journal of many
    // months, or of a million customers, is never held whole.
    static Result<Journal> read(const TextInPieces& text,
                                JournalNeed need = JournalNeed::customers);
    // The same, keeping only the customers of these keys (a part of a large shop at a time).
    static Result<Journal> read_of(const TextInPieces& text,
                                   const std::unordered_set<std::string>& only);

    // The last run, when there is one.
    const std::optional<JournalRun>& run() const { return run_; }
    // The customer of these names in the last run; none when it has no event there.
    const JournalEntry* find(std::string_view last, std::string_view first) const;
    // Every customer of the last run with an event, in no order.
    const std::unordered_map<std::string, JournalEntry>& entries() const { return entries_; }
    std::uint32_t count(CustomerState state) const;

    // A date as the run line writes it, and back.
    static std::string iso_date(CalendarDate date);
    static std::optional<CalendarDate> date_of(std::string_view iso);

    // The lines of the events, each ending in a line end. `time`: "YYYY-MM-DDTHH:MM:SS".
    static std::string heading();
    static std::string line(std::string_view time, JournalEvent event,
                            const std::vector<std::string_view>& fields);
    // The event of this name; none when no event has it.
    static std::optional<JournalEvent> event_named(std::string_view name);

    // The key of a customer: its two name fields.
    static std::string key(std::string_view last, std::string_view first);
    // The same, made in `into` (whose room is kept for the next).
    static void key_into(std::string& into, std::string_view last, std::string_view first);

    // Every part of the last run, in order: how each ended.
    const std::vector<JournalSegment>& segments() const { return segments_; }
    // The output file a part of the run was putting in place when it stopped, not known to
    // have taken its name: what it was.
    const std::optional<FileMark>& unconfirmed_file() const { return unconfirmed_file_; }
    // That file is in place: the statements handed to it are delivered.
    void confirm_file();

    // The number of the line at `offset` of `text`, counted from 1.
    static Result<std::size_t> line_at(const TextInPieces& text, std::uint64_t offset);

    // What the printer may still hold of what it took and not yet have put on paper.
    static constexpr std::uint64_t printer_window = PrinterPort::held_at_most;

private:
    // The reading of both: `only` the customers of these keys, when given.
    static Result<Journal> read(const TextInPieces& text, JournalNeed need,
                                const std::unordered_set<std::string>* only);
    // The run whose line is at `start` of `text`, from that line and the text's last alone;
    // a failure when they do not tell (the whole is read then).
    static Result<Journal> read_ends(const TextInPieces& text, std::uint64_t start);
    // Applies one event of the last run.
    Outcome apply(std::size_t line, const std::vector<std::string_view>& fields);
    // An event of the run as a whole: a continue, the sink's end, the run's end.
    Outcome apply_run_event(std::size_t line, JournalEvent event,
                            const std::vector<std::string_view>& fields);
    // An event of one customer, `key`, whose entry is `entry`.
    Outcome apply_customer_event(std::size_t line, JournalEvent event,
                                 const std::vector<std::string_view>& fields,
                                 const std::string& key, JournalEntry& entry);
    // The segment's printer statements: decided when the segment has ended.
    void settle_segment();
    // The lines of `text` from `start` on; their numbers count from `first_number`.
    Outcome read_lines(const TextInPieces& text, std::uint64_t start, std::size_t first_number);

    bool keep_customers_ = true;  // false: customers' events are passed over unread
    const std::unordered_set<std::string>* only_ = nullptr;  // else: only these customers
    std::string key_;                                        // the key of the line being applied

    std::optional<JournalRun> run_;
    std::unordered_map<std::string, JournalEntry> entries_;
    // The current segment's statements handed to the sink: the key and where they end.
    struct Handed {
        std::string key;
        std::uint64_t end;
        bool file;
    };
    std::vector<Handed> handed_;
    std::optional<std::uint64_t> on_paper_;  // "paper BYTES" of the segment
    bool printed_ = false;                   // "printed" of the segment
    std::optional<FileMark> placing_;        // "placing" of the segment
    std::vector<JournalSegment> segments_;
    std::optional<FileMark> unconfirmed_file_;
    std::vector<std::string> unconfirmed_keys_;  // handed to that file
};

}  // namespace acctstmt::batch
