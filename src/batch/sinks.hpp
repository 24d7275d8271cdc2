#pragma once
// The two places statements go: the printer device, written in blocks, and a file that takes
// its name only once the run has finished.

#include <string>

#include "batch/run.hpp"
#include "platform/printer_port.hpp"
#include "platform/whole_file.hpp"

namespace acctstmt::batch {

class PrinterSink : public StatementSink {
public:
    explicit PrinterSink(PrinterPort& printer) : printer_(printer) {}
    Outcome open() override;
    Outcome write(std::string_view bytes, std::size_t& written) override;
    Outcome finish() override;
    void abandon() noexcept override;
    std::string what() const override { return "printer"; }
    bool keeps_partial() const override { return true; }
    std::uint64_t bytes_maybe_held() const override { return printer_.bytes_maybe_held(); }

private:
    PrinterPort& printer_;
};

class FileSink : public StatementSink {
public:
    // `file` is open, to become `path`.
    FileSink(WholeFile& file, std::string path) : file_(file), path_(std::move(path)) {}
    Outcome open() override { return {}; }
    Outcome write(std::string_view bytes, std::size_t& written) override;
    Outcome finish() override { return file_.commit(); }
    void abandon() noexcept override { file_.abandon(); }
    std::string what() const override { return path_; }
    bool keeps_partial() const override { return false; }
    Outcome keep_earlier() override { return file_.keep_what_is_there(); }
    Result<std::optional<FileMark>> mark() override;
    std::optional<FileMark> in_place() const override { return file_.in_place(); }

private:
    WholeFile& file_;
    std::string path_;
};

}  // namespace acctstmt::batch
