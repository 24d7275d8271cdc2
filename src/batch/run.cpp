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
#include "batch/statement_builder.hpp"
#include "data/customer_file.hpp"
#include "data/record_stream.hpp"
#include "data/transaction_file.hpp"
#include "output/export_text.hpp"
#include "output/number_format.hpp"
#include "output/statement_layout.hpp"
#include "pdf/pdf_pages.hpp"

namespace acctstmt::batch {

namespace {

constexpr const char* program = "acctstmt-batch";

// The record numbers the index holds at once (24 MB). Beyond it the customers are taken a group
// at a time, one walk over master.DAT for each group.
constexpr std::size_t index_budget = std::size_t{6} << 20;

constexpr auto transaction_length = static_cast<std::size_t>(transaction_layout.record_length);
constexpr std::uint32_t no_customer = std::numeric_limits<std::uint32_t>::max();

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

// Opens a data file for reading; false with the message written when it cannot be read.
bool open_data_file(RecordStream& file, const char* name, std::ostream& err) {
    const std::string why = file.open_or_why(name);
    if (!why.empty()) err << program << ": " << why << '\n';
    return why.empty();
}

struct Eligible {
    std::uint32_t record;  // in names.dat
    NameKey key;
};

// A statement handed to a sink that keeps what it got: where its bytes end in all that went
// out, to tell which statements may not have reached paper when the printer stops.
struct Handed {
    std::uint32_t record;
    std::uint64_t end;
};

// The handed statements remembered: no device holds more than this of the last bytes.
constexpr std::uint64_t handed_window = std::uint64_t{4} << 20;

std::string counted(std::uint64_t n, const char* noun) {
    return std::to_string(n) + ' ' + noun + (n == 1 ? "" : "s");
}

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
          builder_(io.clock) {}

    int go() {
        if (!open_data_file(names_, customer_file_name, io_.err) ||
            !open_data_file(master_, transaction_file_name, io_.err))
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
        FirstCustomers firsts(names_.records());
        for (auto record = names_.next(); !record.empty(); record = names_.next()) {
            const bool considered = names_.number() >= options_.start_at;
            if (firsts.add(CustomerFields(record), names_.number()) != names_.number()) {
                if (considered) ++repeated_;
                continue;
            }
            if (considered)
                eligible_.push_back({names_.number(), name_key(CustomerFields(record))});
        }
        index_.reserve(eligible_.size());
        for (std::uint32_t i = 0; i < eligible_.size(); ++i)
            index_.emplace(key_text(eligible_[i].key), i);
        progress_.customers_total = eligible_count();
    }

    std::uint32_t eligible_count() const { return static_cast<std::uint32_t>(eligible_.size()); }

    std::uint32_t customer_of(std::span<const std::uint8_t> transaction) const {
        const auto it = index_.find(TransactionFields(transaction).name_key());
        return it == index_.end() ? no_customer : it->second;
    }

    // The customer record the run would go on with; 0 when none is left.
    std::uint32_t next_record() const {
        return progress_.customers_done < eligible_count()
                   ? eligible_[progress_.customers_done].record
                   : 0;
    }

    // Two walks over master.DAT in large blocks: the first counts each customer's records, the
    // second notes their record numbers, customer by customer in file order; then each
    // statement reads its own records. Only a file of more records than the index holds takes
    // its customers a group at a time, a walk for each group.
    int walk() {
        std::vector<std::uint32_t> counts(eligible_.size(), 0);
        master_.rewind();
        for (auto record = master_.next(); !record.empty(); record = master_.next()) {
            if (const int stopped = stop_now()) return stopped;
            const std::uint32_t c = customer_of(record);
            if (c != no_customer) ++counts[c];
        }
        for (std::uint32_t first = 0; first < eligible_count();) {
            std::uint32_t last = first;
            std::size_t total = 0;
            while (last < eligible_count() &&
                   (last == first || total + counts[last] <= index_budget))
                total += counts[last++];
            start_.assign(last - first + 1, 0);
            for (std::uint32_t c = first; c < last; ++c)
                start_[c - first + 1] = start_[c - first] + counts[c];
            std::vector<std::size_t> next(start_.begin(), start_.end() - 1);
            index_records_.assign(total, 0);
            master_.rewind();
            for (auto record = master_.next(); !record.empty(); record = master_.next()) {
                if (const int stopped = stop_now()) return stopped;
                const std::uint32_t c = customer_of(record);
                if (c >= first && c < last) index_records_[next[c - first]++] = master_.number();
            }
            if (const int stopped = statements(first, last)) return stopped;
            first = last;
        }
        return 0;
    }

    // The statements of customers [first, last), whose record numbers are in the index.
    int statements(std::uint32_t first, std::uint32_t last) {
        std::array<std::uint8_t, 133> customer_record{};
        std::array<std::uint8_t, transaction_length> transaction{};
        for (std::uint32_t c = first; c < last; ++c) {
            if (const int stopped = stop_now()) return stopped;
            names_.read(eligible_[c].record, customer_record);
            const Customer customer = acctstmt::customer_of(CustomerFields(customer_record));
            builder_.begin(customer, master_.count(), options_.tag_message);
            for (std::size_t k = start_[c - first]; k < start_[c - first + 1]; ++k) {
                master_.read(index_records_[k], transaction);
                builder_.add({index_records_[k], transaction});
            }
            if (const int ended = take(eligible_[c].record, customer, builder_.finish()))
                return ended;
            ++progress_.customers_done;
            if (io_.progress) io_.progress(progress_);
        }
        return 0;
    }

    // One customer's statement: named when it failed, skipped without a balance when asked,
    // else listed, or made a PDF and printed. Nonzero, the run's status, when the run ends here.
    int take(std::uint32_t record, const Customer& customer, const BuiltStatement& built) {
        const std::string last = readable(customer.last_name);
        const std::string first = readable(customer.first_name);
        if (built.failure) {
            ++progress_.failures;
            io_.err << program << ": " << customer_file_name << ':' << record << ": " << last << ' '
                    << first << ": " << failure_message(built.failure->number());
            if (built.failed_record != 0)
                io_.err << " (" << transaction_file_name << " record " << built.failed_record
                        << ')';
            io_.err << '\n';
            if (options_.list) return list_row(record, last, first, built);
            return 0;
        }
        if (options_.with_balance && prints_as_zero(built.totals.balance_due)) {
            ++without_balance_;
            return 0;
        }
        if (options_.list) {
            ++progress_.statements;
            return list_row(record, last, first, built);
        }
        const auto whose = [&] {
            return " in the statement of " + std::string(customer_file_name) + " record " +
                   std::to_string(record) + " (" + last + ' ' + first + ')';
        };
        // The PDF first: a statement whose PDF fails is not printed either.
        if (io_.pdfs) {
            const std::string name = pdf_file_name(record, customer.last_name, customer.first_name);
            std::string error;
            try {
                error = io_.pdfs(name, pdf_document(built.bytes));
            } catch (const std::exception& e) {
                error = e.what();
            }
            if (!error.empty())
                return end_short(*options_.pdf_dir + '/' + name + ": " + error + whose(), record,
                                 status_output_failed);
            ++pdfs_written_;
        }
        if (io_.sink) {
            if (io_.sink->keeps_partial()) {
                handed_.push_back({record, bytes_printed_ + built.bytes.size()});
                while (handed_.front().end + handed_window < bytes_printed_) handed_.pop_front();
            }
            std::size_t written = 0;
            const std::string error = io_.sink->write(built.bytes, written);
            bytes_printed_ += written;
            if (!error.empty()) {
                // A request to end that cut a wait for the printer short is that, not a fault.
                if (const int stopped = stop_now()) return stopped;
                // A file is written in blocks: no one statement is to blame.
                return end_short(
                    io_.sink->what() + ": " + error + (io_.sink->keeps_partial() ? whose() : ""),
                    record, status_output_failed);
            }
        }
        ++progress_.statements;
        return 0;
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
        const auto pad = [](const std::string& s, std::size_t width, bool right) {
            // Columns count characters, not the bytes of their UTF-8.
            std::size_t chars = 0;
            for (char c : s) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            const std::string fill(chars < width ? width - chars : 0, ' ');
            return right ? fill + s : s + fill;
        };
        return pad(record, 7, true) + "  " + pad(last, 18, false) + "  " + pad(first, 18, false) +
               "  " + pad(lines, 6, true) + "  " + pad(balance, 12, true) + "\n";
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
    StatementBuilder builder_;
    std::vector<Eligible> eligible_;
    std::unordered_map<std::string_view, std::uint32_t> index_;
    std::vector<std::size_t> start_;            // each customer's first place in the index
    std::vector<std::uint32_t> index_records_;  // their record numbers, customer by customer
    std::deque<Handed> handed_;                 // the last statements the printer was handed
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

int run_batch(const BatchOptions& options, BatchIo& io) { return Run(options, io).go(); }

}  // namespace acctstmt::batch
