#include "control/hand_off.hpp"

#include <string>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "control/error_trap.hpp"
#include "control/session.hpp"

namespace acctstmt {

namespace {

// "\" accepted for "/", ".EXE" added to a last component without an extension; in upper case
// as the old system kept its names, or as given.
std::string program_file_name(std::string_view program_name, bool upper_case) {
    std::string name;
    name.reserve(program_name.size() + 4);
    for (char c : program_name) {
        if (c == '\0') raise_failure(ErrorNumber::bad_file_name, "hand_off.name");
        if (upper_case && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c == '\\') c = '/';
        name += c;
    }
    const std::string_view last = file_name_of(name);
    if (last.empty() || last == "." || last == "..")
        raise_failure(ErrorNumber::bad_file_name, "hand_off.name");
    if (last.find('.') == std::string_view::npos) name += ".EXE";
    return name;
}

// The name exactly as given when a file has it, else the upper-case name found without regard
// to letter case (as the data files are found).
std::string locate_program(FilePort& files, std::string_view program_name) {
    std::string as_given = program_file_name(program_name, false);
    if (files.exists(as_given)) return as_given;
    return files.resolve_name(program_file_name(program_name, true));
}

// While the program is still whole: the file must open as one that may be started, and it
// stays open for the start. Any failure here is an ordinary run-time failure that the trap can
// still catch; a program that is not there is "File not found".
void check_program_file(Session& session, const std::string& path) {
    switch (session.platform.process.open_program(path)) {
    case ProgramCondition::ok: return;
    case ProgramCondition::refused:
        raise_failure(ErrorNumber::path_file_access_error, "hand_off.check");
    case ProgramCondition::no_handle: raise_failure(ErrorNumber::too_many_files, "hand_off.open");
    case ProgramCondition::missing:
    case ProgramCondition::other: break;
    }
    raise_failure(ErrorNumber::file_not_found, "hand_off.open");
}

}  // namespace

void hand_off(Session& session, std::string_view program_name) {
    const std::string path = locate_program(session.platform.files, program_name);
    check_program_file(session, path);

    // From here on the program gives itself up; nothing raises any more.
    session.console.line_end();
    // The break setting and the keyboard and display modes all live in the terminal, which is
    // given back below, after the key wait that still needs it.
    // Asked to end (SIGTERM, SIGHUP) on the way, the key wait included: the program ends as a
    // shutdown ends it, and nothing is started on a terminal that may be gone.
    if (wind_down_and_check_end_request(session)) throw ProgramEnd{ConsoleStatus::ended};

    ProcessPort& process = session.platform.process;
    switch (process.exec()) {
    case ExecFailure::no_memory: throw ProgramEnd{ConsoleStatus::exec_out_of_memory};
    case ExecFailure::bad_format:
        process.write_stdout("\nrun-time error R6006\n- bad format on exec\n");
        break;
    case ExecFailure::bad_environment:
        process.write_stdout("\nrun-time error R6007\n- bad environment on exec\n");
        break;
    case ExecFailure::other:
        process.write_stdout("\nrun-time error R6005\n- not enough memory on exec\n");
        break;
    }
    throw ProgramEnd{ConsoleStatus::exec_failed};
}

}  // namespace acctstmt
