#include "output/statement_layout.hpp"

#include <initializer_list>

#include "output/number_format.hpp"

namespace acctstmt {

namespace {

constexpr std::string_view form_feed = "\f";

constexpr std::string_view net_mask = "####.##";
constexpr std::string_view tax_mask = "#####.##";

std::string_view shown(std::string_view description) {
    return description.substr(0, description_shown);
}

}  // namespace

using enum ItemSeparator;

void StatementLayout::heading(std::string_view date) {
    for (int i = 0; i < 4; ++i) {
        pe_.select_printer();
        pe_.tab_to(40);
        pe_.print_text("", line_end);
    }
    empty_lines(5);
    pe_.select_printer();
    pe_.print_text("Today is ", none);
    pe_.print_text(date, next_zone);
    pe_.print_text("", next_zone);
    pe_.print_text("       *** STATEMENT OF ACCOUNT ***", line_end);
    empty_lines(1);
}

void StatementLayout::address_block(const Customer& c) {
    indented_line({"STATEMENT OF:"});
    empty_lines(1);
    indented_line({c.first_name, c.last_name});
    indented_line({c.address_line_1});
    indented_line({c.address_line_2, c.address_tail});
    empty_lines(2);
    rule();
}

void StatementLayout::listed_line(const TransactionAmounts& amounts, std::string_view description,
                                  std::string_view reference) {
    screen_line(amounts, description, reference);
    printer_line(amounts, description, reference);
}

void StatementLayout::screen_line(const TransactionAmounts& a, std::string_view description,
                                  std::string_view reference) {
    pe_.print_text(format_plain(a.quantity), next_zone);
    pe_.print_text("", none);
    pe_.print_text(shown(description), none);
    pe_.end_print_call();
    pe_.print_masked(format_masked(a.net_amount, net_mask), none);
    pe_.end_print_call();
    pe_.print_text("   ", none);
    pe_.print_masked(format_masked(a.tax, tax_mask), none);
    pe_.end_print_call();
    pe_.print_text("   ", none);
    pe_.print_masked(format_masked(a.payment, amount_mask), none);
    pe_.end_print_call();
    pe_.print_text("", none);
    pe_.print_text("    ", none);
    pe_.print_text(reference, line_end);
}

void StatementLayout::printer_line(const TransactionAmounts& a, std::string_view description,
                                   std::string_view reference) {
    pe_.select_printer();
    pe_.print_text("QTY ", none);
    pe_.print_text(format_plain(a.quantity), none);
    pe_.end_print_call();

    pe_.select_printer();
    pe_.print_text("    DESC = ", none);
    pe_.print_text(shown(description), none);
    pe_.end_print_call();

    pe_.select_printer();
    pe_.print_text("AMOUNT   ", none);
    pe_.print_masked(format_masked(a.net_amount, net_mask), none);
    pe_.end_print_call();

    pe_.select_printer();
    pe_.print_text("", next_zone);
    pe_.print_text("          ", none);
    pe_.print_text(reference, line_end);
}

void StatementLayout::totals_block(const Totals& totals, std::string_view tag_message) {
    empty_lines(1);
    labelled_amount("TOTAL PURCHASES = $", totals.purchases);
    labelled_amount("TOTAL TAXES     = $", totals.taxes);
    labelled_amount("DELIVERY CHRGS  = $", totals.delivery);
    labelled_amount("TOTAL PAYMENTS  = $", totals.payments);
    empty_lines(2);
    rule();
    empty_lines(2);
    labelled_amount("BALANCE ** DUE ** TO DATE = $", totals.balance_due);
    pe_.select_printer();
    pe_.print_text("", next_zone);
    pe_.print_text("", next_zone);
    pe_.print_text("==========", line_end);
    if (!tag_message.empty()) {
        empty_lines(3);
        pe_.select_printer();
        pe_.print_text(tag_message, line_end);
    }
}

void StatementLayout::page_break() {
    form_feed_line();
    rule();
    empty_lines(1);
}

void StatementLayout::form_feed_line() {
    pe_.select_printer();
    pe_.print_text(form_feed, line_end);
}

void StatementLayout::empty_lines(int count) {
    for (int i = 0; i < count; ++i) {
        pe_.select_printer();
        pe_.print_text("", line_end);
    }
}

void StatementLayout::rule() {
    pe_.select_printer();
    pe_.print_text(rule_line, line_end);
}

// Indented by a tab to position 8; the items follow one another, the last ends the line.
void StatementLayout::indented_line(std::initializer_list<std::string_view> items) {
    pe_.select_printer();
    pe_.tab_to(8);
    pe_.print_text("", none);
    std::size_t left = items.size();
    for (std::string_view item : items) pe_.print_text(item, --left == 0 ? line_end : none);
}

void StatementLayout::labelled_amount(std::string_view label, Number amount) {
    pe_.select_printer();
    pe_.print_text(label, none);
    pe_.end_print_call();
    pe_.select_printer();
    pe_.print_masked(format_masked(amount, amount_mask), line_end);
}

}  // namespace acctstmt
