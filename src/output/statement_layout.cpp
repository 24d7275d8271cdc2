/*
 * Lays out the parts of a statement as sequences of print calls on the engine. Printer output
 * starts with select_printer(), and both a line end and end_print_call() drop that selection, so
 * it is made again for each further call. The engine keeps the printer column between calls, which
 * lets one line be built from several of them. Text goes through the engine's fit test, while
 * masked amounts do not.
 */
#include "output/statement_layout.hpp"

#include <initializer_list>

#include "output/number_format.hpp"

namespace acctstmt {

namespace {

constexpr std::string_view form_feed = "\f";

// A minus sign uses one of the integer positions. With "####.##", 1234.5 prints as 1234.50, but
// -1234.5 needs five positions and prints as %-1234.50.
constexpr std::string_view net_mask = "####.##";
constexpr std::string_view tax_mask = "#####.##";

std::string_view description_part(std::string_view description) {
    // A description shorter than the limit is returned whole, without padding.
    return description.substr(0, description_shown);
}

}  // namespace

// The labels have equal length so that the amounts start in the same column. The balance due is
// not among them; totals_block prints it below the rule.
std::array<LabelledAmount, 4> totals_lines(const Totals& totals) {
    return {{{"TOTAL PURCHASES = $", totals.purchases},
             {"TOTAL TAXES     = $", totals.taxes},
             {"DELIVERY CHRGS  = $", totals.delivery},
             {"TOTAL PAYMENTS  = $", totals.payments}}};
}

using enum ItemSeparator;

void StatementLayout::heading(std::string_view date) {
    for (int i = 0; i < 4; ++i) {
        engine_.select_printer();
        // Position 40 is column 39 counted from zero, so each of these lines holds 39 blanks.
        engine_.tab_to(40);
        engine_.print_text("", line_end);
    }
    empty_lines(5);
    engine_.select_printer();
    engine_.print_text("Today is ", none);
    // With a ten-character date the text reaches column 19; the two zone jumps then go to 28 and
    // 42. The title's 35 characters end at column 77, inside the 80-column line.
    engine_.print_text(date, next_zone);
    engine_.print_text("", next_zone);
    engine_.print_text("       *** STATEMENT OF ACCOUNT ***", line_end);
    empty_lines(1);
}

void StatementLayout::address_block(const Customer& c) {
    indented_line({"STATEMENT OF:"});
    empty_lines(1);
    // Nothing is put between the items, so any blank between the names has to come from the fields
    // themselves.
    indented_line({c.first_name, c.last_name});
    indented_line({c.address_line_1});
    indented_line({c.address_line_2, c.address_tail});
    empty_lines(2);
    rule();
}

void StatementLayout::listed_line(const TransactionAmounts& amounts, std::string_view description,
                                  std::string_view reference) {
    // The screen goes first: if the printer then fails, the line has already been shown.
    screen_line(amounts, description, reference);
    printer_line(amounts, description, reference);
}

void StatementLayout::screen_line(const TransactionAmounts& a, std::string_view description,
                                  std::string_view reference) {
    // No printer is selected here, so the output goes to the screen channel. The caller must not
    // leave a printer call open.
    engine_.print_text(format_plain(a.quantity), next_zone);
    engine_.print_text("", none);
    engine_.print_text(description_part(description), none);
    engine_.end_print_call();
    engine_.print_masked(format_masked(a.net_amount, net_mask), none);
    engine_.end_print_call();
    engine_.print_text("   ", none);
    engine_.print_masked(format_masked(a.tax, tax_mask), none);
    engine_.end_print_call();
    engine_.print_text("   ", none);
    engine_.print_masked(format_masked(a.payment, amount_mask), none);
    engine_.end_print_call();
    engine_.print_text("", none);
    engine_.print_text("    ", none);
    engine_.print_text(reference, line_end);
}

void StatementLayout::printer_line(const TransactionAmounts& a, std::string_view description,
                                   std::string_view reference) {
    engine_.select_printer();
    engine_.print_text("QTY ", none);
    engine_.print_text(format_plain(a.quantity), none);
    // Ends the call but not the line: the printer column stays, and the next selection carries on
    // from it.
    engine_.end_print_call();

    engine_.select_printer();
    engine_.print_text("    DESC = ", none);
    engine_.print_text(description_part(description), none);
    engine_.end_print_call();

    engine_.select_printer();
    engine_.print_text("AMOUNT   ", none);
    engine_.print_masked(format_masked(a.net_amount, net_mask), none);
    engine_.end_print_call();

    engine_.select_printer();
    // The jump depends on the column reached so far. From column 56 on, no whole zone is left
    // after it, so the engine ends the line instead and the reference goes on the next one.
    engine_.print_text("", next_zone);
    engine_.print_text("          ", none);
    engine_.print_text(reference, line_end);
}

void StatementLayout::totals_block(const Totals& totals, std::string_view tag_message) {
    empty_lines(1);
    for (const LabelledAmount& line : totals_lines(totals))
        labelled_amount(line.label, line.amount);
    empty_lines(2);
    rule();
    empty_lines(2);
    labelled_amount(balance_label, totals.balance_due);
    engine_.select_printer();
    // The balance line has just ended, so the two jumps start from column 0 and put the double
    // rule at column 28.
    engine_.print_text("", next_zone);
    engine_.print_text("", next_zone);
    engine_.print_text("==========", line_end);
    // Without a message the three empty lines are left out as well.
    if (!tag_message.empty()) {
        empty_lines(3);
        engine_.select_printer();
        engine_.print_text(tag_message, line_end);
    }
}

void StatementLayout::page_break() {
    form_feed_line();
    rule();
    empty_lines(1);
}

void StatementLayout::form_feed_line() {
    engine_.select_printer();
    // The form feed is a control byte, so it does not move the printer column; a carriage return
    // and line feed follow it.
    engine_.print_text(form_feed, line_end);
}

void StatementLayout::empty_lines(int count) {
    for (int i = 0; i < count; ++i) {
        engine_.select_printer();
        engine_.print_text("", line_end);
    }
}

void StatementLayout::rule() {
    engine_.select_printer();
    engine_.print_text(rule_line, line_end);
}

// Indented by a tab to position 8; the items follow one another, the last ends the line.
void StatementLayout::indented_line(std::initializer_list<std::string_view> items) {
    engine_.select_printer();
    engine_.tab_to(8);
    engine_.print_text("", none);
    // Counts down so that only the last item carries the line end. An empty list would leave the
    // line open and the printer selected.
    std::size_t left = items.size();
    for (std::string_view item : items) engine_.print_text(item, --left == 0 ? line_end : none);
}

void StatementLayout::labelled_amount(std::string_view label, Number amount) {
    engine_.select_printer();
    engine_.print_text(label, none);
    engine_.end_print_call();
    engine_.select_printer();
    // Printed without a fit test, so the amount stays on its label's line even when a "%" form
    // makes it longer.
    engine_.print_masked(format_masked(amount, amount_mask), line_end);
}

}  // namespace acctstmt
