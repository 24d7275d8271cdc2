#include "batch/sinks.hpp"

#include <cstdint>
#include <span>

#include "base/failure.hpp"
#include "output/print_engine.hpp"

namespace acctstmt::batch {

namespace {

// The failure table's words for what the printer said; empty when all is well.
std::string message_of(PrinterCondition c) {
    if (c == PrinterCondition::ok) return {};
    return std::string(failure_message(printer_failure_number(c)));
}

}  // namespace

std::string PrinterSink::open() { return message_of(printer_.open()); }

std::string PrinterSink::write(std::string_view bytes, std::size_t& written) {
    written = 0;
    const std::span<const std::uint8_t> block(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              bytes.size());
    return message_of(printer_.write_block(block, written));
}

std::string PrinterSink::finish() {
    printer_.close();
    return {};
}

void PrinterSink::abandon() noexcept { printer_.close(); }

std::string FileSink::create(const std::string& path) {
    path_ = path;
    return file_.open(path);
}

std::string FileSink::write(std::string_view bytes, std::size_t& written) {
    std::string error = file_.write(bytes);
    written = error.empty() ? bytes.size() : 0;
    return error;
}

}  // namespace acctstmt::batch
