#pragma once
// Print calls on the two channels, the screen and the printer, with their columns. A print call
// is an optional printer announcement, items with their separators, and an optional line end.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/failure.hpp"
#include "platform/clock.hpp"
#include "platform/printer_port.hpp"

namespace acctstmt {

class Console;

enum class ItemSeparator { none, next_zone, line_end };

// The failure a printer condition other than ok stands for.
ErrorNumber printer_failure_number(PrinterCondition condition);

// The date as a statement prints it: mm-dd-yyyy.
std::string date_text(const CalendarDate& date);

class PrintEngine {
public:
    static constexpr int width = 80;
    static constexpr int zone_width = 14;

    // The printer channel writes through `printer` and owns its column; the screen channel
    // writes into `console` (none: a program without a screen, which only prints) and calls
    // `screen_line_done` at the end of each screen line, where the program presents the screen.
    PrintEngine(Console* console, PrinterPort& printer,
                std::function<void()> screen_line_done = {});

    // The current print call goes to the printer.
    void select_printer();
    // Fit test, the text, then the separator.
    void print_text(std::string_view text, ItemSeparator separator);
    // A mask-shaped number: no fit test, nothing added, then the separator.
    void print_masked(std::string_view text, ItemSeparator separator);
    // To 1-based printing position n (16-bit signed).
    void tab_to(int n);
    // Ends the print call, leaving the line open.
    void end_print_call();

    // A failure abandons the print call in progress: back to the screen channel. Both
    // columns stay as they are. Every step of the engine does this itself when it fails.
    void abandon_print_call();

    bool printer_selected() const { return printer_selected_; }
    int printer_column() const { return printer_column_; }
    // The screen channel's column, from the console cursor.
    int screen_column() const;

    // Closes the printer device (end of the program, hand-off).
    void close_printer();

    // Lets the printer take a run of characters in one write. Off by default: the console
    // program writes its printer one byte at a time.
    void set_block_writes(bool on) { block_writes_ = on; }

private:
    int column() const;
    void put_byte(std::uint8_t byte);
    void put_chars(std::string_view text);
    void put_spaces(int count);
    void line_end();
    void apply(ItemSeparator separator);
    void zone_separator();
    void tab_column(int target);

    void printer_write(std::uint8_t byte);
    void printer_put(std::uint8_t byte);
    // Writes the printable run at the start of `text` that fits on the line; how much it took.
    std::size_t printer_run(std::string_view text);
    void printer_line_end();

    Console* console_;
    PrinterPort& printer_;
    std::function<void()> screen_line_done_;
    bool printer_selected_ = false;
    bool block_writes_ = false;
    int printer_column_ = 0;
};

}  // namespace acctstmt
