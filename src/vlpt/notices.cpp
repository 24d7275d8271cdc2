/*
 * Writes messages to one stdio stream, as a log or as a terminal according to a flag the
 * constructor fixes. The methods that write share one mutex, so threads can report at the same
 * time without mixing lines. Text is flushed through stdio before the lock is released, while
 * bells and status line updates go by a direct write, which keeps the two in order.
 */
#include "vlpt/notices.hpp"

#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "rows/export_text.hpp"
#include "system/terminfo.hpp"

namespace vlpt {

namespace {

// All of it in one write, so that it never lands inside a sequence of the command's.
void write_whole(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal that interrupts the write before any byte went is retried; another error, or a
        // write of nothing, drops the rest instead of looping forever.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

Notices::Notices(std::FILE* stream) : stream_(stream) {
    const int fd = ::fileno(stream);
    terminal_ = fd >= 0 && ::isatty(fd) == 1;
    if (!terminal_) return;
    const char* term = std::getenv("TERM");
    int error = 0;
    // Given a place for the error, setupterm returns instead of printing a message and ending the
    // process; the bell works without terminfo.
    if (term == nullptr || *term == '\0' || setupterm(term, fd, &error) != OK) return;
    if (tigetflag("hs") > 0) {
        status_open_ = acctstmt::terminfo_string("tsl");
        status_end_ = acctstmt::terminfo_string("fsl");
        // The status line's column: its start.
        if (status_open_.find('%') != std::string::npos) {
            // Column 0 is filled in, so a sequence holding %i%p1%d gets a 1 there. The result is
            // copied at once, as the library reuses its buffer.
            const char* at = tiparm(status_open_.c_str(), 0);
            status_open_ = at != nullptr ? at : "";
        }
        // An opening without its end would leave the cursor in the status line. The other methods
        // test just the opening, so clearing it turns the feature off.
        if (status_open_.empty() || status_end_.empty()) status_open_.clear();
    }
    del_curterm(cur_term);
}

void Notices::failed(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    ++failures_;
    if (!terminal_) {
        std::fprintf(stream_, "vlpt: %s\n", line.c_str());
        std::fflush(stream_);
        return;
    }
    kept_.push_back(line);
    std::string alert = "\a";
    if (!status_open_.empty())
        alert += status_open_ +
                 "vlpt: " + acctstmt::counted(static_cast<std::uint64_t>(failures_), "statement") +
                 " not printed" + status_end_;
    write_whole(::fileno(stream_), alert);
}

void Notices::say(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::fprintf(stream_, "vlpt: %s\n", line.c_str());
    std::fflush(stream_);
}

void Notices::note(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (terminal_) {
        kept_.push_back(line);
        return;
    }
    std::fprintf(stream_, "vlpt: %s\n", line.c_str());
    std::fflush(stream_);
}

void Notices::progress(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!terminal_ || (line.empty() && !progress_shown_)) return;
    // Erasing to the end of the line after the text leaves no tail when a shorter line follows a
    // longer one.
    std::fprintf(stream_, "\r%s%s\033[K", line.empty() ? "" : "vlpt: ", line.c_str());
    std::fflush(stream_);
    progress_shown_ = !line.empty();
}

void Notices::summary(const std::string& line) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (progress_shown_) std::fputs("\r\033[K", stream_);
    progress_shown_ = false;
    for (const std::string& kept : kept_) std::fprintf(stream_, "vlpt: %s\n", kept.c_str());
    kept_.clear();
    std::fprintf(stream_, "vlpt: %s\n", line.c_str());
    std::fflush(stream_);
    if (terminal_ && failures_ > 0) {
        std::string alert = "\a";
        if (!status_open_.empty()) alert += status_open_ + "vlpt: " + line + status_end_;
        write_whole(::fileno(stream_), alert);
    }
}

}  // namespace vlpt
