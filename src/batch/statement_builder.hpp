#pragma once
// One customer's statement, made completely in memory before any of it is printed: the bytes
// acctstmt prints for a run in which the operator typed the customer's whole name fields.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "base/number.hpp"
#include "console/console.hpp"
#include "data/customer_file.hpp"
#include "data/transaction_file.hpp"
#include "data/typed_names.hpp"
#include "output/print_engine.hpp"
#include "platform/clock.hpp"
#include "platform/printer_port.hpp"
#include "platform/terminal.hpp"

namespace acctstmt::batch {

// One transaction record of the customer, as read from master.DAT.
struct CustomerTransaction {
    std::uint32_t record;                 // its record number
    std::span<const std::uint8_t> bytes;  // the 132 bytes, zero-filled past the end of the file
};

struct BuiltStatement {
    std::string bytes;  // what goes to the printer; empty when the statement failed
    int listed_lines = 0;
    Totals totals;
    std::optional<RuntimeFailure> failure;  // why it could not be made
    std::uint32_t failed_record = 0;        // the transaction record it failed at, if any
};

class StatementBuilder {
public:
    explicit StatementBuilder(Clock& clock);

    // `transactions` are the customer's records in file order, all of them up to the record
    // count `transaction_count`.
    BuiltStatement build(const Customer& customer,
                         std::span<const CustomerTransaction> transactions,
                         Number transaction_count, std::string_view tag_message);

    // The same a record at a time: begin, each of the customer's records in file order, finish.
    void begin(const Customer& customer, Number transaction_count, std::string_view tag_message);
    void add(const CustomerTransaction& transaction);
    BuiltStatement finish();

private:
    // Keeps every byte the engine prints, in memory.
    class MemoryPrinter : public PrinterPort {
    public:
        PrinterCondition open() override {
            open_ = true;
            return PrinterCondition::ok;
        }
        PrinterCondition write_byte(std::uint8_t byte) override {
            bytes.push_back(static_cast<char>(byte));
            return PrinterCondition::ok;
        }
        PrinterCondition write_block(std::span<const std::uint8_t> block,
                                     std::size_t& written) override {
            bytes.append(reinterpret_cast<const char*>(block.data()), block.size());
            written = block.size();
            return PrinterCondition::ok;
        }
        bool is_open() const override { return open_; }
        void close() override { open_ = false; }
        std::string bytes;

    private:
        bool open_ = false;
    };

    // The statement's screen channel is never used here; nothing is drawn.
    class NoTerminal : public Terminal {
    public:
        void present(const Console&) override {}
        void present_lazily(const Console&) override {}
        KeyEvent poll_key() override { return {}; }
        KeyEvent wait_key() override { return {KeyEvent::Kind::end_of_input, {}}; }
        void discard_typeahead() override {}
        void restore() override {}
        bool termination_requested() const override { return false; }
    };

    Console console_;
    MemoryPrinter printer_;
    NoTerminal terminal_;
    Clock& clock_;
    std::optional<PrintEngine> engine_;  // a fresh one per statement: its columns start at 0

    // The statement under way.
    TypedNames names_;
    std::string tag_message_;
    TransactionAmounts amounts_;
    double last_whole_record_ = 0;
    bool has_records_ = false;  // the count reaches record 1: heading, totals
    bool totals_printed_ = false;
    BuiltStatement result_;
};

}  // namespace acctstmt::batch
