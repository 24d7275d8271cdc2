#include "batch/delivery.hpp"

#include <algorithm>
#include <ostream>

#include "batch/mail_message.hpp"
#include "batch/run_texts.hpp"
#include "data/transaction_file.hpp"
#include "pdf/pdf_pages.hpp"
#include "rows/export_text.hpp"

namespace acctstmt::batch {

namespace {

// The handed statements remembered: no device holds more than this of the last bytes.
constexpr std::uint64_t handed_window = std::uint64_t{4} << 20;
// At most this much printed between two times the journal reaches the disk.
constexpr std::uint64_t handed_sync_bytes = std::uint64_t{1} << 20;

}  // namespace

std::optional<ShortEnd> Delivery::deliver(const MadeStatement& made) {
    const std::uint32_t record = made.record;
    const CustomerFields customer(made.customer);
    const BuiltStatement& built = made.built;
    const std::string last = readable(customer.last_name());
    const std::string first = readable(customer.first_name());
    // A new run owes nothing to the last: no customer is looked up.
    const JournalEntry* before = io_.journal && !io_.journal->past.entries().empty()
                                     ? io_.journal->past.find(lossless_field(customer.last_name()),
                                                              lossless_field(customer.first_name()))
                                     : nullptr;
    if (!cut_offs_.empty()) {
        const std::string key = Journal::key(lossless_field(customer.last_name()),
                                             lossless_field(customer.first_name()));
        for (CutOff& c : cut_offs_)
            if (!c.past && c.after == key) c.past = true;
    }
    if (before != nullptr) {
        std::optional<ShortEnd> ended;
        if (done_before(*before, record, customer, last, first, ended)) return ended;
        // A job an earlier part of the run sent, of which the queue has not said the end:
        // waited for, not sent again.
        if (before->job != 0 && io_.queue && !options_.dry_run) {
            open_jobs_.push_back({record, made.customer, before->job});
            ++tally_.progress.statements;
            return std::nullopt;
        }
    }
    if (built.failure) {
        name_failure(record, last, first, built);
        if (options_.dry_run)
            return row_failed(rows_.planned(record, last, first, "fail",
                                            std::string(failure_message(built.failure->number()))));
        if (options_.list) return row_failed(rows_.listed(record, last, first, built));
        return note_customer(JournalEvent::failed, record, customer,
                             {failure_message(built.failure->number())}, true);
    }
    if (options_.with_balance && prints_as_zero(built.totals.balance_due)) {
        ++tally_.without_balance;
        if (options_.dry_run)
            return row_failed(rows_.planned(record, last, first, "skip", "no balance due"));
        return note_customer(JournalEvent::skipped, record, customer, {"no balance due"}, true);
    }
    if (options_.list) {
        ++tally_.progress.statements;
        return row_failed(rows_.listed(record, last, first, built));
    }
    return send(made, before, last, first);
}

// The date must be in full: the parts are cut at fixed places, and substr throws when its start
// lies past the end. 03-31-2024 gives 2024-03-31T00:00:00, the time fixed at midnight so that the
// hour of the run does not change the file.
PdfInfo Delivery::pdf_info(const std::string& first, const std::string& last) const {
    // The run's date, MM-DD-YYYY, as the statement prints it: the same data on the same date
    // give the same PDF.
    const std::string iso = std::string(date_.substr(6, 4)) + '-' +
                            std::string(date_.substr(0, 2)) + '-' +
                            std::string(date_.substr(3, 2)) + "T00:00:00";
    return PdfInfo{"Statement of account \u2013 " + first + ' ' + last,
                   "Statement of account of " + std::string(date_),
                   std::string(program) + ' ' + ACCTSTMT_VERSION, iso};
}

bool Delivery::queue_takes_pdf() const {
    return io_.queue && io_.queue->preferred_format() == JobFormat::pdf;
}

// Asked both when drawing ahead and in send, so that the two agree on what needs a PDF. An empty
// address stands for no mail.
bool Delivery::needs_pdf(std::string_view address) const {
    return io_.pdfs || !address.empty() || queue_takes_pdf();
}

// The run-wide form of the question: with mail set up the answer is yes even if no customer turns
// out to have an address. A dry run and a listing send nothing, so they need none.
bool Delivery::may_want_pdfs() const {
    return !options_.dry_run && !options_.list && (io_.pdfs || io_.mail || queue_takes_pdf());
}

bool Delivery::needs_making(const CustomerRecord& bytes) const {
    if (!continues()) return true;
    const CustomerFields customer(bytes);
    const JournalEntry* before = io_.journal->past.find(lossless_field(customer.last_name()),
                                                        lossless_field(customer.first_name()));
    if (before == nullptr) return true;
    // As deliver() decides before it looks at the statement.
    switch (before->state) {
    case CustomerState::delivered:
    case CustomerState::failed:
    case CustomerState::skipped: return false;
    case CustomerState::uncertain: return options_.resend_uncertain;
    case CustomerState::open: return !(before->job != 0 && io_.queue && !options_.dry_run);
    }
    return true;
}

std::optional<PdfInfo> Delivery::pdf_wanted(const MadeStatement& made) const {
    if (!may_want_pdfs() || made.built.failure) return std::nullopt;
    // A continue draws only what it may still send.
    if (!needs_making(made.customer)) return std::nullopt;
    const CustomerFields customer(made.customer);
    if (!needs_pdf(io_.mail ? io_.mail->contacts.address_of(made.record) : std::string_view()))
        return std::nullopt;
    return pdf_info(readable(customer.first_name()), readable(customer.last_name()));
}

// Leaves its results in `made` for send and write_pdf to pick up later. It must not touch the
// tally, the journal or the other members that change, since deliver may be working on another
// statement meanwhile.
void Delivery::draw_ahead(MadeStatement& made) const {
    const std::optional<PdfInfo> info = pdf_wanted(made);
    if (!info) return;
    made.pdf = pdf_document(made.built.bytes.joined(), *info);
    // A drawing that failed stays in made.pdf as a failure. It is reported by write_pdf when the
    // statement's turn comes, so the run ends at the right record.
    if (!io_.pdfs || !*made.pdf) return;
    const CustomerFields customer(made.customer);
    // Gives back a step still to be called: write_pdf calls it to put the file in its place.
    made.pdf_file = io_.pdfs(
        pdf_file_name(made.record, customer.last_name(), customer.first_name()), made.pdf->value());
}

std::optional<ShortEnd> Delivery::send(const MadeStatement& made, const JournalEntry* before,
                                       const std::string& last, const std::string& first) {
    const std::uint32_t record = made.record;
    const CustomerFields customer(made.customer);
    const BuiltStatement& built = made.built;
    const std::string whose = " in the statement of " + std::string(customer_file_name) +
                              " record " + std::to_string(record) + " (" + last + ' ' + first + ')';
    std::string_view address;
    const bool paper_only = before != nullptr && (before->refused || before->reprint);
    if (io_.mail && !paper_only) {
        if (const std::size_t line =
                io_.mail->sent.line_of(record, lossless_field(customer.last_name()),
                                       lossless_field(customer.first_name()))) {
            ++tally_.mailed_before;
            const std::string where = io_.mail->log_name + ':' + std::to_string(line);
            if (options_.dry_run)
                return row_failed(rows_.planned(record, last, first, "skip", "mailed: " + where));
            // Delivered by an earlier run of the month: this one counts it, so that it can
            // finish.
            return note_customer(JournalEvent::sentbefore, record, customer, {where}, true);
        }
        address = io_.mail->contacts.address_of(record);
    }
    if (options_.dry_run) return plan(record, last, first, address, before);
    Result<std::string> pdf = std::string();
    if (made.pdf)
        pdf = *made.pdf;
    else if (needs_pdf(address))
        pdf = pdf_document(built.bytes.joined(), pdf_info(first, last));
    // The PDF first: a statement whose PDF fails is neither mailed nor printed.
    if (auto ended = write_pdf(made, pdf, whose)) return ended;
    if (!address.empty()) {
        bool refused = false;
        if (auto ended = mail(record, customer, built, address, pdf.value(), before, refused))
            return ended;
        if (!refused) return std::nullopt;
    }
    if (io_.queue) {
        if (auto ended = queue_print(record, made.customer, built, pdf.value(), whose,
                                     before != nullptr && before->reprint))
            return ended;
    } else if (auto ended =
                   print(record, customer, built, whose, before != nullptr && before->reprint)) {
        return ended;
    }
    ++tally_.progress.statements;
    return std::nullopt;
}

// Counts into the same tally as a real run, so the dry run's totals tell what would be mailed and
// printed.
std::optional<ShortEnd> Delivery::plan(std::uint32_t record, const std::string& last,
                                       const std::string& first, std::string_view address,
                                       const JournalEntry* before) {
    if (!address.empty()) {
        ++tally_.progress.mailed;
        return row_failed(rows_.planned(record, last, first, "mail", std::string(address)));
    }
    // A reprint is given as the reason before a refusal when the entry has both. The contacts are
    // asked why there is no address only when the journal explains nothing.
    ++tally_.progress.statements;
    std::string why;
    if (before != nullptr && before->reprint)
        why = "again: it may not have reached the paper";
    else if (before != nullptr && before->refused)
        why = "its address was refused";
    else
        why = io_.mail->contacts.why_none(record, io_.mail->contacts_name);
    return row_failed(rows_.planned(record, last, first, "print", why));
}

bool Delivery::done_before(const JournalEntry& entry, std::uint32_t record, CustomerFields customer,
                           const std::string& last, const std::string& first,
                           std::optional<ShortEnd>& ended) {
    switch (entry.state) {
    case CustomerState::delivered:
    case CustomerState::failed:
    case CustomerState::skipped:
        ++tally_.done_before;
        if (options_.dry_run)
            ended = row_failed(rows_.planned(record, last, first, "skip",
                                             entry.state == CustomerState::delivered
                                                 ? "delivered: " + entry.channel
                                                 : "done: " + entry.reference));
        return true;
    case CustomerState::uncertain:
        return uncertain_before(entry, record, customer, last, first, ended);
    case CustomerState::open: return false;
    }
    return false;
}

bool Delivery::uncertain_before(const JournalEntry& entry, std::uint32_t record,
                                CustomerFields customer, const std::string& last,
                                const std::string& first, std::optional<ShortEnd>& ended) {
    // The sent log is on the disk before the journal's word of the reply: its line is the
    // server's.
    if (const std::string* reply =
            io_.mail != nullptr ? io_.mail->sent.reply_of(entry.message_id) : nullptr) {
        ++tally_.done_before;
        if (options_.dry_run) {
            ended = row_failed(
                rows_.planned(record, last, first, "skip", "mailed: " + io_.mail->log_name));
            return true;
        }
        ended = note_customer(JournalEvent::mailed, record, customer,
                              {entry.address, entry.message_id, *reply});
        return true;
    }
    if (options_.uncertain_delivered) {
        ++tally_.done_before;
        if (options_.dry_run) {
            ended = row_failed(rows_.planned(record, last, first, "skip",
                                             "settled as delivered: " + entry.message_id));
            return true;
        }
        io_.err << program << ": " << named(record, last, first) << ": the message "
                << entry.message_id << " to " << entry.address << " is settled as delivered\n";
        ended = note_customer(JournalEvent::settled, record, customer,
                              {entry.address, entry.message_id});
        return true;
    }
    if (options_.resend_uncertain) {
        if (!options_.dry_run)
            io_.err << program << ": " << named(record, last, first) << ": the message "
                    << entry.message_id << " to " << entry.address << " may have been mailed ("
                    << entry.reference << "): sent again with the same Message-ID\n";
        return false;
    }
    ++tally_.uncertain;
    io_.err << program << ": " << named(record, last, first) << ": the message " << entry.message_id
            << " to " << entry.address << " may have been mailed (" << entry.reference
            << "): not sent again; if it did not arrive, run again with --resend-uncertain, "
               "which sends it with the same Message-ID; if the server's log shows it went, "
               "with --uncertain-delivered\n";
    if (options_.dry_run)
        ended = row_failed(
            rows_.planned(record, last, first, "skip", "uncertain: " + entry.message_id));
    return true;
}

// The run's end when a row could not be written: the reader is gone or the disk is full (the
// caller says which).
std::optional<ShortEnd> Delivery::row_failed(bool written) const {
    if (written) return std::nullopt;
    // Quiet, with no text and record 0: there is nothing to go on from, as rows deliver nothing.
    return ShortEnd{{}, 0, {ToolStatus::output_failed}, true};
}

// A statement that could not be made, named with where it stopped.
void Delivery::name_failure(std::uint32_t record, const std::string& last, const std::string& first,
                            const BuiltStatement& built) {
    ++tally_.progress.failures;
    io_.err << program << ": " << named(record, last, first) << ": "
            << failure_message(built.failure->number());
    // Record 0 means that no single transaction can be named, so the message ends without one.
    if (built.failed_record != 0)
        io_.err << " (" << transaction_file_name << " record " << built.failed_record << ')';
    io_.err << '\n';
}

// The statement mailed as a PDF and the message logged; `refused` when the server would not
// take it for good (the caller prints it instead). The run's end, when the server or the log
// failed.
std::optional<ShortEnd> Delivery::mail(std::uint32_t record, CustomerFields customer,
                                       const BuiltStatement& built, std::string_view address,
                                       const std::string& pdf, const JournalEntry* before,
                                       bool& refused) {
    MailIo& m = *io_.mail;
    const MailFields fields{readable(customer.first_name()), readable(customer.last_name()),
                            amount_text(built.totals.balance_due), std::string(date_)};
    MailMessage message = statement_message(
        {m.settings.sender, m.settings.subject, m.text, fields, address,
         pdf_file_name(record, customer.last_name(), customer.first_name()), pdf});
    // A message sent again goes with the Message-ID it may have gone with.
    message.message_id = before != nullptr && before->state == CustomerState::uncertain
                             ? before->message_id
                             : m.server->new_message_id(m.settings.sender.address);
    if (auto ended =
            note_customer(JournalEvent::sending, record, customer, {address, message.message_id}))
        return ended;
    const MailAnswer answer = m.server->send(message);
    const std::string who = named(record, fields.last_name, fields.first_name);
    switch (answer.kind) {
    case MailAnswer::Kind::accepted: return mailed(record, customer, address, answer, who);
    case MailAnswer::Kind::refused:
        ++tally_.refused;
        refused = true;
        io_.err << program << ": " << who << ": the server refused " << address << ": "
                << answer.reply << "; printed instead\n";
        return note_customer(JournalEvent::refused, record, customer, {address, answer.reply});
    case MailAnswer::Kind::uncertain: {
        ++tally_.uncertain;
        if (auto ended = note_customer(JournalEvent::unsure, record, customer,
                                       {address, message.message_id, answer.reply}))
            return ended;
        io_.err << program << ": " << who << ": the message " << message.message_id << " to "
                << address << " may have been mailed (" << answer.reply
                << "): a continue does not send it again unless given --resend-uncertain\n";
        break;
    }
    case MailAnswer::Kind::failed:
        if (auto ended = note_customer(JournalEvent::unsent, record, customer, {answer.reply}))
            return ended;
        break;
    }
    if (auto stopped = stop_at(record)) return stopped;
    return ShortEnd{"mail server " + m.settings.server.url + ": " + answer.reply,
                    record,
                    {ToolStatus::output_failed}};
}

// A message the server took, in the journal and in the sent log. The run's end when the log
// cannot be written.
std::optional<ShortEnd> Delivery::mailed(std::uint32_t record, CustomerFields customer,
                                         std::string_view address, const MailAnswer& answer,
                                         const std::string& who) {
    MailIo& m = *io_.mail;
    ++tally_.progress.mailed;
    // The sent log's line, on the disk at once, keeps it too: the journal's may wait.
    if (auto ended = note_customer(JournalEvent::mailed, record, customer,
                                   {address, answer.message_id, answer.reply}, true))
        return ended;
    const std::string line = SentLog::line(answer, record, lossless_field(customer.last_name()),
                                           lossless_field(customer.first_name()), address);
    if (const Outcome logged = m.log->append(line); !logged)
        return ShortEnd{m.log_name + ": " + logged.why() + "; the statement of " + who +
                            " was mailed to " + std::string(address) +
                            ": add this line to the log before the run goes on: " +
                            line.substr(0, line.size() - 1),
                        record,
                        {ToolStatus::output_failed}};
    return std::nullopt;
}

// The statement's PDF, with --pdf-dir. The run's end, when it failed.
std::optional<ShortEnd> Delivery::write_pdf(const MadeStatement& made,
                                            const Result<std::string>& pdf,
                                            const std::string& whose) {
    if (!io_.pdfs && pdf) return std::nullopt;
    const std::uint32_t record = made.record;
    const CustomerFields customer(made.customer);
    const std::string name = pdf_file_name(record, customer.last_name(), customer.first_name());
    Outcome written;
    if (!pdf) {
        written = failed(pdf.why());
    } else {
        // Written ahead where it was drawn ahead; put in place now, in the statements' order.
        const Result<PlacePdf> file = made.pdf_file ? *made.pdf_file : io_.pdfs(name, pdf.value());
        written = file ? file.value()() : Outcome(file.failure());
    }
    if (!written)
        return ShortEnd{(options_.pdf_dir ? *options_.pdf_dir + '/' : std::string()) + name + ": " +
                            written.why() + whose,
                        record,
                        {ToolStatus::output_failed}};
    ++tally_.pdfs_written;
    return note_customer(JournalEvent::pdf, record, customer, {name}, true);
}

// The statement to the sink, `again` when it may not have reached the paper before. The run's
// end, when the sink failed.
std::optional<ShortEnd> Delivery::print(std::uint32_t record, CustomerFields customer,
                                        const BuiltStatement& built, const std::string& whose,
                                        bool again) {
    if (!io_.sink) return std::nullopt;
    if (io_.sink->keeps_partial()) {
        handed_.push_back({record, tally_.bytes_printed + built.bytes.size()});
        while (handed_.front().end + handed_window < tally_.bytes_printed) handed_.pop_front();
    }
    Outcome printed;
    for (const std::string& piece : built.bytes.pieces()) {
        std::size_t written = 0;
        printed = io_.sink->write(piece, written);
        tally_.bytes_printed += written;
        if (!printed) break;
    }
    if (printed) {
        if (again) {
            say_printed_again(record, customer,
                              "it may not have reached the paper before the last stop");
        } else if (io_.sink->keeps_partial() && maybe_printed_before(built.bytes.size())) {
            again = true;
            say_printed_again(record, customer,
                              "it may have been printed before the run was cut off, its journal "
                              "line lost");
        }
        const std::string end = std::to_string(tally_.bytes_printed);
        // A handed statement whose line a crash lost is printed again: never missing. The
        // line goes to the disk at least every megabyte printed, so what a crash makes print
        // twice stays within that; more often, the flushes cost a printer run more than the
        // journal is worth. A file's lines count only with its "printed".
        const bool lazily =
            !io_.sink->keeps_partial() || tally_.bytes_printed - synced_at_ < handed_sync_bytes;
        if (!lazily) synced_at_ = tally_.bytes_printed;
        return note_customer(
            JournalEvent::handed, record, customer,
            {io_.sink->keeps_partial() ? (again ? "reprint" : "printer") : "file", end}, lazily);
    }
    // A request to end that cut a wait for the printer short is that, not a fault.
    if (auto stopped = stop_at(record)) return stopped;
    // A file is written in blocks: no one statement is to blame.
    return ShortEnd{
        io_.sink->what() + ": " + printed.why() + (io_.sink->keeps_partial() ? whose : ""),
        record,
        {ToolStatus::output_failed}};
}

void Delivery::say_printed_again(std::uint32_t record, CustomerFields customer,
                                 std::string_view why) {
    ++tally_.reprinted;
    io_.err << program << ": "
            << named(record, readable(customer.last_name()), readable(customer.first_name()))
            << ": printed again: " << why << '\n';
}

std::optional<ShortEnd> Delivery::note(JournalEvent event,
                                       const std::vector<std::string_view>& fields,
                                       std::uint32_t record, bool lazily) {
    if (!io_.journal || !io_.journal->log) return std::nullopt;
    const std::string line = Journal::line(io_.clock.timestamp(), event, fields);
    const Outcome written =
        lazily ? io_.journal->log->append_lazily(line) : io_.journal->log->append(line);
    if (written) return std::nullopt;
    return ShortEnd{io_.journal->name + ": " + written.why(), record, {ToolStatus::output_failed}};
}

std::optional<ShortEnd> Delivery::note_customer(JournalEvent event, std::uint32_t record,
                                                CustomerFields customer,
                                                std::vector<std::string_view> fields, bool lazily) {
    const std::string number = std::to_string(record);
    const std::string last = lossless_field(customer.last_name());
    const std::string first = lossless_field(customer.first_name());
    fields.insert(fields.begin(), {number, last, first});
    return note(event, fields, record, lazily);
}

std::optional<ShortEnd> Delivery::queue_print(std::uint32_t record, const CustomerRecord& bytes,
                                              const BuiltStatement& built, const std::string& pdf,
                                              const std::string& whose, bool again) {
    const CustomerFields customer(bytes);
    PrintQueue& queue = *io_.queue;
    // On the disk before the job goes: a stop before its id is known leaves the customer
    // named, never printed twice unsaid.
    if (auto ended = note_customer(JournalEvent::queuing, record, customer, {})) return ended;
    if (again)
        say_printed_again(record, customer,
                          "its job may have reached the queue before the last stop");
    const JobFormat format = queue.preferred_format();
    const std::string last = readable(customer.last_name());
    const std::string first = readable(customer.first_name());
    const std::string document = format == JobFormat::pdf ? pdf : built.bytes.joined();
    const std::string title =
        "acctstmt statement " + std::to_string(record) + " " + last + " " + first;
    Result<Submitted> job = queue.print(document, format, title);
    // A queue with as many jobs as it takes: once some have ended, it takes this one.
    for (int i = 0; job && job.value().busy && i < io_.pauses && io_.pause; ++i) {
        if (i == 0)
            io_.err << program << ": queue " << queue.name() << ": " << job.value().why
                    << "; waiting for jobs to end\n";
        if (auto stopped = stop_at(record)) return stopped;
        io_.pause();
        // Asked about just before the next is sent: a full queue makes room by forgetting
        // ended jobs, and one forgotten before it was seen ending could not be told printed.
        if (auto ended = sweep_jobs()) return ended;
        job = queue.print(document, format, title);
    }
    if (job && job.value().busy) job = failed(job.value().why);
    if (!job) {
        // A request to end that cut the wait for the server's answer short is that, not a fault.
        if (auto stopped = stop_at(record)) return stopped;
        return ShortEnd{"queue " + queue.name() + ": " + job.why() + whose,
                        record,
                        {ToolStatus::output_failed}};
    }
    const std::string id = std::to_string(job.value().id);
    if (auto ended = note_customer(JournalEvent::queued, record, customer, {id})) return ended;
    open_jobs_.push_back({record, bytes, job.value().id});
    // The open jobs are asked about now and then, not at every statement.
    if (++since_sweep_ >= 32) return sweep_jobs();
    return std::nullopt;
}

std::optional<ShortEnd> Delivery::sweep_jobs() {
    since_sweep_ = 0;
    if (open_jobs_.empty()) return std::nullopt;
    std::vector<int> ids;
    for (const OpenJob& job : open_jobs_) ids.push_back(job.id);
    // One question for all the open jobs; a server that does not answer is asked next time.
    const Result<std::vector<JobState>> asked = io_.queue->states(ids);
    if (!asked) return std::nullopt;
    std::vector<OpenJob> still;
    for (std::size_t i = 0; i < open_jobs_.size(); ++i) {
        const OpenJob& job = open_jobs_[i];
        const JobState& state = asked.value()[i];
        if (!state.ended) {
            still.push_back(job);
            continue;
        }
        const CustomerFields customer(job.customer);
        const std::string id = std::to_string(job.id);
        if (state.succeeded) {
            ++tally_.jobs_printed;
        } else {
            ++tally_.jobs_failed;
            io_.err << program << ": "
                    << named(job.record, readable(customer.last_name()),
                             readable(customer.first_name()))
                    << ": job " << io_.queue->name() << '-' << id << " ended " << state.what
                    << "; the same command again prints it again\n";
        }
        if (auto ended = note_customer(JournalEvent::job, job.record, customer,
                                       {id, state.succeeded ? "printed" : "failed", state.what}))
            return ended;
    }
    open_jobs_ = std::move(still);
    return std::nullopt;
}

std::optional<ShortEnd> Delivery::finish_queue() {
    if (!io_.queue) return std::nullopt;
    for (int i = 0;; ++i) {
        if (auto ended = sweep_jobs()) return ended;
        if (open_jobs_.empty() || i >= io_.pauses || !io_.pause) break;
        if (io_.stop_requested && io_.stop_requested() != 0) break;
        io_.pause();
    }
    tally_.jobs_waiting = static_cast<std::uint32_t>(open_jobs_.size());
    for (const OpenJob& job : open_jobs_) {
        const CustomerFields customer(job.customer);
        io_.err << program << ": "
                << named(job.record, readable(customer.last_name()),
                         readable(customer.first_name()))
                << ": job " << io_.queue->name() << '-' << job.id
                << " is still waiting in the queue; the same command again waits for it (cancel "
                << io_.queue->name() << '-' << job.id << " and run it again to print it anew)\n";
    }
    // Left waiting because a request to end cut the wait short: the run stopped.
    return open_jobs_.empty() ? std::nullopt : stop_at(0);
}

void Delivery::after_cut_off(const std::vector<JournalSegment>& segments, const std::string& boot) {
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const JournalSegment& s = segments[i];
        if (s.closed) continue;
        // A kill keeps every line written: only the statement it cut off is not in the
        // journal. A power cut keeps what was flushed: at most handed_sync_bytes printed since.
        const std::string& next = i + 1 < segments.size() ? segments[i + 1].boot : boot;
        const bool same_boot = !next.empty() && s.boot == next;
        cut_offs_.push_back(
            {s.last_printed, !s.last_printed, same_boot ? 1 : handed_sync_bytes + 1});
    }
}

bool Delivery::maybe_printed_before(std::uint64_t bytes) {
    bool maybe = false;
    for (CutOff& c : cut_offs_) {
        if (!c.past || c.bytes == 0) continue;
        c.bytes -= std::min(bytes, c.bytes);
        maybe = true;
    }
    return maybe;
}

// Signal 0 means that no stop was asked for, as does having no way to ask.
std::optional<ShortEnd> Delivery::stop_at(std::uint32_t record) const {
    const int signal_number = io_.stop_requested ? io_.stop_requested() : 0;
    if (signal_number == 0) return std::nullopt;
    return ShortEnd{"stopped", record, ToolEnd::stopped_by(signal_number)};
}

std::string Delivery::resume_hint(std::uint32_t record) const {
    if (io_.sink && !io_.sink->keeps_partial())
        return io_.sink->what() + " was not written (it is as it was): run again from the start";
    const std::uint64_t held = io_.sink ? io_.sink->bytes_maybe_held() : 0;
    // Kept from going below zero: these are unsigned, and more held than printed would wrap round
    // to a huge count and make all of it seem to be on paper.
    const std::uint64_t on_paper = tally_.bytes_printed > held ? tally_.bytes_printed - held : 0;
    std::uint32_t from = record;
    // The first statement that ends past what surely reached the paper is where to go on. With
    // ends 4,000, 9,000 and 12,000 for records 7, 8 and 9, 12,000 bytes printed and 5,000 held,
    // 7,000 are on paper, so it is record 8. This works because the ends are in rising order.
    for (const Handed& h : handed_) {
        if (h.end > on_paper) {
            from = h.record;
            break;
        }
    }
    // Still 0 only when the run had passed its last customer and no remembered statement is in
    // doubt. If the printer may hold some, a record is named even then.
    if (from == 0) return {};
    std::string hint;
    if (from != record)
        hint = "statements from " + std::string(customer_file_name) + " record " +
               std::to_string(from) + " on may not have reached the paper; ";
    return hint + "resume with --start-at " + std::to_string(from);
}

void Delivery::abandon() {
    if (!io_.sink) return;
    if (!io_.sink->keeps_partial()) {
        // Such a sink keeps nothing of a broken run, so none of its statements may count as
        // printed. Mails and PDFs stay counted, as they did go out.
        tally_.progress.statements = 0;
        tally_.bytes_printed = 0;
    }
    io_.sink->abandon();
}

}  // namespace acctstmt::batch
