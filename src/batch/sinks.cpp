/*
 * Adapts the printer port and the whole-file writer to one sink interface, turning printer
 * conditions into failure texts and reporting how many bytes each write took.
 */
#include "batch/sinks.hpp"

#include <cstdint>
#include <span>

#include "base/failure.hpp"
#include "output/print_engine.hpp"

namespace acctstmt::batch {

namespace {

// What the printer said, in the failure table's words.
Outcome outcome_of(PrinterCondition c) {
    if (c == PrinterCondition::ok) return {};
    return failed(std::string(failure_message(printer_failure_number(c))));
}

}  // namespace

Outcome PrinterSink::open() { return outcome_of(printer_.open()); }

Outcome PrinterSink::write(std::string_view bytes, std::size_t& written) {
    // Gives the count a defined value before the port is asked; the port may change it even when
    // the write fails.
    written = 0;
    const std::span<const std::uint8_t> block(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              bytes.size());
    return outcome_of(printer_.write_block(block, written));
}

Outcome PrinterSink::finish() {
    // Closing yields no condition here, so printer errors surface only from open and write.
    printer_.close();
    return {};
}

void PrinterSink::abandon() noexcept { printer_.close(); }

Outcome FileSink::write(std::string_view bytes, std::size_t& written) {
    Outcome done = file_.write(bytes);
    // All or nothing: a failed write counts as 0 bytes.
    written = done ? bytes.size() : 0;
    return done;
}

Result<std::optional<FileMark>> FileSink::mark() {
    Result<FileMark> marked = file_.mark();
    if (!marked) return marked.failure();
    return std::optional<FileMark>(std::move(marked.value()));
}

}  // namespace acctstmt::batch
