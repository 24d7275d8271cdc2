/*
 * Runs the statement builder for one customer at a time, printing into memory. begin() empties the
 * kept printer and sets up a new engine and builder, record() feeds them, and finish() moves the
 * bytes out and tears the setup down. record() and finish() therefore need a begin() before them.
 * The first failure is kept in the result and stops further building, while line count and totals
 * are still taken from the builder.
 */
#include "batch/statement_maker.hpp"

#include "output/print_engine.hpp"
#include "output/statement_builder.hpp"
#include "platform/printer_port.hpp"

namespace acctstmt::batch {

namespace {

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
        // Reports the whole block as written even when nothing is kept; otherwise the caller would
        // see a short write.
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

// One customer's statement under way.
struct Under {
    Under(const StatementTerms& terms, const Customer& customer, MemoryPrinter& printer)
        : setup{{customer.last_name, customer.first_name},
                customer,
                terms.tag_message,
                terms.date,
                terms.transaction_count,
                false,
                terms.keep_bytes},
          engine(nullptr, printer),
          builder(engine, setup, amounts) {
        engine.set_block_writes(true);
    }
    // Members are initialized in this order. The builder is handed the other three, so it has to
    // come after them.
    StatementSetup setup;
    TransactionAmounts amounts;
    PrintEngine engine;
    StatementBuilder builder;
    BuiltStatement result;
};

}  // namespace

struct StatementMaker::Parts {
    explicit Parts(const StatementTerms& t) : terms(t), printer(t.keep_bytes) {}
    // This copies the views, not the text: the tag message and the date must outlive the maker.
    StatementTerms terms;
    MemoryPrinter printer;
    // Declared after the printer so that it is destroyed first, as its engine was given that
    // printer.
    std::optional<Under> under;
};

StatementMaker::StatementMaker(const StatementTerms& terms)
    : parts_(std::make_unique<Parts>(terms)) {}

// Defined here because unique_ptr needs the full Parts type to delete it.
StatementMaker::~StatementMaker() = default;

void StatementMaker::begin(const Customer& customer, StatementBytes* spent) {
    if (spent)
        parts_->printer.bytes.reuse(std::move(*spent));
    else
        parts_->printer.bytes.clear();
    // emplace builds the new statement in place and discards one that was begun but not finished.
    parts_->under.emplace(parts_->terms, customer, parts_->printer);
}

void StatementMaker::record(std::uint32_t n, std::span<const std::uint8_t> bytes) {
    BuiltStatement& result = parts_->under->result;
    if (result.failure) return;
    try {
        parts_->under->builder.record(n, TransactionFields(bytes));
    } catch (const RuntimeFailure& failure) {
        result.failure = failure;
        result.failed_record = n;
    }
}

BuiltStatement StatementMaker::finish() {
    Under& under = *parts_->under;
    BuiltStatement result = std::move(under.result);
    if (!result.failure) {
        try {
            under.builder.finish();
            result.bytes = std::move(parts_->printer.bytes);
        } catch (const RuntimeFailure& failure) {
            result.failure = failure;
        }
    }
    // Moving the bytes out takes the pieces but leaves the old size behind; clear() sets it back
    // to 0. After a failure it drops the partial statement.
    parts_->printer.bytes.clear();
    // Must come before the reset below, which destroys the builder that `under` refers to.
    result.listed_lines = under.builder.listed_lines();
    result.totals = under.builder.totals();
    parts_->under.reset();
    return result;
}

}  // namespace acctstmt::batch
