#include "batch/run.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <limits>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/failure.hpp"
#include "batch/customer_index.hpp"
#include "batch/record_sort.hpp"
#include "data/customer_file.hpp"
#include "data/record_stream.hpp"
#include "data/transaction_file.hpp"
#include "output/export_text.hpp"
#include "output/number_format.hpp"
#include "output/print_engine.hpp"
#include "output/statement_builder.hpp"
#include "output/statement_layout.hpp"
#include "pdf/pdf_pages.hpp"

namespace acctstmt::batch {

namespace {

constexpr const char* program = "acctstmt-batch";

// A statement's bytes in pieces of a megabyte: a long one never needs room for two copies.
class StatementBytes {
public:
    static constexpr std::size_t piece = std::size_t{1} << 20;
    void append(std::string_view bytes) {
        if (!pieces_.empty() && pieces_.back().size() + bytes.size() <= piece) {
            pieces_.back().append(bytes);
            size_ += bytes.size();
            return;
        }
        while (!bytes.empty()) {
            if (pieces_.empty() || pieces_.back().size() == piece) {
                // A piece's whole room at once: the same heap block serves every statement.
                pieces_.emplace_back();
                pieces_.back().reserve(piece);
            }
            std::string& last = pieces_.back();
            const std::size_t n = std::min(bytes.size(), piece - last.size());
            last.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
            size_ += n;
        }
    }
    void clear() {
        pieces_.clear();
        size_ = 0;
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
          printer_(!options.list) {}

    int run() {
        if (!names_.open_or_say(customer_file_name, program, io_.err) ||
            !master_.open_or_say(transaction_file_name, program, io_.err))
            return status_unusable;
        if (io_.sink) {
            const std::string error = io_.sink->open();
            if (!error.empty()) {
                io_.err << program << ": " << io_.sink->what() << ": " << error << '\n';
                return status_output_failed;
            }
        }
        try {
            find_customers();
            if (options_.list) list_header();
            if (const int stopped = walk()) return stopped;
        } catch (const RuntimeFailure& f) {
            return end_short("reading the data files: " + std::string(failure_message(f.number())),
                             next_record(), status_unusable);
        }
        if (io_.sink) {
            const std::string error = io_.sink->finish();
            if (!error.empty())
                return end_short(io_.sink->what() + ": " + error, next_record(),
                                 status_output_failed);
        }
        summary();
        return progress_.failures > 0 ? status_some_failed : status_ok;
    }

private:
    // The customers the run considers, in file order: from --start-at on, each pair of names
    // once (the lookup would always find the first).
    void find_customers() {
        customers_.build(names_, options_.start_at);
        repeated_ = customers_.repeated();
        progress_.customers_total = customer_count();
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
    int walk() {
        RecordSort sorted(io_.sort_budget, io_.make_scratch);
        master_.rewind();
        std::string error;
        for (auto record = master_.next(); !record.empty() && error.empty();
             record = master_.next()) {
            if ((master_.number() & 0xFFF) == 0) {
                if (const int stopped = stop_now()) return stopped;
            }
            customers_.each_customer_of(TransactionFields(record).name_key(), [&](std::uint32_t c) {
                if (error.empty()) error = sorted.add(c, master_.number(), record);
            });
        }
        if (error.empty()) error = sorted.finish();
        if (!error.empty()) return end_short(error, next_record(), status_unusable);
        return statements(sorted);
    }

    // Every customer's statement in file order, each from its records in the sort.
    int statements(RecordSort& sorted) {
        std::array<std::uint8_t, customer_layout.record_length> customer_record{};
        const RecordSort::Entry* entry = nullptr;
        std::string error = sorted.next(entry);
        for (std::uint32_t c = 0; c < customer_count() && error.empty(); ++c) {
            if (const int stopped = stop_now()) return stopped;
            const std::uint32_t record = customers_.records()[c];
            names_.read(record, customer_record);
            const Customer customer = acctstmt::customer_of(CustomerFields(customer_record));
            Statement statement(*this, customer);
            for (; error.empty() && entry != nullptr && entry->customer == c;
                 error = sorted.next(entry))
                statement.record(entry->record, entry->bytes);
            if (!error.empty()) break;
            if (const int ended = deliver(record, customer, statement.finish())) return ended;
            ++progress_.customers_done;
            if (io_.progress) io_.progress(progress_);
        }
        if (!error.empty()) return end_short(error, next_record(), status_unusable);
        return 0;
    }

    // One customer's statement under way, made by the console's statement builder.
    class Statement {
    public:
        Statement(Run& run, const Customer& customer)
            : run_(run),
              date_(date_text(run.io_.clock.today())),
              setup_{{customer.last_name, customer.first_name},
                     customer,
                     run.options_.tag_message,
                     date_,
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
        std::string date_;
        StatementSetup setup_;
        TransactionAmounts amounts_;
        PrintEngine engine_;
        StatementBuilder builder_;
        BuiltStatement result_;
    };

    // One customer's statement: named when it failed, skipped without a balance when asked,
    // else listed, or made a PDF and printed. Nonzero, the run's status, when the run ends here.
    int deliver(std::uint32_t record, const Customer& customer, const BuiltStatement& built) {
        const std::string last = readable(customer.last_name);
        const std::string first = readable(customer.first_name);
        if (built.failure) {
            name_failure(record, last, first, built);
            return options_.list ? list_row(record, last, first, built) : 0;
        }
        if (options_.with_balance && prints_as_zero(built.totals.balance_due)) {
            ++without_balance_;
            return 0;
        }
        if (options_.list) {
            ++progress_.statements;
            return list_row(record, last, first, built);
        }
        const std::string whose = " in the statement of " + std::string(customer_file_name) +
                                  " record " + std::to_string(record) + " (" + last + ' ' + first +
                                  ')';
        // The PDF first: a statement whose PDF fails is not printed either.
        if (const int ended = write_pdf(record, customer, built, whose)) return ended;
        if (const int ended = print(record, built, whose)) return ended;
        ++progress_.statements;
        return 0;
    }

    // A statement that could not be made, named with where it stopped.
    void name_failure(std::uint32_t record, const std::string& last, const std::string& first,
                      const BuiltStatement& built) {
        ++progress_.failures;
        io_.err << program << ": " << customer_file_name << ':' << record << ": " << last << ' '
                << first << ": " << failure_message(built.failure->number());
        if (built.failed_record != 0)
            io_.err << " (" << transaction_file_name << " record " << built.failed_record << ')';
        io_.err << '\n';
    }

    // The statement's PDF, with --pdf-dir. Nonzero, the run's status, when it failed.
    int write_pdf(std::uint32_t record, const Customer& customer, const BuiltStatement& built,
                  const std::string& whose) {
        if (!io_.pdfs) return 0;
        const std::string name = pdf_file_name(record, customer.last_name, customer.first_name);
        std::string error;
        try {
            error = io_.pdfs(name, pdf_document(built.bytes.joined()));
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (!error.empty())
            return end_short(*options_.pdf_dir + '/' + name + ": " + error + whose, record,
                             status_output_failed);
        ++pdfs_written_;
        return 0;
    }

    // The statement to the sink. Nonzero, the run's status, when the sink failed.
    int print(std::uint32_t record, const BuiltStatement& built, const std::string& whose) {
        if (!io_.sink) return 0;
        if (io_.sink->keeps_partial()) {
            handed_.push_back({record, bytes_printed_ + built.bytes.size()});
            while (handed_.front().end + handed_window < bytes_printed_) handed_.pop_front();
        }
        std::string error;
        for (const std::string& piece : built.bytes.pieces()) {
            std::size_t written = 0;
            error = io_.sink->write(piece, written);
            bytes_printed_ += written;
            if (!error.empty()) break;
        }
        if (error.empty()) return 0;
        // A request to end that cut a wait for the printer short is that, not a fault.
        if (const int stopped = stop_now()) return stopped;
        // A file is written in blocks: no one statement is to blame.
        return end_short(io_.sink->what() + ": " + error + (io_.sink->keeps_partial() ? whose : ""),
                         record, status_output_failed);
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
    int end_short(const std::string& what, std::uint32_t record, int status) {
        const std::string hint = resume_hint(record);
        io_.err << program << ": " << what << (hint.empty() ? "" : "; ") << hint << '\n';
        abandon();
        summary();
        return status;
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

    // Nonzero, the run's status, when the table could not be written.
    int list_row(std::uint32_t record, const std::string& last, const std::string& first,
                 const BuiltStatement& built) {
        const std::string lines = built.failure ? "" : std::to_string(built.listed_lines);
        const std::string balance = built.failure ? "" : amount_text(built.totals.balance_due);
        const std::string failure =
            built.failure ? std::string(failure_message(built.failure->number())) : "";
        if (options_.format == ListFormat::csv) {
            io_.out << record << ',' << csv_field(last) << ',' << csv_field(first) << ',' << lines
                    << ',' << balance << ',' << csv_field(failure) << "\r\n";
        } else {
            io_.out << table_row(std::to_string(record), last, first, lines,
                                 built.failure ? failure : balance);
        }
        // The reader is gone or the disk is full: nothing more is worth making (the caller
        // says which).
        return io_.out ? 0 : status_output_failed;
    }

    void list_header() {
        if (options_.format == ListFormat::csv)
            io_.out << "record,last_name,first_name,listed_lines,balance_due,failure\r\n";
        else
            io_.out << table_row("RECORD", "LAST NAME", "FIRST NAME", "LINES", "BALANCE DUE");
    }

    static std::string table_row(const std::string& record, const std::string& last,
                                 const std::string& first, const std::string& lines,
                                 const std::string& balance) {
        // Columns count characters, not the bytes of their UTF-8.
        return padded(record, 7, true) + "  " + padded(last, 18) + "  " + padded(first, 18) + "  " +
               padded(lines, 6, true) + "  " + padded(balance, 12, true) + "\n";
    }

    int stop_now() {
        const int signal_number = io_.stop_requested ? io_.stop_requested() : 0;
        if (signal_number == 0) return 0;
        return end_short("stopped", next_record(), 128 + signal_number);
    }

    void summary() {
        io_.err << program << ": " << counted(progress_.statements, "statement")
                << (options_.list ? " listed, " : " printed, ")
                << counted(repeated_ + without_balance_, "customer") << " skipped, "
                << progress_.failures << " failed";
        if (!options_.list) io_.err << ", " << counted(bytes_printed_, "byte") << " printed";
        if (io_.pdfs) io_.err << ", " << counted(pdfs_written_, "PDF") << " written";
        io_.err << '\n';
    }

    const BatchOptions& options_;
    BatchIo& io_;
    RecordStream names_;
    RecordStream master_;
    MemoryPrinter printer_;  // the statement being made
    CustomerIndex customers_;
    std::deque<Handed> handed_;  // the last statements the printer was handed
    Progress progress_;
    std::uint32_t repeated_ = 0;
    std::uint32_t without_balance_ = 0;
    std::uint64_t bytes_printed_ = 0;
    std::uint32_t pdfs_written_ = 0;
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

int run_batch(const BatchOptions& options, BatchIo& io) { return Run(options, io).run(); }

}  // namespace acctstmt::batch
