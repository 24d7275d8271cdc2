/*
 * Decides whether a field is blank or one whole number by walking it once from the left, without
 * computing a value. The scanner holds the text and a position that only moves forward, and its
 * tests skip blanks first, so "1 234 . 5" passes. Nothing may be left after the last part taken:
 * "3O.3O" stops after its 3 and fails.
 */
#include "datatool/amount_look.hpp"

namespace acctstmt::datatool {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

class Scanner {
public:
    explicit Scanner(std::string_view text) : t_(text) {}

    void blanks() {
        while (i_ < t_.size() && is_blank(t_[i_])) ++i_;
    }
    bool take(char c) {
        blanks();
        if (i_ < t_.size() && t_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool take_any(std::string_view set) {
        blanks();
        if (i_ < t_.size() && set.find(t_[i_]) != std::string_view::npos) {
            ++i_;
            return true;
        }
        return false;
    }
    // Digits of the kind, blanks between them allowed; how many.
    template <typename Pred>
    int digits(Pred is_kind) {
        int n = 0;
        for (;;) {
            blanks();
            if (i_ >= t_.size() || !is_kind(t_[i_])) return n;
            ++i_;
            ++n;
        }
    }
    bool at_end() {
        blanks();
        return i_ >= t_.size();
    }

private:
    std::string_view t_;
    std::size_t i_ = 0;
};

}  // namespace

bool reads_as_it_looks(std::string_view text) {
    // The reader stops at a zero byte; a short record's zero fill is no text.
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) {
        // NULs are accepted only as fill up to the end: "12" and then NULs is cut to "12", but a
        // digit after a NUL fails the field.
        if (text.find_first_not_of(std::string_view("\0", 1), nul) != std::string_view::npos)
            return false;
        text = text.substr(0, nul);
    }
    Scanner s(text);
    if (s.at_end()) return true;
    if (s.take('&')) {
        const bool hex = s.take_any("Hh");
        // The letter may be missing, and the digits are then held to 0 to 7 as after O: "&17"
        // passes, "&18" fails.
        if (!hex) (void)s.take_any("Oo");
        (void)s.take_any("+-");
        const int n =
            hex ? s.digits(is_hex) : s.digits([](char c) { return c >= '0' && c <= '7'; });
        return n > 0 && s.at_end();
    }
    (void)s.take_any("+-");
    int n = s.digits(is_digit);
    // Digits on both sides of the point count together, so "5." and ".5" pass and a lone point
    // fails.
    if (s.take('.')) n += s.digits(is_digit);
    if (n == 0) return false;
    if (s.take_any("EeDd")) {
        (void)s.take_any("+-");
        if (s.digits(is_digit) == 0) return false;
    }
    (void)s.take_any("%&!#");
    return s.at_end();
}

}  // namespace acctstmt::datatool
