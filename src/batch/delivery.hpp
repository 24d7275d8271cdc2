#pragma once
// Each statement the month-end run made, sent where it goes: named when it failed, skipped,
// a row of the listing or the dry run, or a PDF, a mail and the printer. It remembers what
// went to paper last, to say where to go on after a stop.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/exit_status.hpp"
#include "base/result.hpp"
#include "batch/pipeline.hpp"
#include "batch/run.hpp"
#include "batch/run_rows.hpp"
#include "batch/tally.hpp"
#include "data/customer_file.hpp"
#include "pdf/pdf_pages.hpp"

namespace acctstmt::batch {

// A run that ends before its end: what stopped it, the customer record to go on from (0:
// none left) and the status.
struct ShortEnd {
    std::string what;
    std::uint32_t record;
    ToolEnd end;
    bool quiet = false;  // ended without a word or a summary: the rows' reader is gone
};

class Delivery {
public:
    Delivery(const BatchOptions& options, BatchIo& io, Tally& tally, RunRows& rows,
             std::string_view date)
        : options_(options), io_(io), tally_(tally), rows_(rows), date_(date) {}

    // One customer's statement. The run's end, when it ends here.
    std::optional<ShortEnd> deliver(const MadeStatement& made);

    // Where to go on after a stop at `record` (0: after the last customer), said to the
    // operator; empty when nothing is left to do. Paper keeps what reached it, save what the
    // printer may still have held; a file keeps nothing.
    std::string resume_hint(std::uint32_t record) const;

    // The sink drops what it cannot keep; the tally counts only what was kept.
    void abandon();

    // --queue: waits a while for the jobs still open to end, and says which are still waiting.
    // The run's end when the journal cannot be written, or when a stop cut the wait short.
    std::optional<ShortEnd> finish_queue();

    // A stop asked for: the run's end at `record`.
    std::optional<ShortEnd> stop_at(std::uint32_t record) const;

    // An event of the run in its journal (none in a dry run); the run's end when it cannot be
    // written, at `record`: what is not in the journal would be sent again.
    // `lazily`: an event whose loss in a crash costs only doing its work again (a statement
    // printed again, a PDF written again), on the disk with the next one that is not.
    std::optional<ShortEnd> note(JournalEvent event, const std::vector<std::string_view>& fields,
                                 std::uint32_t record, bool lazily = false);

    // A continue after parts of the run that did not end saying so (a kill, a power cut):
    // what each printed last may not be in the journal. The statements the printer gets first
    // after such a part's last one are named printed again: the first alone when the journal
    // kept every line it was given (the part after it ran in the same boot), those of the bytes
    // it may not have flushed when the machine stopped. `boot`: this part's.
    void after_cut_off(const std::vector<JournalSegment>& segments, const std::string& boot);

    // The PDF of a statement about to go out drawn ahead, when it may need one, and written
    // ahead for the PDF directory. Called on the thread that made the statement: it only
    // reads what the run holds.
    void draw_ahead(MadeStatement& made) const;
    // Whether any statement of the run may need a PDF: else none is drawn ahead, and no
    // threads are made for it.
    bool may_want_pdfs() const;
    // Whether this customer's statement is to be made at all: not when the journal says this
    // continue is done with it (delivered, decided, uncertain and not to be sent again, a job
    // to be waited for). Called on the making threads: it only reads what the run holds.
    bool needs_making(const CustomerRecord& customer) const;
    // Whether any customer may be done with before: a continue.
    bool continues() const { return io_.journal && !io_.journal->past.entries().empty(); }

private:
    // What the PDF of a statement about to go out says of itself, when it may need one.
    std::optional<PdfInfo> pdf_wanted(const MadeStatement& made) const;
    // Whether the print queue takes a statement as a PDF.
    bool queue_takes_pdf() const;
    // Whether a statement going to `address` (none: to paper) has a PDF made: for the PDF
    // directory, for its mail, or for a queue that takes PDFs.
    bool needs_pdf(std::string_view address) const;
    // What a statement's PDF says of itself: whose, of when, made by what.
    PdfInfo pdf_info(const std::string& first, const std::string& last) const;
    // A statement handed to a sink that keeps what it got: where its bytes end in all that
    // went out, to tell which statements may not have reached paper when the printer stops.
    struct Handed {
        std::uint32_t record;
        std::uint64_t end;
    };

    // A statement made and not delivered before, sent where it goes (or, in a dry run, said).
    std::optional<ShortEnd> send(const MadeStatement& made, const JournalEntry* before,
                                 const std::string& last, const std::string& first);
    // The dry run's row of a statement that would be sent.
    std::optional<ShortEnd> plan(std::uint32_t record, const std::string& last,
                                 const std::string& first, std::string_view address,
                                 const JournalEntry* before);
    void name_failure(std::uint32_t record, const std::string& last, const std::string& first,
                      const BuiltStatement& built);
    std::optional<ShortEnd> row_failed(bool written) const;
    std::optional<ShortEnd> write_pdf(const MadeStatement& made, const Result<std::string>& pdf,
                                      const std::string& whose);
    // `before`: what the journal held of the customer, if anything.
    std::optional<ShortEnd> mail(std::uint32_t record, CustomerFields customer,
                                 const BuiltStatement& built, std::string_view address,
                                 const std::string& pdf, const JournalEntry* before, bool& refused);
    std::optional<ShortEnd> mailed(std::uint32_t record, CustomerFields customer,
                                   std::string_view address, const MailAnswer& answer,
                                   const std::string& who);
    std::optional<ShortEnd> print(std::uint32_t record, CustomerFields customer,
                                  const BuiltStatement& built, const std::string& whose,
                                  bool again);
    // The statement as a job of its own on the queue, followed until it ends.
    std::optional<ShortEnd> queue_print(std::uint32_t record, const CustomerRecord& bytes,
                                        const BuiltStatement& built, const std::string& pdf,
                                        const std::string& whose, bool again);
    // Asks the queue about each open job; those that ended are noted. The run's end when the
    // journal cannot be written.
    std::optional<ShortEnd> sweep_jobs();
    // A customer's event in the journal: its record and names first.
    std::optional<ShortEnd> note_customer(JournalEvent event, std::uint32_t record,
                                          CustomerFields customer,
                                          std::vector<std::string_view> fields,
                                          bool lazily = false);
    // What the journal says of a customer delivered or decided before: the run's end when
    // a row of it could not be written, and whether it is done with.
    bool done_before(const JournalEntry& entry, std::uint32_t record, CustomerFields customer,
                     const std::string& last, const std::string& first,
                     std::optional<ShortEnd>& ended);
    // The same for a message that may have been mailed: the sent log's witness, settled by
    // the operator, sent again as asked, or named and left.
    bool uncertain_before(const JournalEntry& entry, std::uint32_t record, CustomerFields customer,
                          const std::string& last, const std::string& first,
                          std::optional<ShortEnd>& ended);
    // The statement of `record` printed again, said with why, and counted.
    void say_printed_again(std::uint32_t record, CustomerFields customer, std::string_view why);
    // Whether the statement of `record` printed now may have been printed before, its line
    // lost; counted.
    bool maybe_printed_before(std::uint64_t bytes);

    const BatchOptions& options_;
    BatchIo& io_;
    Tally& tally_;
    RunRows& rows_;
    std::string_view date_;        // the run's one date, in every mail's text
    std::deque<Handed> handed_;    // the last statements the printer was handed
    std::uint64_t synced_at_ = 0;  // bytes printed when the journal was last on the disk
    // A statement's job the queue has not said the end of.
    struct OpenJob {
        std::uint32_t record;
        CustomerRecord customer;
        int id;
    };
    std::vector<OpenJob> open_jobs_;
    std::uint32_t since_sweep_ = 0;  // statements queued since the open jobs were asked about
    // After a part of the run cut off: the customer after whom statements may have been printed
    // with their lines lost (none: from the first), and how many of their bytes at most.
    struct CutOff {
        std::optional<std::string> after;
        bool past = false;
        std::uint64_t bytes = 0;
    };
    std::vector<CutOff> cut_offs_;
};

}  // namespace acctstmt::batch
