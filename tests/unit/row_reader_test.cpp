// The reader of rows that import and the contacts use: what a spreadsheet or a JSON tool
// writes comes back as the cells it meant, and what is malformed is refused at its line.

#include "rows/row_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "rows/export_text.hpp"
#include "rows/row_writer.hpp"

namespace acctstmt {
namespace {

// The text handed over `piece` bytes at a time, as a pipe or a slow disk may give it.
TextPieces in_pieces(std::string_view text, std::size_t piece) {
    return [text, piece, given = std::size_t{0}](std::span<char> into) mutable {
        const std::size_t n = std::min({piece, into.size(), text.size() - given});
        std::copy_n(text.data() + given, n, into.data());
        given += n;
        return Result<std::size_t>(n);
    };
}

// The rows as one text: "LINE: column=cell|column=cell" a row, "-" for a missing cell, or the
// failure "LINE: why".
std::string rows_of(const TextPieces& text) {
    std::string out;
    const Outcome read = read_rows(
        text, [&out](std::size_t line, const auto& columns, const RowCells& cells) -> Outcome {
            out += std::to_string(line) + ":";
            for (std::size_t k = 0; k < columns.size(); ++k)
                out += (k ? "|" : " ") + columns[k] + "=" +
                       (k < cells.size() && cells[k] ? *cells[k] : "-");
            out += "\n";
            return {};
        });
    if (!read) out += "refused " + std::to_string(read.line()) + ": " + read.why() + "\n";
    return out;
}

struct Case {
    const char* name;
    std::string text;
    std::string rows;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RowReaderCases : public ::testing::TestWithParam<Case> {};

// Whole, and in pieces that end anywhere: inside quotes, between a quote and its double,
// between a carriage return and its line end.
TEST_P(RowReaderCases, ReadsAsMeant) {
    EXPECT_EQ(rows_of(pieces_of(GetParam().text)), GetParam().rows);
    for (const std::size_t piece : {1, 2, 3, 5})
        EXPECT_EQ(rows_of(in_pieces(GetParam().text, piece)), GetParam().rows) << piece;
}

// A text that cannot be read to its end is refused with the reason, after the rows before.
TEST(RowReader, AReadFailureEndsTheRows) {
    bool first = true;
    const TextPieces failing = [&first](std::span<char> into) -> Result<std::size_t> {
        if (!first) return failed("Input/output error");
        first = false;
        const std::string_view text = "a\n1\n2";
        std::copy(text.begin(), text.end(), into.begin());
        return text.size();
    };
    EXPECT_EQ(rows_of(failing), "2: a=1\nrefused 0: Input/output error\n");
}

// The columns are told once as they are first named, a CSV header at its line 1 even without
// rows; what the handler refuses stops the reading there.
TEST(RowReader, TellsTheColumnsAsTheyAreNamed) {
    const auto told = [](std::string_view text) {
        std::string out;
        const Outcome read = read_rows(
            pieces_of(text),
            [&out](std::size_t line, const auto&, const RowCells&) -> Outcome {
                out += "row " + std::to_string(line) + "\n";
                return {};
            },
            [&out](std::size_t line, const std::vector<std::string>& columns,
                   std::size_t first_new) -> Outcome {
                out += "columns " + std::to_string(line) + ":";
                for (std::size_t k = first_new; k < columns.size(); ++k) out += " " + columns[k];
                out += "\n";
                if (columns.back() == "stop") return at_line(line, "refused");
                return {};
            });
        if (!read) out += "refused " + std::to_string(read.line()) + "\n";
        return out;
    };
    EXPECT_EQ(told("a,b\n1,2\n3,4\n"), "columns 1: a b\nrow 2\nrow 3\n");
    EXPECT_EQ(told("a,b\n"), "columns 1: a b\n");
    EXPECT_EQ(told("{\"a\":1}\n{\"a\":2,\"b\":3}\n{\"b\":4}\n"),
              "columns 1: a\nrow 1\ncolumns 2: b\nrow 2\nrow 3\n");
    EXPECT_EQ(told("a,stop\n1,2\n"), "columns 1: a stop\nrefused 1\n");
    EXPECT_EQ(told("{\"a\":1}\n{\"stop\":2}\n"),
              "columns 1: a\nrow 1\ncolumns 2: stop\nrefused 2\n");
}

// A row past a megabyte is refused at its start, a quote that never closes as well as a JSON
// line without an end, after the rows before it: read as it comes, in large pieces or small.
TEST(RowReader, ARowPastAMegabyteIsRefusedWhereItBegins) {
    const std::string long_text(std::size_t{1} << 20, 'x');
    const struct {
        const char* what;
        std::string text;
        std::string rows;
    } cases[] = {
        {"a quote that never closes", "a\n1\n\"" + long_text + "\n2\n",
         "2: a=1\nrefused 3: a row longer than 1 MB begins here (a quote that does not close?)\n"},
        {"a JSON line without an end", "{\"a\":\"1\"}\n{\"a\":\"" + long_text,
         "1: a=1\nrefused 2: a row longer than 1 MB begins here (a quote that does not close?)\n"},
        {"a long field that ends", "a\n\"" + long_text.substr(0, 500000) + "\"\n",
         "2: a=" + long_text.substr(0, 500000) + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rows_of(pieces_of(c.text)), c.rows);
        EXPECT_EQ(rows_of(in_pieces(c.text, 4093)), c.rows);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Csv, RowReaderCases,
    ::testing::Values(
        Case{"plain", "a,b\n1,2\n3,4\n", "2: a=1|b=2\n3: a=3|b=4\n"},
        Case{"no_last_line_end", "a,b\n1,2", "2: a=1|b=2\n"},
        Case{"crlf", "a,b\r\n1,2\r\n", "2: a=1|b=2\n"},
        Case{"byte_order_mark",
             "\xEF\xBB\xBF"
             "a,b\n1,2\n",
             "2: a=1|b=2\n"},
        Case{"quotes_and_doubled_quotes", "a,b\n\"x,y\",\"say \"\"hi\"\"\"\n",
             "2: a=x,y|b=say \"hi\"\n"},
        Case{"empty_fields", "a,b,c\n,,\n", "2: a=|b=|c=\n"},
        Case{"blank_lines_skipped", "a\n\n1\n\n", "3: a=1\n"},
        // A line end inside quotes is the cell's; the next row starts on a later line.
        Case{"line_end_in_quotes", "a,b\n\"one\ntwo\",x\n3,4\n", "2: a=one\ntwo|b=x\n4: a=3|b=4\n"},
        Case{"text_after_closing_quote", "last,first\n\"SMITH\"JR,ANN\n",
             "refused 2: text after a closing quote\n"},
        Case{"unclosed_quote_named_at_its_start", "a\n1\n\"open\nmore\n",
             "2: a=1\nrefused 3: a quote that does not close\n"},
        Case{"field_count", "a,b\n1,2,3\n", "refused 2: 3 fields, the header has 2\n"},
        Case{"quote_inside_a_field_kept", "a\nO\"NEIL\n", "2: a=O\"NEIL\n"},
        // What spreadsheets save as "Unicode text" is named, not read as one field a line.
        Case{"utf16_little_endian",
             std::string("\xFF\xFE"
                         "a\0,\0b\0\n\0",
                         10),
             "refused 1: the text is UTF-16, not UTF-8: save it as UTF-8\n"},
        Case{"utf16_big_endian", std::string("\xFE\xFF\0a\0,\0b\0\n", 10),
             "refused 1: the text is UTF-16, not UTF-8: save it as UTF-8\n"},
        Case{"utf16_without_its_mark", std::string("a\0,\0b\0\n\0", 8),
             "refused 1: the text is UTF-16, not UTF-8: save it as UTF-8\n"},
        Case{"utf32", std::string("\xFF\xFE\0\0a\0\0\0", 8),
             "refused 1: the text is UTF-32, not UTF-8: save it as UTF-8\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    JsonLines, RowReaderCases,
    ::testing::Values(
        Case{"plain", "{\"a\":\"1\",\"b\":2}\n{\"b\":\"3\",\"a\":null}\n",
             "1: a=1|b=2\n2: a=|b=3\n"},
        Case{"new_key_later", "{\"a\":\"1\"}\n{\"b\":\"2\"}\n", "1: a=1\n2: a=-|b=2\n"},
        Case{"crlf_and_blanks", " { \"a\" : \"1\" } \r\n\r\n{\"a\":\"2\"}\r\n", "1: a=1\n3: a=2\n"},
        Case{"byte_order_mark", "\xEF\xBB\xBF{\"a\":\"1\"}\n", "1: a=1\n"},
        Case{"escapes", R"({"a":"q\" b\\ s\/ \t\n"})", "1: a=q\" b\\ s/ \t\n\n"},
        Case{"u_escape", R"({"a":"\u00fc\u2400"})", "1: a=\xC3\xBC\xE2\x90\x80\n"},
        Case{"surrogate_pair", R"({"a":"\ud83d\ude00"})", "1: a=\xF0\x9F\x98\x80\n"},
        Case{"lone_high_surrogate", R"({"a":"\ud83dx"})",
             "refused 1: a \\u escape of half a surrogate pair\n"},
        Case{"lone_low_surrogate", R"({"a":"\ude00"})",
             "refused 1: a \\u escape of half a surrogate pair\n"},
        Case{"u_escape_not_hex", R"({"a":"\u00g1"})",
             "refused 1: a \\u escape that is not hexadecimal\n"},
        Case{"u_escape_signed", R"({"a":"\u+0a1"})",
             "refused 1: a \\u escape that is not hexadecimal\n"},
        Case{"u_escape_cut_short", R"({"a":"\u00)", "refused 1: a \\u escape cut short\n"},
        Case{"duplicate_key_refused", "{\"a\":\"1\"}\n{\"a\":\"1\",\"a\":\"2\"}\n",
             "1: a=1\nrefused 2: \"a\" is named twice\n"},
        Case{"keys_named_with_their_control_characters_as_pictures",
             "{\"\\u001b[2J\":1,\"\\u001b[2J\":2}\n", "refused 1: \"\u241B[2J\" is named twice\n"},
        Case{"unclosed_string", "{\"a\":\"1}\n", "refused 1: a string that does not close\n"},
        Case{"text_after_object", "{\"a\":\"1\"} x\n", "refused 1: text after the object\n"},
        Case{"not_an_object_line", "{\"a\":\"1\"}\n[1]\n",
             "1: a=1\nrefused 2: a JSON object was expected\n"},
        Case{"numbers_and_flags", "{\"a\":1.5,\"b\":-2E+3,\"c\":true}\n",
             "1: a=1.5|b=-2E+3|c=true\n"},
        Case{"number_cut_short", "{\"a\":1.}\n", "refused 1: no digits after the point\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Any field, every byte value, written by the row writer as an export writes it, reads back
// as the text that gives the same bytes: in CSV and in JSON lines.
TEST(RowReader, WhatTheWriterWritesReadsBack) {
    std::mt19937 random(20261225);
    std::vector<std::string> fields;
    for (int i = 0; i < 300; ++i) {
        std::string field(random() % 12, ' ');
        for (char& c : field) c = static_cast<char>(random() % 256);
        fields.push_back(field);
    }
    fields.emplace_back("\"SMITH\"JR");
    fields.emplace_back(",\r\n\"");
    for (const RowFormat format : {RowFormat::csv, RowFormat::json}) {
        std::ostringstream out;
        RowWriter writer(out, format, {{"n", ColumnKind::number}, {"f", ColumnKind::text}}, {},
                         "\r\n");
        writer.header();
        std::vector<RowCell> cells(2);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            cells[0].text = std::to_string(i);
            cells[1].text = lossless_field(fields[i]);
            writer.row(cells);
        }
        std::size_t rows = 0;
        const Outcome read =
            read_rows(out.str(), [&](std::size_t, const auto&, const RowCells& got) -> Outcome {
                const std::size_t i = std::stoul(*got[0]);
                std::string back(fields[i].size() + 1, '#');
                EXPECT_TRUE(field_from_export(*got[1], back));
                std::string want = fields[i];
                want.resize(back.size(), ' ');
                // An export leaves out trailing blanks; the field is blank-filled when read back.
                EXPECT_EQ(back, want) << "row " << i;
                ++rows;
                return {};
            });
        EXPECT_TRUE(read) << read.why();
        EXPECT_EQ(rows, fields.size());
    }
}

}  // namespace
}  // namespace acctstmt
