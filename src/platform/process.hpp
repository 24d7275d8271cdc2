#pragma once
// The process itself: standard output, redirection, pauses and starting another program.

#include <string>
#include <string_view>

namespace acctstmt {

enum class ExecFailure {
    bad_format,       // not a loadable program
    bad_environment,  // environment or arguments too large
    no_memory,        // not enough memory
    other,
};

// What opening the program to start found.
enum class ProgramCondition {
    ok,
    missing,    // no file of that name, or no directory on the way
    refused,    // there, but not one to start: a directory, a link, not to be read or
                // executed, or one that someone else could have put there or changed
    no_handle,  // no free file handle
    other,      // refused in any other way
};

class ProcessPort {
public:
    virtual ~ProcessPort() = default;

    virtual void write_stdout(std::string_view bytes) = 0;
    // For the operator when no screen shows: keys from a pipe or a file.
    virtual void write_stderr(std::string_view bytes) = 0;
    virtual bool stdin_redirected() = 0;
    virtual bool stdout_redirected() = 0;
    virtual void pause_ms(int milliseconds) = 0;

    // Opens the program at `path` once, never through a link, and checks on that open file
    // that it could be started; it stays open for exec(), so that what was checked is what
    // starts, whatever happens to the name meanwhile.
    virtual ProgramCondition open_program(const std::string& path) = 0;

    // Replaces this process by the program open_program() opened, with this program's own
    // argument tail and a copy of its environment. Returns only when that fails.
    virtual ExecFailure exec() = 0;
};

}  // namespace acctstmt
