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

class ProcessPort {
public:
    virtual ~ProcessPort() = default;

    virtual void write_stdout(std::string_view bytes) = 0;
    // For the operator when no screen shows: keys from a pipe or a file.
    virtual void write_stderr(std::string_view bytes) = 0;
    virtual bool stdin_redirected() = 0;
    virtual bool stdout_redirected() = 0;
    virtual void pause_ms(int milliseconds) = 0;

    // Whether the file could be started (it exists and may be executed).
    virtual bool is_executable(const std::string& path) = 0;

    // Replaces this process by `path`, with this program's own argument tail and a copy of
    // its environment. Returns only when that fails.
    virtual ExecFailure exec(const std::string& path) = 0;
};

}  // namespace acctstmt
