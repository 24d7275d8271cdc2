#include "rows/row_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

#include "console/cp437.hpp"
#include "rows/export_text.hpp"

namespace acctstmt {

namespace {

// How much of the text is asked for at a time.
constexpr std::size_t piece_size = std::size_t{1} << 20;

// The text from the row being read on: what is handed over is let go, the rest is read a
// piece at a time as the rows need it.
class Text {
public:
    explicit Text(const TextPieces& pieces) : pieces_(pieces) {}

    std::string_view view() const { return buffer_; }
    // Whether all of the text is in view().
    bool whole() const { return ended_; }

    // Lets go of the text before `from` and reads the next piece after the rest; false at
    // the end of the text.
    Result<bool> more(std::size_t from) {
        buffer_.erase(0, from);
        if (ended_) return false;
        const std::size_t had = buffer_.size();
        buffer_.resize(had + piece_size);
        const Result<std::size_t> got = pieces_(std::span<char>(buffer_).subspan(had));
        if (!got) {
            buffer_.resize(had);
            return got.failure();
        }
        buffer_.resize(had + got.value());
        ended_ = got.value() == 0;
        return !ended_;
    }

private:
    const TextPieces& pieces_;
    std::string buffer_;
    bool ended_ = false;
};

// The longest row that is read: past it, a quote that does not close is the likelier reading.
constexpr std::size_t longest_row = std::size_t{1} << 20;

Failed too_long(std::size_t line) {
    return at_line(line, "a row longer than 1 MB begins here (a quote that does not close?)");
}

// One CSV record (RFC 4180: quotes, doubled quotes, line ends inside quotes) read as the text
// comes: what is read stays read when the text in view ends before the record does, so a row
// across pieces is read once.
class CsvRecord {
public:
    // The strings of `fields` keep their room from one record to the next.
    CsvRecord(std::vector<std::string>& fields, std::size_t line)
        : fields_(fields), first_line_(line) {
        next_field();
    }

    // Reads on from `at`, `line` counted on: true once the record has ended (`at` past it),
    // false when the text in view ended first (`at` at what is still to be read).
    Result<bool> read(std::string_view text, bool whole, std::size_t& at, std::size_t& line) {
        for (; at < text.size(); ++at) {
            const char c = text[at];
            // A quote or a carriage return at the end of the view means what the next byte says.
            if (!whole && at + 1 == text.size() && (c == '"' || c == '\r')) return false;
            if (++bytes_ > longest_row) return too_long(first_line_);
            if (quoted_) {
                if (c == '"') {
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        fields_[count_ - 1] += '"';
                        ++at;
                    } else {
                        quoted_ = false;
                        after_quote_ = true;
                    }
                } else {
                    if (c == '\n') ++line;
                    fields_[count_ - 1] += c;
                }
                continue;
            }
            if (c == ',') {
                ++count_;
                next_field();
                after_quote_ = false;
            } else if (c == '\n' || (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n')) {
                at += c == '\r' ? 2 : 1;
                ++line;
                fields_.resize(count_);
                return true;
            } else if (after_quote_) {
                return at_line(line, "text after a closing quote");
            } else if (c == '"' && fields_[count_ - 1].empty()) {
                quoted_ = true;
            } else {
                fields_[count_ - 1] += c;
            }
        }
        if (!whole) return false;
        if (quoted_) return at_line(first_line_, "a quote that does not close");
        ++line;
        fields_.resize(count_);
        return true;
    }

private:
    void next_field() {
        if (fields_.size() < count_) fields_.emplace_back();
        fields_[count_ - 1].clear();
    }

    std::vector<std::string>& fields_;
    std::size_t first_line_;
    std::size_t count_ = 1;
    std::size_t bytes_ = 0;
    bool quoted_ = false;
    bool after_quote_ = false;  // a quoted field has closed: only a comma or a line end may follow
};

// The next CSV record of the text, read on as far as it needs; false at the end of the text.
Result<bool> next_csv_record(Text& text, std::size_t& at, std::size_t& line,
                             std::vector<std::string>& fields) {
    if (at == text.view().size()) {
        const Result<bool> more = text.more(at);
        if (!more) return more.failure();
        at = 0;
        if (!more.value()) return false;
    }
    CsvRecord record(fields, line);
    for (;;) {
        const Result<bool> ended = record.read(text.view(), text.whole(), at, line);
        if (!ended) return ended.failure();
        if (ended.value()) return true;
        // What was read is let go of; a byte that waits on the next stays.
        const Result<bool> more = text.more(at);
        if (!more) return more.failure();
        at = 0;
    }
}

Outcome read_csv(Text& text, std::size_t at, const RowHandler& on_row,
                 const ColumnsHandler& on_columns) {
    std::size_t line = 1;
    std::vector<std::string> columns;
    const Result<bool> header = next_csv_record(text, at, line, columns);
    if (!header) return header.failure();
    if (!header.value()) return {};
    if (on_columns)
        if (Outcome named = on_columns(1, columns, 0); !named) return named;
    RowCells cells(columns.size());
    std::vector<std::string> got;
    for (;;) {
        const std::size_t starts = line;
        const Result<bool> fields = next_csv_record(text, at, line, got);
        if (!fields) return fields.failure();
        if (!fields.value()) return {};
        if (got.size() == 1 && got[0].empty()) continue;  // a blank line
        if (got.size() != columns.size())
            return at_line(starts, std::to_string(got.size()) + " fields, the header has " +
                                       std::to_string(columns.size()));
        for (std::size_t k = 0; k < columns.size(); ++k) {
            if (!cells[k]) cells[k].emplace();
            cells[k]->swap(got[k]);
        }
        if (Outcome taken = on_row(starts, columns, cells); !taken) return taken;
    }
}

// A small JSON reader for one object a line: strings, numbers, true, false and null as values.
class JsonLine {
public:
    JsonLine(std::string_view text, std::size_t line) : text_(text), line_(line) {}

    // The object's values into `cells`, by the columns' order; a key not seen before is a
    // new column.
    Outcome object(std::vector<std::string>& columns, RowCells& cells) {
        blanks();
        if (!take('{')) return at_line(line_, "a JSON object was expected");
        blanks();
        if (take('}')) return end();
        for (;;) {
            std::string key;
            if (Outcome k = string(key); !k) return k;
            blanks();
            if (!take(':'))
                return at_line(line_, "':' was expected after \"" + visible_utf8(key) + "\"");
            blanks();
            std::string value;
            if (Outcome v = scalar(value); !v) return v;
            std::size_t k = 0;
            while (k < columns.size() && columns[k] != key) ++k;
            if (k == columns.size()) {
                columns.push_back(key);
                cells.resize(columns.size());
            }
            // Which of two values was meant cannot be known: neither is taken.
            if (seen_.size() < columns.size()) seen_.resize(columns.size());
            if (seen_[k]) return at_line(line_, "\"" + visible_utf8(key) + "\" is named twice");
            seen_[k] = true;
            cells[k] = std::move(value);
            blanks();
            if (take('}')) return end();
            if (!take(',')) return at_line(line_, "',' or '}' was expected");
            blanks();
        }
    }

private:
    Outcome end() {
        blanks();
        if (at_ != text_.size()) return at_line(line_, "text after the object");
        return {};
    }
    void blanks() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r'))
            ++at_;
    }
    bool take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    Outcome scalar(std::string& value) {
        if (at_ < text_.size() && text_[at_] == '"') return string(value);
        if (text_.substr(at_, 4) == "null") {
            at_ += 4;
            return {};
        }
        for (const std::string_view word : {"true", "false"}) {
            if (text_.substr(at_, word.size()) != word) continue;
            at_ += word.size();
            value = word;
            return {};
        }
        // A number as JSON writes it, kept as its text: a listing's amounts have fractions.
        const std::size_t from = at_;
        const auto digits = [this] {
            const std::size_t start = at_;
            while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
            return at_ > start;
        };
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        if (!digits())
            return at_line(line_, "a string, a number, true, false or null was expected");
        if (take('.') && !digits()) return at_line(line_, "no digits after the point");
        if (take('e') || take('E')) {
            if (!take('+')) take('-');
            if (!digits()) return at_line(line_, "no digits in the exponent");
        }
        value = std::string(text_.substr(from, at_ - from));
        return {};
    }
    Outcome string(std::string& out) {
        if (!take('"')) return at_line(line_, "a string was expected");
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return {};
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) break;
            const char e = text_[at_++];
            switch (e) {
            case '"':
            case '\\':
            case '/': out += e; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                char32_t unit = 0;
                if (Outcome u = code_unit(unit); !u) return u;
                // A character past U+FFFF is written as two escapes, a surrogate pair.
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    char32_t low = 0;
                    if (text_.substr(at_, 2) != "\\u") return lone_surrogate();
                    at_ += 2;
                    if (Outcome u = code_unit(low); !u) return u;
                    if (low < 0xDC00 || low > 0xDFFF) return lone_surrogate();
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    return lone_surrogate();
                }
                append_utf8(out, unit);
                break;
            }
            default: return at_line(line_, std::string("an unknown escape \\") + e);
            }
        }
        return at_line(line_, "a string that does not close");
    }

    // The four hexadecimal digits of a \\u escape.
    Outcome code_unit(char32_t& unit) {
        if (at_ + 4 > text_.size()) return at_line(line_, "a \\u escape cut short");
        const std::string_view hex = text_.substr(at_, 4);
        std::uint32_t value = 0;
        const auto [stop, ec] = std::from_chars(hex.data(), hex.data() + 4, value, 16);
        if (ec != std::errc() || stop != hex.data() + 4 || hex.find_first_of("+-") != hex.npos)
            return at_line(line_, "a \\u escape that is not hexadecimal");
        at_ += 4;
        unit = value;
        return {};
    }
    Failed lone_surrogate() const {
        return at_line(line_, "a \\u escape of half a surrogate pair");
    }

    std::string_view text_;
    std::size_t line_;
    std::size_t at_ = 0;
    std::vector<bool> seen_;  // the columns this object has named
};

Outcome read_json_lines(Text& text, std::size_t at, const RowHandler& on_row,
                        const ColumnsHandler& on_columns) {
    std::vector<std::string> columns;
    RowCells cells;
    std::size_t line = 0;
    std::size_t scanned = at;  // where the search for the line's end goes on
    for (;;) {
        std::size_t end = text.view().find('\n', scanned);
        if (end == std::string_view::npos && !text.whole()) {
            if (text.view().size() - at > longest_row) return too_long(line + 1);
            scanned = text.view().size() - at;
            const Result<bool> more = text.more(at);
            if (!more) return more.failure();
            at = 0;
            continue;
        }
        if (at >= text.view().size()) return {};
        if (end == std::string_view::npos) end = text.view().size();
        const std::string_view one = text.view().substr(at, end - at);
        if (one.size() > longest_row) return too_long(line + 1);
        at = end + 1;
        scanned = at;
        ++line;
        if (one.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        cells.assign(columns.size(), std::nullopt);
        const std::size_t named = columns.size();
        if (Outcome parsed = JsonLine(one, line).object(columns, cells); !parsed) return parsed;
        if (on_columns && columns.size() > named)
            if (Outcome taken = on_columns(line, columns, named); !taken) return taken;
        if (Outcome taken = on_row(line, columns, cells); !taken) return taken;
    }
}

// The wide encoding a text begins in, by its byte order mark or by the zero bytes of its first
// character (spreadsheets save "Unicode text" so); none for a text that may be UTF-8.
const char* wide_encoding(std::string_view start) {
    static constexpr std::pair<std::string_view, const char*> marks[] = {
        {std::string_view("\xFF\xFE\0\0", 4), "UTF-32"},
        {std::string_view("\0\0\xFE\xFF", 4), "UTF-32"},
        {"\xFF\xFE", "UTF-16"},
        {"\xFE\xFF", "UTF-16"},
    };
    for (const auto& [mark, encoding] : marks)
        if (start.substr(0, mark.size()) == mark) return encoding;
    if (start.size() >= 2 && (start[0] == '\0') != (start[1] == '\0')) return "UTF-16";
    return nullptr;
}

}  // namespace

Outcome read_rows(const TextPieces& pieces, const RowHandler& on_row) {
    return read_rows(pieces, on_row, {});
}

Outcome read_rows(const TextPieces& pieces, const RowHandler& on_row,
                  const ColumnsHandler& on_columns) {
    Text text(pieces);
    // Enough of the text to see what it is: its first character past the blanks, and the four
    // bytes that show a wide encoding.
    std::size_t first = std::string_view::npos;
    while (
        ((first = text.view().find_first_not_of(" \t\r\n\xEF\xBB\xBF")) == std::string_view::npos ||
         text.view().size() < 4) &&
        !text.whole())
        if (const Result<bool> more = text.more(0); !more) return more.failure();
    if (const char* encoding = wide_encoding(text.view()))
        return at_line(1, std::string("the text is ") + encoding + ", not UTF-8: save it as UTF-8");
    // A spreadsheet may begin its UTF-8 with a byte order mark.
    const std::size_t at = text.view().substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    first = text.view().find_first_not_of(" \t\r\n", at);
    if (first != std::string_view::npos && text.view()[first] == '{')
        return read_json_lines(text, at, on_row, on_columns);
    if (first != std::string_view::npos && text.view()[first] == '[')
        return at_line(1,
                       "a JSON array; give one object a line (JSON lines), as export and "
                       "list write them");
    return read_csv(text, at, on_row, on_columns);
}

Outcome read_rows(std::string_view text, const RowHandler& on_row) {
    return read_rows(pieces_of(text), on_row);
}

TextPieces pieces_of(std::string_view text) {
    return [text, given = std::size_t{0}](std::span<char> into) mutable -> Result<std::size_t> {
        const std::size_t n = std::min(into.size(), text.size() - given);
        std::copy_n(text.data() + given, n, into.data());
        given += n;
        return n;
    };
}

}  // namespace acctstmt
