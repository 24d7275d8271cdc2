#include "output/statement_pass.hpp"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "control/keyboard.hpp"
#include "control/runtime.hpp"
#include "data/customer_file.hpp"
#include "data/number.hpp"
#include "data/transaction_file.hpp"
#include "output/number_format.hpp"
#include "output/print_engine.hpp"

namespace acctstmt {

namespace {

constexpr std::string_view rule_line =
    "================================================================================";
static_assert(rule_line.size() == 80);
constexpr std::string_view form_feed = "\f";

constexpr std::string_view net_mask = "####.##";
constexpr std::string_view tax_mask = "#####.##";
constexpr std::string_view amount_mask = "######.##";

// Only this much of a description fits between the quantity and the amount.
constexpr std::size_t description_shown = 18;

// The page break comes once, after this many listed transactions.
constexpr Number lines_per_first_page = 35;

using enum ItemSeparator;

class StatementPrinter {
public:
    explicit StatementPrinter(Runtime& rt) : rt_(rt), pe_(rt.engine) {}

    void heading() {
        for (int i = 0; i < 4; ++i) {
            pe_.select_printer();
            pe_.tab_to(40);
            pe_.print_text("", line_end);
        }
        empty_lines(5);
        pe_.select_printer();
        pe_.print_text("Today is ", none);
        pe_.print_text(pe_.date_text(), next_zone);
        pe_.print_text("", next_zone);
        pe_.print_text("       *** STATEMENT OF ACCOUNT ***", line_end);
        empty_lines(1);
    }

    void address_block() {
        const RecordFile& c = rt_.customers;
        indented_line({"STATEMENT OF:"});
        empty_lines(1);
        indented_line({c.field(customer_fields::first_name), c.field(customer_fields::last_name)});
        indented_line({c.field(customer_fields::address_line_1)});
        indented_line({c.field(customer_fields::address_line_2),
                       c.field(customer_fields::address_tail)});
        empty_lines(2);
        rule();
    }

    void screen_line() {
        const RecordFile& t = rt_.transactions;
        pe_.print_text(format_plain(rt_.quantity), next_zone);
        pe_.print_text("", none);
        pe_.print_text(description(), none);
        pe_.end_statement();
        pe_.print_masked(format_masked(rt_.net_amount, net_mask), none);
        pe_.end_statement();
        pe_.print_text("   ", none);
        pe_.print_masked(format_masked(rt_.tax, tax_mask), none);
        pe_.end_statement();
        pe_.print_text("   ", none);
        pe_.print_masked(format_masked(rt_.payment, amount_mask), none);
        pe_.end_statement();
        pe_.print_text("", none);
        pe_.print_text("    ", none);
        pe_.print_text(t.field(transaction_fields::reference), line_end);
    }

    void printer_line() {
        const RecordFile& t = rt_.transactions;
        pe_.select_printer();
        pe_.print_text("QTY ", none);
        pe_.print_text(format_plain(rt_.quantity), none);
        pe_.end_statement();

        pe_.select_printer();
        pe_.print_text("    DESC = ", none);
        pe_.print_text(description(), none);
        pe_.end_statement();

        pe_.select_printer();
        pe_.print_text("AMOUNT   ", none);
        pe_.print_masked(format_masked(rt_.net_amount, net_mask), none);
        pe_.end_statement();

        pe_.select_printer();
        pe_.print_text("", next_zone);
        pe_.print_text("          ", none);
        pe_.print_text(t.field(transaction_fields::reference), line_end);
    }

    void totals_block() {
        empty_lines(1);
        labelled_amount("TOTAL PURCHASES = $", rt_.total_purchases);
        labelled_amount("TOTAL TAXES     = $", rt_.total_taxes);
        labelled_amount("DELIVERY CHRGS  = $", rt_.total_delivery);
        labelled_amount("TOTAL PAYMENTS  = $", rt_.total_payments);
        empty_lines(2);
        rule();
        empty_lines(2);
        labelled_amount("BALANCE ** DUE ** TO DATE = $", rt_.balance_due);
        pe_.select_printer();
        pe_.print_text("", next_zone);
        pe_.print_text("", next_zone);
        pe_.print_text("==========", line_end);
        if (!rt_.tag_message.empty()) {
            empty_lines(3);
            pe_.select_printer();
            pe_.print_text(rt_.tag_message, line_end);
        }
    }

    void page_break() {
        form_feed_line();
        rule();
        empty_lines(1);
    }

    void form_feed_line() {
        pe_.select_printer();
        pe_.print_text(form_feed, line_end);
    }

private:
    std::string_view description() const {
        return rt_.transactions.field(transaction_fields::description).substr(0, description_shown);
    }

    void empty_lines(int count) {
        for (int i = 0; i < count; ++i) {
            pe_.select_printer();
            pe_.print_text("", line_end);
        }
    }

    void rule() {
        pe_.select_printer();
        pe_.print_text(rule_line, line_end);
    }

    // Indented by a tab to position 8; the items follow one another, the last ends the line.
    void indented_line(std::initializer_list<std::string_view> items) {
        pe_.select_printer();
        pe_.tab_to(8);
        pe_.print_text("", none);
        std::size_t left = items.size();
        for (std::string_view item : items) pe_.print_text(item, --left == 0 ? line_end : none);
    }

    void labelled_amount(std::string_view label, Number amount) {
        pe_.select_printer();
        pe_.print_text(label, none);
        pe_.end_statement();
        pe_.select_printer();
        pe_.print_masked(format_masked(amount, amount_mask), line_end);
    }

    Runtime& rt_;
    PrintEngine& pe_;
};

}  // namespace

void run_statement_pass(Runtime& rt) {
    StatementPrinter out(rt);
    try {
        rt.listed_lines = 0;
        // The counter is compared with the real record count, so a trailing piece shorter
        // than a record is never read. It is held as an exact whole number: a single-precision
        // counter stops growing at 2^24 and would print that record for ever.
        const double count = rt.transaction_count;
        const double last_whole_record = std::floor(count);
        for (std::int32_t r = 1; static_cast<double>(r) <= count; ++r) {
            // SIGTERM and SIGHUP end the program between records, not after the whole file.
            end_if_requested(rt);
            if (r == 1) {
                out.heading();
                if (customer_found(rt)) out.address_block();
            }
            rt.transactions.read_record(r);
            const TransactionVerdict verdict = evaluate_transaction(rt);
            if (verdict.listed) {
                rt.listed_lines = store_number(rt.listed_lines + 1.0L, "statement_pass.count");
                out.screen_line();
                out.printer_line();
            }
            if (verdict.matches) complete_balance(rt);
            if (static_cast<double>(r) == last_whole_record) out.totals_block();
            if (verdict.listed && rt.listed_lines == lines_per_first_page) out.page_break();
        }
        out.form_feed_line();
    } catch (...) {
        // Whatever failed, nothing of a half-built statement may stay on the printer channel.
        rt.engine.abandon_statement();
        throw;
    }
}

}  // namespace acctstmt
