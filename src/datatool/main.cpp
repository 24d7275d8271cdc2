// acctstmt-data: check, list and export the data files, read with the statement program's rules.

#include <fcntl.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "base/failure.hpp"
#include "datatool/change.hpp"
#include "datatool/commands.hpp"
#include "datatool/options.hpp"
#include "system/linux_data_writer.hpp"
#include "system/linux_files.hpp"
#include "system/linux_scratch_file.hpp"
#include "system/standard_streams.hpp"
#include "system/system_reason.hpp"
#include "system/text_file.hpp"

namespace {

// The file an import reads, opened; -1 with the message written when it cannot be.
int open_import_file(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) std::cerr << "acctstmt-data: " << path << ": " << acctstmt::system_reason() << '\n';
    return fd;
}

// The command the command line names, run on the files: how it ended.
acctstmt::ToolStatus run_command(const acctstmt::datatool::DataOptions& o) {
    using namespace acctstmt;
    using namespace acctstmt::datatool;
    LinuxFiles files(o.dir);
    LinuxDataFileWriter writer(files);
    const DataFiles data{files, writer, [] { return LinuxScratchFile::make(); }};
    const ChangeOptions change{o.write, o.backup, o.remove, o.as_written};
    ToolStatus status = ToolStatus::ok;
    switch (o.command) {
    case Command::check: status = run_check(files, std::cout, std::cerr); break;
    case Command::list_customers:
    case Command::list_transactions: {
        const Format format =
            o.format.value_or(::isatty(STDOUT_FILENO) == 1 ? Format::table : Format::csv);
        status = run_list(files, o.command, format, std::cout, std::cerr);
        break;
    }
    case Command::find:
        status = run_find(files, o.last_name, o.first_name, std::cout, std::cerr);
        break;
    case Command::export_customers:
    case Command::export_transactions:
        status = run_export(files, o.command, o.format.value_or(Format::csv), std::cout, std::cerr);
        break;
    case Command::import_customers:
    case Command::import_transactions: {
        const int fd = open_import_file(o.import_file);
        if (fd < 0) {
            status = ToolStatus::unusable;
            break;
        }
        const TextPieces input = [fd](std::span<char> into) { return read_some(fd, into); };
        status = run_import(data, o.command, o.import_file, input, change, std::cout, std::cerr);
        ::close(fd);
        break;
    }
    case Command::set:
        status = run_set(data, o.set_file, o.set_record, o.set_field, o.set_value, change,
                         std::cout, std::cerr);
        break;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace acctstmt;
    using namespace acctstmt::datatool;
    const ClosedStreams closed = fill_closed_standard_streams();
    // Writes check their results: a file-size limit is a write error said as one (the old file
    // kept), not the end of the process halfway.
    std::signal(SIGXFSZ, SIG_IGN);
    std::ios::sync_with_stdio(false);
    const ParsedCommandLine parsed = parse_command_line({argv + 1, argv + argc});
    if (const auto status = answer_command_line(
            parsed,
            {"acctstmt-data", ACCTSTMT_VERSION, help_text(), exit_code(ToolStatus::unusable)},
            std::cout, std::cerr))
        return *status;
    const DataOptions& o = std::get<DataOptions>(parsed);
    // Every command's work is what it writes there (a change shows itself before it is made).
    if (refuse_closed_output(closed, "acctstmt-data", "what it writes"))
        return exit_code(ToolStatus::unusable);
    ToolStatus status = ToolStatus::ok;
    try {
        status = run_command(o);
    } catch (const std::exception& e) {
        // What the commands did not catch: one line (a change not yet in place is not).
        std::cout.flush();
        std::cerr << "acctstmt-data: stopped: " << stopped_by(e) << '\n';
        return exit_code(ToolStatus::output_failed);
    }
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "acctstmt-data: standard output: write error\n";
        return exit_code(ToolStatus::unusable);
    }
    return exit_code(status);
}
