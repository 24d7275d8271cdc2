/*
 * Makes the texts by which a run names its customers, amounts and PDF files. Name fields come in
 * padded, so they are trimmed here before they are shown or put in a file name. Amounts go through
 * the statement's own mask, and the test for a zero balance reads that same text.
 */
#include "batch/run_texts.hpp"

#include "data/customer_file.hpp"
#include "output/number_format.hpp"
#include "output/statement_layout.hpp"
#include "rows/export_text.hpp"

namespace acctstmt::batch {

namespace {

// The field without its trailing blanks and zero bytes.
std::string_view trailing_trimmed(std::string_view field) {
    // The length 2 is needed: without it the literal would end at its zero byte and only blanks
    // would be trimmed. A field of nothing else gives an empty view.
    const std::size_t end = field.find_last_not_of(std::string_view(" \0", 2));
    return end == std::string_view::npos ? std::string_view() : field.substr(0, end + 1);
}

}  // namespace

std::string readable(std::string_view field) { return field_for_people(trailing_trimmed(field)); }

std::string amount_text(Number amount) {
    const std::string masked = format_masked(amount, amount_mask);
    // Counts on the mask leaving something other than blanks, since substr throws when given npos.
    return masked.substr(masked.find_first_not_of(' '));
}

bool prints_as_zero(Number balance) {
    // Compares the printed text, not the number, so the answer agrees with what the customer sees
    // on paper.
    const std::string text = amount_text(balance);
    return text == "0.00" || text == "-0.00";
}

std::string named(std::uint32_t record, const std::string& last, const std::string& first) {
    return std::string(customer_file_name) + ':' + std::to_string(record) + ": " + last + ' ' +
           first;
}

std::string pdf_file_name(std::uint32_t record, std::string_view last, std::string_view first) {
    const auto part = [](std::string_view field) {
        field = trailing_trimmed(field);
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
    // Record 12 with "O'BRIEN " and " ANN" gives "12-O_BRIEN-ANN.pdf". The record number keeps two
    // customers apart when their names come out the same.
    return std::to_string(record) + '-' + part(last) + '-' + part(first) + ".pdf";
}

}  // namespace acctstmt::batch
