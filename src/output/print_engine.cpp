#include "output/print_engine.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/failure.hpp"
#include "console/console.hpp"
#include "platform/printer_port.hpp"

namespace acctstmt {

namespace {

constexpr std::uint8_t carriage_return = 13;
constexpr std::uint8_t line_feed = 10;
constexpr std::uint8_t backspace = 8;

// Runs one engine step; any failure inside abandons the print call in progress before it
// travels on to the error trap.
template <typename Step>
void guarded(PrintEngine& engine, Step step) {
    try {
        step();
    } catch (...) {
        engine.abandon_print_call();
        throw;
    }
}

}  // namespace

ErrorNumber printer_failure_number(PrinterCondition condition) {
    switch (condition) {
    case PrinterCondition::timed_out: return ErrorNumber::device_timeout;
    case PrinterCondition::out_of_paper: return ErrorNumber::out_of_paper;
    case PrinterCondition::fault: return ErrorNumber::device_fault;
    case PrinterCondition::unavailable: return ErrorNumber::device_unavailable;
    case PrinterCondition::write_protected: return ErrorNumber::permission_denied;
    case PrinterCondition::ok:
    case PrinterCondition::io_error: break;
    }
    return ErrorNumber::device_io_error;
}

PrintEngine::PrintEngine(Console* console, PrinterPort& printer,
                         std::function<void()> screen_line_done)
    : console_(console), printer_(printer), screen_line_done_(std::move(screen_line_done)) {}

void PrintEngine::select_printer() { printer_selected_ = true; }

void PrintEngine::end_print_call() { printer_selected_ = false; }

void PrintEngine::abandon_print_call() { printer_selected_ = false; }

int PrintEngine::screen_column() const {
    return console_ != nullptr ? console_->channel_column() : 0;
}

int PrintEngine::column() const { return printer_selected_ ? printer_column_ : screen_column(); }

void PrintEngine::close_printer() { printer_.close(); }

void PrintEngine::print_text(std::string_view text, ItemSeparator separator) {
    guarded(*this, [&] {
        const int p = column();
        const auto length = static_cast<long long>(text.size());
        if (p != 0 && length > width - p) line_end();
        put_chars(text);
        apply(separator);
    });
}

void PrintEngine::print_masked(std::string_view text, ItemSeparator separator) {
    guarded(*this, [&] {
        put_chars(text);
        apply(separator);
    });
}

void PrintEngine::tab_to(int n) {
    guarded(*this, [&] {
        int target = n <= 0 ? 0 : (n - 1) % width;
        tab_column(target);
    });
}

std::string date_text(const CalendarDate& d) {
    char text[16];
    // The year is kept to four digits so the text is always ten characters.
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", d.month % 100, d.day % 100,
                  ((d.year % 10000) + 10000) % 10000);
    return std::string(text, 10);
}

void PrintEngine::apply(ItemSeparator separator) {
    switch (separator) {
    case ItemSeparator::none: break;
    case ItemSeparator::next_zone: zone_separator(); break;
    case ItemSeparator::line_end:
        line_end();
        printer_selected_ = false;
        break;
    }
}

void PrintEngine::zone_separator() {
    const int p = column();
    const int spaces = zone_width - (p % zone_width);
    // The next zone must still hold a whole zone's width on this line.
    if (spaces + zone_width > width - p)
        line_end();
    else
        put_spaces(spaces);
}

void PrintEngine::tab_column(int target) {
    const int p = column();
    if (target < p) {
        line_end();
        put_spaces(target);
    } else {
        put_spaces(target - p);
    }
}

void PrintEngine::put_chars(std::string_view text) {
    if (printer_selected_ && block_writes_) {
        while (!text.empty()) text.remove_prefix(printer_run(text));
        return;
    }
    for (char ch : text) put_byte(static_cast<std::uint8_t>(ch));
}

void PrintEngine::put_spaces(int count) {
    if (printer_selected_ && block_writes_) {
        static constexpr std::string_view blanks = "                                        ";
        for (; count > 0; count -= static_cast<int>(blanks.size()))
            put_chars(
                blanks.substr(0, static_cast<std::size_t>(std::min<int>(count, blanks.size()))));
        return;
    }
    for (int i = 0; i < count; ++i) put_byte(' ');
}

void PrintEngine::put_byte(std::uint8_t byte) {
    if (printer_selected_)
        printer_put(byte);
    else if (console_ != nullptr)
        console_->put_char(byte);
}

void PrintEngine::line_end() {
    if (printer_selected_) {
        printer_line_end();
    } else if (console_ != nullptr) {
        console_->line_end();
        if (screen_line_done_) screen_line_done_();
    }
}

void PrintEngine::printer_write(std::uint8_t byte) {
    // The device is opened by the first byte; after a failed open the next byte tries again.
    if (!printer_.is_open()) {
        const PrinterCondition opened = printer_.open();
        if (opened != PrinterCondition::ok)
            raise_failure(printer_failure_number(opened), "print_engine.open_printer");
    }
    const PrinterCondition written = printer_.write_byte(byte);
    if (written != PrinterCondition::ok)
        raise_failure(printer_failure_number(written), "print_engine.write_byte");
}

// The column changes only once every byte of a character (or line end) has been accepted, so a
// failure leaves it as it was before that character.
void PrintEngine::printer_put(std::uint8_t byte) {
    if (byte >= 32) {
        // Column 80 is only ever seen here when the automatic line end after a full line
        // failed: that line end is owed before anything else goes on the line.
        if (printer_column_ >= width) printer_line_end();
        printer_write(byte);
        ++printer_column_;
        if (printer_column_ == width) printer_line_end();
        return;
    }
    switch (byte) {
    case carriage_return: printer_line_end(); break;
    case backspace:
        printer_write(byte);
        if (printer_column_ > 0) --printer_column_;
        break;
    default: printer_write(byte); break;
    }
}

std::size_t PrintEngine::printer_run(std::string_view text) {
    std::size_t run = 0;
    if (printer_column_ < width) {
        const auto room = static_cast<std::size_t>(width - printer_column_);
        while (run < text.size() && run < room && static_cast<std::uint8_t>(text[run]) >= 32) ++run;
    }
    if (run == 0) {
        // A control byte, or a line owed its end first: the byte on its own.
        printer_put(static_cast<std::uint8_t>(text[0]));
        return 1;
    }
    if (!printer_.is_open()) {
        const PrinterCondition opened = printer_.open();
        if (opened != PrinterCondition::ok)
            raise_failure(printer_failure_number(opened), "print_engine.open_printer");
    }
    std::size_t written = 0;
    const PrinterCondition c = printer_.write_block(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), run),
        written);
    printer_column_ += static_cast<int>(written);
    if (c != PrinterCondition::ok)
        raise_failure(printer_failure_number(c), "print_engine.write_byte");
    if (printer_column_ == width) printer_line_end();
    return run;
}

void PrintEngine::printer_line_end() {
    if (block_writes_) {
        // Both bytes in one write: a program that prints in blocks makes millions of lines.
        if (!printer_.is_open()) {
            const PrinterCondition opened = printer_.open();
            if (opened != PrinterCondition::ok)
                raise_failure(printer_failure_number(opened), "print_engine.open_printer");
        }
        static constexpr std::uint8_t crlf[] = {carriage_return, line_feed};
        std::size_t written = 0;
        const PrinterCondition c = printer_.write_block(crlf, written);
        if (c != PrinterCondition::ok)
            raise_failure(printer_failure_number(c), "print_engine.write_byte");
        printer_column_ = 0;
        return;
    }
    printer_write(carriage_return);
    printer_write(line_feed);
    printer_column_ = 0;
}

}  // namespace acctstmt
