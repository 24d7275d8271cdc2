#include "batch/sinks.hpp"

#include <cstdint>
#include <span>

#include "base/failure.hpp"
#include "output/print_engine.hpp"

namespace acctstmt::batch {

std::string PrinterSink::open() {
    const PrinterCondition opened = printer_.open();
    if (opened != PrinterCondition::ok)
        return std::string(failure_message(printer_failure_number(opened)));
    return {};
}

std::string PrinterSink::write(std::string_view bytes, std::size_t& written) {
    written = 0;
    if (!printer_.is_open()) {
        if (std::string error = open(); !error.empty()) return error;
    }
    const std::span<const std::uint8_t> block(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                              bytes.size());
    const PrinterCondition c = printer_.write_block(block, written);
    if (c != PrinterCondition::ok) return std::string(failure_message(printer_failure_number(c)));
    return {};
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
