#include "batch/run.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <exception>
#include <limits>
#include <ostream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/failure.hpp"
#include "batch/customer_index.hpp"
#include "batch/handover.hpp"
#include "batch/mail_message.hpp"
#include "batch/record_sort.hpp"
#include "data/customer_file.hpp"
#include "data/record_stream.hpp"
#include "data/transaction_file.hpp"
#include "output/export_text.hpp"
#include "output/number_format.hpp"
#include "output/print_engine.hpp"
#include "output/row_writer.hpp"
#include "output/statement_builder.hpp"
#include "output/statement_layout.hpp"
#include "pdf/pdf_pages.hpp"

namespace acctstmt::batch {

namespace {

constexpr const char* program = "acctstmt-batch";

// What may wait made ahead of the statement going out, and what each one weighs besides its
// bytes: about the room a short statement holds (so that --list, which keeps no bytes, still
// waits for a bounded number).
constexpr std::uint64_t made_ahead = std::uint64_t{4} << 20;
constexpr std::uint64_t made_weight = std::uint64_t{4} << 10;
// The records of one customer handed on at a time at most (about a megabyte of them).
constexpr std::size_t gathered_piece = 7500;

// A statement's bytes in pieces of a megabyte: a long one never needs room for two copies.
class StatementBytes {
public:
    static constexpr std::size_t piece = std::size_t{1} << 20;
    static constexpr std::size_t first_room = std::size_t{4} << 10;
    static constexpr std::size_t reused_room = std::size_t{16} << 10;
    void append(std::string_view bytes) {
        if (!pieces_.empty() && pieces_.back().size() + bytes.size() <= pieces_.back().capacity()) {
            pieces_.back().append(bytes);
            size_ += bytes.size();
            return;
        }
        while (!bytes.empty()) {
            if (pieces_.empty() || pieces_.back().size() == piece) pieces_.emplace_back();
            std::string& last = pieces_.back();
            const std::size_t n = std::min(bytes.size(), piece - last.size());
            // Room doubles as it fills from what most statements take, but never past a
            // piece: statements waiting to go out hold about their size.
            if (last.capacity() < last.size() + n)
                last.reserve(
                    std::min(piece, std::max({first_room, 2 * last.capacity(), last.size() + n})));
            last.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
            size_ += n;
        }
    }
    // Empty, keeping the room of a small first piece for the next statement.
    void clear() {
        size_ = 0;
        if (pieces_.empty() || pieces_.front().capacity() > reused_room) {
            pieces_.clear();
            return;
        }
        pieces_.resize(1);
        pieces_.front().clear();
    }
    // Empty, in the room of a statement that has gone out when it has none of its own.
    void reuse(StatementBytes&& spent) {
        clear();
        if (!pieces_.empty()) return;
        pieces_ = std::move(spent.pieces_);
        clear();
    }
    std::uint64_t size() const { return size_; }
    const std::vector<std::string>& pieces() const { return pieces_; }
    // All of it in one, for a PDF.
    std::string joined() const {
        std::string all;
        all.reserve(size_);
        for (const std::string& p : pieces_) all += p;
        return all;
    }

private:
    std::vector<std::string> pieces_;
    std::uint64_t size_ = 0;
};

using CustomerRecord = std::array<std::uint8_t, customer_layout.record_length>;

// One customer's statement, made whole in memory before any of it goes out.
struct BuiltStatement {
    StatementBytes bytes;  // what goes to the printer; empty when it failed, and for --list
    int listed_lines = 0;
    Totals totals;
    std::optional<RuntimeFailure> failure;  // why it could not be made
    std::uint32_t failed_record = 0;        // the transaction record it failed at, if any
};

// Keeps every byte the statement prints, or only counts them (--list).
class MemoryPrinter : public PrinterPort {
public:
    explicit MemoryPrinter(bool keep) : keep_(keep) {}
    PrinterCondition open() override {
        open_ = true;
        return PrinterCondition::ok;
    }
    PrinterCondition write_byte(std::uint8_t byte) override {
        if (keep_) {
            const char c = static_cast<char>(byte);
            bytes.append({&c, 1});
        }
        return PrinterCondition::ok;
    }
    PrinterCondition write_block(std::span<const std::uint8_t> block,
                                 std::size_t& written) override {
        if (keep_) bytes.append({reinterpret_cast<const char*>(block.data()), block.size()});
        written = block.size();
        return PrinterCondition::ok;
    }
    bool is_open() const override { return open_; }
    void close() override { open_ = false; }
    StatementBytes bytes;

private:
    bool keep_;
    bool open_ = false;
};

// A name field for people to read; zero bytes of a short record read as nothing.
std::string readable(std::string_view field) {
    const std::size_t end = field.find_last_not_of(std::string_view(" \0", 2));
    return field_for_people(end == std::string_view::npos ? std::string_view()
                                                          : field.substr(0, end + 1));
}

// An amount as the statement prints it, without the field's leading blanks.
std::string amount_text(Number amount) {
    const std::string masked = format_masked(amount, amount_mask);
    return masked.substr(masked.find_first_not_of(' '));
}

// A statement handed to a sink that keeps what it got: where its bytes end in all that went
// out, to tell which statements may not have reached paper when the printer stops.
struct Handed {
    std::uint32_t record;
    std::uint64_t end;
};

// The handed statements remembered: no device holds more than this of the last bytes.
constexpr std::uint64_t handed_window = std::uint64_t{4} << 20;

// The balance due prints as zero ("0.00", "-0.00"): nothing is owed.
bool prints_as_zero(Number balance) {
    const std::string text = amount_text(balance);
    return text == "0.00" || text == "-0.00";
}

class Run {
public:
    Run(const BatchOptions& options, BatchIo& io)
        : options_(options),
          io_(io),
          names_(io.files, customer_layout.record_length),
          master_(io.files, transaction_layout.record_length),
          printer_(!options.list && !options.dry_run),
          date_(date_text(io.clock.today())) {}

    ToolEnd run() {
        if (!names_.open_or_say(customer_file_name, program, io_.err) ||
            !master_.open_or_say(transaction_file_name, program, io_.err))
            return {ToolStatus::unusable};
        if (io_.sink) {
            if (const Outcome opened = io_.sink->open(); !opened) {
                io_.err << program << ": " << io_.sink->what() << ": " << opened.why() << '\n';
                return {ToolStatus::output_failed};
            }
        }
        try {
            find_customers();
            if (io_.mail) {
                if (const auto ended = prepare_mail()) return *ended;
            }
            if (options_.list) list_header();
            if (options_.dry_run) plan_header();
            if (const auto ended = walk()) return *ended;
        } catch (const RuntimeFailure& f) {
            return end_short("reading the data files: " + std::string(failure_message(f.number())),
                             next_record(), {ToolStatus::unusable});
        }
        if (io_.sink) {
            if (const Outcome finished = io_.sink->finish(); !finished)
                return end_short(io_.sink->what() + ": " + finished.why(), next_record(),
                                 {ToolStatus::output_failed});
        }
        summary();
        const bool findings = progress_.failures > 0 || contact_notes_ > 0 || refused_ > 0;
        return {findings ? ToolStatus::findings : ToolStatus::ok};
    }

private:
    // The customers the run considers, in file order: from --start-at on, each pair of names
    // once (the lookup would always find the first).
    void find_customers() {
        customers_.build(names_, options_.start_at);
        repeated_ = customers_.repeated();
        progress_.customers_total = customer_count();
    }

    // Each contact matched to its customer, what is not used said, and the server connected
    // (in a dry run, not). The run's end, when the server cannot be reached.
    std::optional<ToolEnd> prepare_mail() {
        MailIo& mail = *io_.mail;
        names_.rewind();
        for (auto record = names_.next(); !record.empty(); record = names_.next()) {
            const CustomerFields fields(record);
            mail.contacts.see_customer(names_.number(), field_for_people(fields.last_name()),
                                       field_for_people(fields.first_name()));
        }
        for (const std::string& note : mail.contacts.notes()) {
            io_.err << program << ": " << mail.contacts_name << ':' << note << '\n';
            ++contact_notes_;
        }
        if (mail.server == nullptr) return std::nullopt;
        if (const Outcome connected = mail.server->connect(); !connected) {
            io_.err << program << ": mail server " << mail.settings.server.url << ": "
                    << connected.why() << "; nothing was sent\n";
            if (io_.sink) io_.sink->abandon();
            return ToolEnd{ToolStatus::output_failed};
        }
        return std::nullopt;
    }

    std::uint32_t customer_count() const {
        return static_cast<std::uint32_t>(customers_.records().size());
    }

    // The customer record the run would go on with; 0 when none is left.
    std::uint32_t next_record() const {
        return progress_.customers_done < customer_count()
                   ? customers_.records()[progress_.customers_done]
                   : 0;
    }

    // One walk over master.DAT in large blocks gathers each customer's records; then the
    // statements, customer by customer in file order.
    std::optional<ToolEnd> walk() {
        RecordSort sorted(io_.sort_budget, io_.make_scratch);
        master_.rewind();
        Outcome sorting;
        for (auto record = master_.next(); !record.empty() && sorting; record = master_.next()) {
            if ((master_.number() & 0xFFF) == 0) {
                if (const auto stopped = stop_now()) return stopped;
            }
            customers_.each_customer_of(TransactionFields(record).name_key(), [&](std::uint32_t c) {
                if (sorting) sorting = sorted.add(c, master_.number(), record);
            });
        }
        if (sorting) sorting = sorted.finish();
        if (!sorting) return end_short(sorting.why(), next_record(), {ToolStatus::unusable});
        return statements(sorted);
    }

    // A customer's records gathered from the sort, waiting to be made a statement: all of
    // them, or a piece of them (a customer with half a million records is never held whole).
    struct Gathered {
        std::uint32_t record = 0;
        CustomerRecord customer{};
        std::vector<RecordSort::Entry> entries;  // in file order
        bool first = true;                       // the customer's first piece
        bool last = true;                        // its last piece: the statement ends here
    };

    // A customer's statement made, waiting to go out.
    struct Made {
        std::uint32_t record;
        CustomerRecord customer;  // its bytes: no memory of its own to free
        BuiltStatement built;
    };

    // What the two threads behind the main one end with.
    struct Behind {
        Outcome sorting;                    // the sort's failure, if any
        std::exception_ptr gatherer_threw;  // a read of names.dat that failed, say
        std::exception_ptr maker_threw;
    };

    // Every customer's statement in file order, each from its records in the sort, in three
    // stages that run side by side: one thread gathers each customer's records from the merge,
    // another makes the statements, the main one sends them out.
    std::optional<ToolEnd> statements(RecordSort& sorted) {
        Handover<Gathered> gathered(made_ahead);
        Handover<Made> made(made_ahead);
        Behind behind;
        std::thread gatherer([&] {
            try {
                behind.sorting = gather(sorted, gathered);
            } catch (...) {
                behind.gatherer_threw = std::current_exception();
            }
            gathered.close();
        });
        std::thread maker([&] {
            try {
                make_statements(gathered, made);
            } catch (...) {
                behind.maker_threw = std::current_exception();
            }
            gathered.leave();
            made.close();
        });
        const auto stop_behind = [&] {
            made.leave();
            gathered.leave();
            maker.join();
            gatherer.join();
        };
        std::optional<ToolEnd> ended;
        try {
            ended = deliver_all(made);
        } catch (...) {
            stop_behind();
            throw;
        }
        stop_behind();
        if (ended) return ended;
        if (behind.gatherer_threw) std::rethrow_exception(behind.gatherer_threw);
        if (behind.maker_threw) std::rethrow_exception(behind.maker_threw);
        if (!behind.sorting)
            return end_short(behind.sorting.why(), next_record(), {ToolStatus::unusable});
        return std::nullopt;
    }

    // The gatherer's side: each customer's record and its records from the merge, until all
    // are gathered, the sort fails (its reason) or the maker has left.
    Outcome gather(RecordSort& sorted, Handover<Gathered>& gathered) {
        const RecordSort::Entry* entry = nullptr;
        Outcome sorting = sorted.next(entry);
        CustomerRecord customer{};
        for (std::uint32_t c = 0; c < customer_count() && sorting; ++c) {
            const std::uint32_t record = customers_.records()[c];
            names_.read(record, customer);
            for (bool first = true;; first = false) {
                Gathered g;
                if (Gathered* spent = gathered.reclaim()) {
                    g.entries = std::move(spent->entries);
                    g.entries.clear();
                }
                g.record = record;
                g.customer = customer;
                g.first = first;
                for (; sorting && entry != nullptr && entry->customer == c &&
                       g.entries.size() < gathered_piece;
                     sorting = sorted.next(entry))
                    g.entries.push_back(*entry);
                if (!sorting) return sorting;
                g.last = entry == nullptr || entry->customer != c;
                const bool last = g.last;
                const std::uint64_t weight =
                    made_weight + g.entries.size() * sizeof(RecordSort::Entry);
                if (!gathered.put(std::move(g), weight)) return sorting;
                if (last) break;
            }
        }
        return sorting;
    }

    // The maker's side: each gathered customer's statement, until all are made or the taker
    // has left.
    void make_statements(Handover<Gathered>& gathered, Handover<Made>& made) {
        std::optional<Statement> statement;
        while (const Gathered* g = gathered.take()) {
            if (g->first) {
                if (Made* spent = made.reclaim())
                    printer_.bytes.reuse(std::move(spent->built.bytes));
                statement.emplace(*this, acctstmt::customer_of(CustomerFields(g->customer)));
            }
            for (const RecordSort::Entry& e : g->entries) statement->record(e.record, e.bytes);
            if (!g->last) continue;
            BuiltStatement built = statement->finish();
            statement.reset();
            const std::uint64_t weight = made_weight + built.bytes.size();
            if (!made.put({g->record, g->customer, std::move(built)}, weight)) return;
        }
    }

    // The taker's side: each statement delivered as it comes. The run's end, when it ends here.
    std::optional<ToolEnd> deliver_all(Handover<Made>& made) {
        for (std::uint32_t c = 0; c < customer_count(); ++c) {
            if (const auto stopped = stop_now()) return stopped;
            const Made* next = made.take();
            if (next == nullptr) return std::nullopt;  // the maker stopped short: it says why
            if (const auto ended =
                    deliver(next->record, CustomerFields(next->customer), next->built))
                return ended;
            ++progress_.customers_done;
            if (io_.progress) io_.progress(progress_);
        }
        return std::nullopt;
    }

    // One customer's statement under way, made by the console's statement builder.
    class Statement {
    public:
        Statement(Run& run, const Customer& customer)
            : run_(run),
              setup_{{customer.last_name, customer.first_name},
                     customer,
                     run.options_.tag_message,
                     run.date_,
                     run.master_.count(),
                     false,
                     !run.options_.list},
              engine_(nullptr, run.printer_),
              builder_(engine_, setup_, amounts_) {
            run.printer_.bytes.clear();
            engine_.set_block_writes(true);
        }
        void record(std::uint32_t n, std::span<const std::uint8_t> bytes) {
            if (result_.failure) return;
            try {
                builder_.record(n, TransactionFields(bytes));
            } catch (const RuntimeFailure& failure) {
                result_.failure = failure;
                result_.failed_record = n;
            }
        }
        BuiltStatement finish() {
            if (!result_.failure) {
                try {
                    builder_.finish();
                    result_.bytes = std::move(run_.printer_.bytes);
                } catch (const RuntimeFailure& failure) {
                    result_.failure = failure;
                }
            }
            run_.printer_.bytes.clear();
            result_.listed_lines = builder_.listed_lines();
            result_.totals = builder_.totals();
            return std::move(result_);
        }

    private:
        Run& run_;
        StatementSetup setup_;
        TransactionAmounts amounts_;
        PrintEngine engine_;
        StatementBuilder builder_;
        BuiltStatement result_;
    };

    // One customer's statement: named when it failed, skipped without a balance when asked,
    // else listed, or mailed, or made a PDF and printed. The run's end, when it ends here.
    std::optional<ToolEnd> deliver(std::uint32_t record, CustomerFields customer,
                                   const BuiltStatement& built) {
        const std::string last = readable(customer.last_name());
        const std::string first = readable(customer.first_name());
        if (built.failure) {
            name_failure(record, last, first, built);
            if (options_.dry_run)
                return plan_row(record, last, first, "fail",
                                std::string(failure_message(built.failure->number())));
            return options_.list ? list_row(record, last, first, built) : std::nullopt;
        }
        if (options_.with_balance && prints_as_zero(built.totals.balance_due)) {
            ++without_balance_;
            return options_.dry_run ? plan_row(record, last, first, "skip", "no balance due")
                                    : std::nullopt;
        }
        if (options_.list) {
            ++progress_.statements;
            return list_row(record, last, first, built);
        }
        const std::string whose = " in the statement of " + std::string(customer_file_name) +
                                  " record " + std::to_string(record) + " (" + last + ' ' + first +
                                  ')';
        std::string_view address;
        if (io_.mail) {
            if (const std::size_t line =
                    io_.mail->sent.line_of(record, lossless_field(customer.last_name()),
                                           lossless_field(customer.first_name()))) {
                ++mailed_before_;
                return options_.dry_run
                           ? plan_row(record, last, first, "skip",
                                      "mailed: " + io_.mail->log_name + ':' + std::to_string(line))
                           : std::nullopt;
            }
            address = io_.mail->contacts.address_of(record);
        }
        if (options_.dry_run) {
            if (address.empty()) {
                ++progress_.statements;
                return plan_row(record, last, first, "print",
                                io_.mail->contacts.why_none(record, io_.mail->contacts_name));
            }
            ++progress_.mailed;
            return plan_row(record, last, first, "mail", std::string(address));
        }
        Result<std::string> pdf = std::string();
        if (io_.pdfs || !address.empty()) pdf = pdf_document(built.bytes.joined());
        // The PDF first: a statement whose PDF fails is neither mailed nor printed.
        if (const auto ended = write_pdf(record, customer, pdf, whose)) return ended;
        if (!address.empty()) {
            bool refused = false;
            if (const auto ended = mail(record, customer, built, address, pdf.value(), refused))
                return ended;
            if (!refused) return std::nullopt;
        }
        if (const auto ended = print(record, built, whose)) return ended;
        ++progress_.statements;
        return std::nullopt;
    }

    // The statement mailed as a PDF and the message logged; `refused` when the server would
    // not take it for good (the caller prints it instead). The run's end, when the server or
    // the log failed.
    std::optional<ToolEnd> mail(std::uint32_t record, CustomerFields customer,
                                const BuiltStatement& built, std::string_view address,
                                const std::string& pdf, bool& refused) {
        MailIo& m = *io_.mail;
        const MailFields fields{readable(customer.first_name()), readable(customer.last_name()),
                                amount_text(built.totals.balance_due), date_};
        const MailMessage message = statement_message(
            {m.settings.sender, m.settings.subject, m.text, fields, address,
             pdf_file_name(record, customer.last_name(), customer.first_name()), pdf});
        const MailAnswer answer = m.server->send(message);
        const std::string who = named(record, fields.last_name, fields.first_name);
        switch (answer.kind) {
        case MailAnswer::Kind::accepted: {
            ++progress_.mailed;
            const std::string line =
                SentLog::line(answer, record, lossless_field(customer.last_name()),
                              lossless_field(customer.first_name()), address);
            if (const Outcome logged = m.log->append(line); !logged)
                return end_short(m.log_name + ": " + logged.why() + "; the statement of " + who +
                                     " was mailed to " + std::string(address) +
                                     ": add this line to the log before the run goes on: " +
                                     line.substr(0, line.size() - 1),
                                 record, {ToolStatus::output_failed});
            return std::nullopt;
        }
        case MailAnswer::Kind::refused:
            ++refused_;
            refused = true;
            io_.err << program << ": " << who << ": the server refused " << address << ": "
                    << answer.reply << "; printed instead\n";
            return std::nullopt;
        case MailAnswer::Kind::failed: break;
        }
        if (const auto stopped = stop_now()) return stopped;
        return end_short("mail server " + m.settings.server.url + ": " + answer.reply, record,
                         {ToolStatus::output_failed});
    }

    // The customer as the messages name it: "names.dat:RECORD: LAST FIRST".
    static std::string named(std::uint32_t record, const std::string& last,
                             const std::string& first) {
        return std::string(customer_file_name) + ':' + std::to_string(record) + ": " + last + ' ' +
               first;
    }

    // A statement that could not be made, named with where it stopped.
    void name_failure(std::uint32_t record, const std::string& last, const std::string& first,
                      const BuiltStatement& built) {
        ++progress_.failures;
        io_.err << program << ": " << named(record, last, first) << ": "
                << failure_message(built.failure->number());
        if (built.failed_record != 0)
            io_.err << " (" << transaction_file_name << " record " << built.failed_record << ')';
        io_.err << '\n';
    }

    // The statement's PDF, with --pdf-dir. The run's end, when it failed.
    std::optional<ToolEnd> write_pdf(std::uint32_t record, CustomerFields customer,
                                     const Result<std::string>& pdf, const std::string& whose) {
        if (!io_.pdfs && pdf) return std::nullopt;
        const std::string name = pdf_file_name(record, customer.last_name(), customer.first_name());
        const Outcome written = !pdf ? failed(pdf.why()) : io_.pdfs(name, pdf.value());
        if (!written)
            return end_short((options_.pdf_dir ? *options_.pdf_dir + '/' : std::string()) + name +
                                 ": " + written.why() + whose,
                             record, {ToolStatus::output_failed});
        ++pdfs_written_;
        return std::nullopt;
    }

    // The statement to the sink. The run's end, when the sink failed.
    std::optional<ToolEnd> print(std::uint32_t record, const BuiltStatement& built,
                                 const std::string& whose) {
        if (!io_.sink) return std::nullopt;
        if (io_.sink->keeps_partial()) {
            handed_.push_back({record, bytes_printed_ + built.bytes.size()});
            while (handed_.front().end + handed_window < bytes_printed_) handed_.pop_front();
        }
        Outcome printed;
        for (const std::string& piece : built.bytes.pieces()) {
            std::size_t written = 0;
            printed = io_.sink->write(piece, written);
            bytes_printed_ += written;
            if (!printed) break;
        }
        if (printed) return std::nullopt;
        // A request to end that cut a wait for the printer short is that, not a fault.
        if (const auto stopped = stop_now()) return stopped;
        // A file is written in blocks: no one statement is to blame.
        return end_short(
            io_.sink->what() + ": " + printed.why() + (io_.sink->keeps_partial() ? whose : ""),
            record, {ToolStatus::output_failed});
    }

    // Where to go on after a stop at `record` (0: after the last customer), said to the
    // operator; empty when nothing is left to do. Paper keeps what reached it, save what the
    // printer may still have held; a file keeps nothing.
    std::string resume_hint(std::uint32_t record) const {
        if (io_.sink && !io_.sink->keeps_partial())
            return io_.sink->what() +
                   " was not written (it is as it was): run again from the start";
        const std::uint64_t held = io_.sink ? io_.sink->bytes_maybe_held() : 0;
        const std::uint64_t on_paper = bytes_printed_ > held ? bytes_printed_ - held : 0;
        std::uint32_t from = record;
        for (const Handed& h : handed_) {
            if (h.end > on_paper) {
                from = h.record;
                break;
            }
        }
        if (from == 0) return {};
        std::string hint;
        if (from != record)
            hint = "statements from " + std::string(customer_file_name) + " record " +
                   std::to_string(from) + " on may not have reached the paper; ";
        return hint + "resume with --start-at " + std::to_string(from);
    }

    // Ends the run before its end: says what stopped it and where to go on from `record`, drops
    // what the sink cannot keep and sums up what was kept. The run's status.
    ToolEnd end_short(const std::string& what, std::uint32_t record, ToolEnd end) {
        std::string hint = resume_hint(record);
        if (io_.mail && io_.mail->log && (progress_.mailed > 0 || io_.mail->sent.size() > 0))
            hint += std::string(hint.empty() ? "" : "; ") + "the messages sent are listed in " +
                    io_.mail->log_name + ": run again with --mail-log " + io_.mail->log_name +
                    " and none of them is sent twice";
        io_.err << program << ": " << what << (hint.empty() ? "" : "; ") << hint << '\n';
        abandon();
        summary();
        return end;
    }

    // The sink drops what it cannot keep; the summary counts only what was kept.
    void abandon() {
        if (!io_.sink) return;
        if (!io_.sink->keeps_partial()) {
            progress_.statements = 0;
            bytes_printed_ = 0;
        }
        io_.sink->abandon();
    }

    // The run's end when the listing could not be written.
    std::optional<ToolEnd> list_row(std::uint32_t record, const std::string& last,
                                    const std::string& first, const BuiltStatement& built) {
        const std::string failure =
            built.failure ? std::string(failure_message(built.failure->number())) : "";
        list_cells_[0].text = std::to_string(record);
        list_cells_[1].text = last;
        list_cells_[2].text = first;
        list_cells_[3].text = built.failure ? "" : std::to_string(built.listed_lines);
        list_cells_[4].text = built.failure ? "" : amount_text(built.totals.balance_due);
        list_cells_[5].text = failure;
        list_cells_[6].text = built.failure ? failure : list_cells_[4].text;
        return write_row();
    }

    // The row of the listing or the dry run written. The run's end when it could not be: the
    // reader is gone or the disk is full, and nothing more is worth making (the caller says
    // which).
    std::optional<ToolEnd> write_row() {
        list_->row(list_cells_);
        if (io_.out) return std::nullopt;
        return ToolEnd{ToolStatus::output_failed};
    }

    // The listing's columns; the table shows a failure where the balance would be.
    void list_header() {
        begin_rows({{"record", ColumnKind::number},
                    {"last_name", ColumnKind::note},
                    {"first_name", ColumnKind::note},
                    {"listed_lines", ColumnKind::number},
                    {"balance_due", ColumnKind::number},
                    {"failure", ColumnKind::note},
                    {"balance_or_failure", ColumnKind::number, false}},
                   {{0, 7, "RECORD"},
                    {1, 18, "LAST NAME"},
                    {2, 18, "FIRST NAME"},
                    {3, 6, "LINES"},
                    {6, 12, "BALANCE DUE"}});
    }

    // The dry run's columns: what would become of each customer's statement, and why.
    void plan_header() {
        begin_rows({{"record", ColumnKind::number},
                    {"last_name", ColumnKind::note},
                    {"first_name", ColumnKind::note},
                    {"action", ColumnKind::note},
                    {"detail", ColumnKind::note}},
                   {{0, 7, "RECORD"},
                    {1, 16, "LAST NAME"},
                    {2, 14, "FIRST NAME"},
                    {3, 6, "DOES"},
                    {4, 32, "TO / WHY"}});
    }

    // The rows of the listing or the dry run begun: their heading written, a cell a column.
    void begin_rows(std::vector<Column> columns, std::vector<TableColumn> table) {
        list_cells_.assign(columns.size(), RowCell{});
        list_.emplace(io_.out, options_.format, std::move(columns), std::move(table), "\r\n");
        list_->header();
    }

    // One customer's line of the dry run. The run's end when it could not be written.
    std::optional<ToolEnd> plan_row(std::uint32_t record, const std::string& last,
                                    const std::string& first, const char* action,
                                    std::string detail) {
        list_cells_[0].text = std::to_string(record);
        list_cells_[1].text = last;
        list_cells_[2].text = first;
        list_cells_[3].text = action;
        list_cells_[4].text = std::move(detail);
        return write_row();
    }

    std::optional<ToolEnd> stop_now() {
        const int signal_number = io_.stop_requested ? io_.stop_requested() : 0;
        if (signal_number == 0) return std::nullopt;
        return end_short("stopped", next_record(), ToolEnd::stopped_by(signal_number));
    }

    void summary() {
        const char* done = options_.list ? " listed, " : " printed, ";
        if (options_.dry_run) done = " to print, ";
        io_.err << program << ": " << counted(progress_.statements, "statement") << done;
        if (io_.mail)
            io_.err << progress_.mailed << (options_.dry_run ? " to mail, " : " mailed, ");
        io_.err << counted(repeated_ + without_balance_ + mailed_before_, "customer") << " skipped";
        if (mailed_before_ > 0)
            io_.err << " (" << mailed_before_ << " mailed before, in " << io_.mail->log_name << ')';
        io_.err << ", " << progress_.failures << " failed";
        if (refused_ > 0) io_.err << ", " << counted(refused_, "address") << " refused";
        if (options_.dry_run) {
            io_.err << "; nothing was printed, mailed or written\n";
            return;
        }
        if (!options_.list) io_.err << ", " << counted(bytes_printed_, "byte") << " printed";
        if (io_.pdfs) io_.err << ", " << counted(pdfs_written_, "PDF") << " written";
        io_.err << '\n';
    }

    const BatchOptions& options_;
    BatchIo& io_;
    RecordStream names_;
    RecordStream master_;
    MemoryPrinter printer_;  // the statement being made
    // The run's date, on every statement and in every mail's text: one run, one date, even
    // past midnight.
    std::string date_;
    CustomerIndex customers_;
    std::deque<Handed> handed_;        // the last statements the printer was handed
    std::optional<RowWriter> list_;    // --list: the listing
    std::vector<RowCell> list_cells_;  // --list: the row being written
    Progress progress_;
    std::uint32_t repeated_ = 0;
    std::uint32_t without_balance_ = 0;
    std::uint64_t bytes_printed_ = 0;
    std::uint32_t pdfs_written_ = 0;
    std::uint32_t contact_notes_ = 0;  // lines of the contacts not used as they stand
    std::uint32_t mailed_before_ = 0;  // in the sent log already
    std::uint32_t refused_ = 0;        // addresses the server refused: printed instead
};

}  // namespace

std::string pdf_file_name(std::uint32_t record, std::string_view last, std::string_view first) {
    const auto part = [](std::string_view field) {
        const std::size_t end = field.find_last_not_of(std::string_view(" \0", 2));
        field = end == std::string_view::npos ? std::string_view() : field.substr(0, end + 1);
        const std::size_t begin = field.find_first_not_of(' ');
        field = begin == std::string_view::npos ? std::string_view() : field.substr(begin);
        std::string out;
        for (char c : field) {
            const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                              (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
            out += safe ? c : '_';
        }
        return out;
    };
    return std::to_string(record) + '-' + part(last) + '-' + part(first) + ".pdf";
}

ToolEnd run_batch(const BatchOptions& options, BatchIo& io) { return Run(options, io).run(); }

}  // namespace acctstmt::batch
