#pragma once
// Everything a statement prints and lists, block by block, through the print engine.

#include <array>
#include <string_view>

#include "base/number.hpp"
#include "data/customer_file.hpp"
#include "data/transaction_file.hpp"
#include "output/print_engine.hpp"

namespace acctstmt {

// 80 "=": under the tag entry on the screen, and around the totals on the printer.
inline constexpr std::string_view rule_line =
    "================================================================================";
static_assert(rule_line.size() == 80);

// Only this much of a description fits between the quantity and the amount.
inline constexpr std::size_t description_shown = 18;

// The field the totals and the balance due are printed in.
inline constexpr std::string_view amount_mask = "######.##";

// A total as the totals block prints it: its label, then the amount in amount_mask.
struct LabelledAmount {
    std::string_view label;
    Number amount;
};

// The four totals of the totals block, in the order it prints them.
std::array<LabelledAmount, 4> totals_lines(const Totals& totals);

// The label of the balance due, under the rule.
inline constexpr std::string_view balance_label = "BALANCE ** DUE ** TO DATE = $";

// The page break comes once, after this many listed transactions.
inline constexpr int lines_per_first_page = 35;

class StatementLayout {
public:
    explicit StatementLayout(PrintEngine& engine) : engine_(engine) {}

    // Four lines blank to position 40, five empty lines, the date (mm-dd-yyyy) and the title,
    // one empty line.
    void heading(std::string_view date);
    // "STATEMENT OF:", the name and the address, indented; then the rule.
    void address_block(const Customer& customer);
    // A listed transaction: its line on the screen, then its line on the printer.
    // `description` and `reference` are the record's fields, full width.
    void listed_line(const TransactionAmounts& amounts, std::string_view description,
                     std::string_view reference);
    // The two halves on their own, for a program without a screen.
    void screen_line(const TransactionAmounts& amounts, std::string_view description,
                     std::string_view reference);
    void printer_line(const TransactionAmounts& amounts, std::string_view description,
                      std::string_view reference);
    // The four totals, the rule, the balance due and, when there is one, the tag message.
    void totals_block(const Totals& totals, std::string_view tag_message);
    // A form feed line, the rule and an empty line.
    void page_break();
    // The line that ends every statement.
    void form_feed_line();

private:
    void empty_lines(int count);
    void rule();
    void indented_line(std::initializer_list<std::string_view> items);
    void labelled_amount(std::string_view label, Number amount);

    PrintEngine& engine_;
};

}  // namespace acctstmt
