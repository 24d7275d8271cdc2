/*
 * Puts /dev/null on whichever of descriptors 0 to 2 the process was started without, and remembers
 * which, so that a program can later refuse to run when its output would be lost.
 */
#include "system/standard_streams.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace acctstmt {

std::string environment_variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

ClosedStreams fill_closed_standard_streams() {
    ClosedStreams closed;
    bool* const each[] = {&closed.input, &closed.output, &closed.error};
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        *each[fd] = true;
        // open() returns the lowest free descriptor, so going upward from 0 it normally lands on
        // fd itself, and closing it then would undo the repair.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    return closed;
}

bool refuse_closed_output(const ClosedStreams& closed, const char* program, const char* what) {
    if (!closed.output) return false;
    const std::string line =
        std::string(program) + ": standard output is closed: " + what + " would be lost\n";
    (void)!::write(STDERR_FILENO, line.data(), line.size());
    return true;
}

}  // namespace acctstmt
