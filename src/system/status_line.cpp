/*
 * Draws a progress line on standard error and wipes it before other output goes out. StatusLine
 * remembers whether its line is drawn; each ClearingStream holds a reference to it and clears it
 * before writing, so the StatusLine must outlive them. The next show() that is due draws it again.
 */
#include "system/status_line.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "rows/export_text.hpp"

namespace acctstmt {

StatusLine::StatusLine() : on_(::isatty(STDERR_FILENO) == 1) {}

bool StatusLine::due(bool now) const {
    return on_ && (now || clock::now() - shown_ >= std::chrono::milliseconds(250));
}

void StatusLine::show(std::string text, bool now) {
    if (!on_) return;
    const auto at = clock::now();
    if (!now && at - shown_ < std::chrono::milliseconds(250)) return;
    shown_ = at;
    winsize size{};
    // Counted in bytes: at 80 columns, 80 or more are cut to 79. With no width known, the text
    // goes out whole.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 &&
        text.size() >= size.ws_col)
        text.resize(size.ws_col - 1u);
    std::fprintf(stderr, "\r%s\033[K", text.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void StatusLine::clear() {
    // Off a terminal drawn_ stays false, so no escape bytes are written.
    if (!drawn_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

int ClearingStream::overflow(int c) {
    if (c == EOF) return 0;
    const char byte = static_cast<char>(c);
    return xsputn(&byte, 1) == 1 ? c : EOF;
}

std::streamsize ClearingStream::xsputn(const char* s, std::streamsize n) {
    line_.clear();
    if (pictures_) {
        const std::string shown = visible_utf8({s, static_cast<std::size_t>(n)});
        const std::size_t done = std::fwrite(shown.data(), 1, shown.size(), to_);
        if (done < shown.size() && errno == EPIPE) reader_gone_ = true;
        // The converted text may differ in length from `n`, so a partial write counts as none.
        return done == shown.size() ? n : 0;
    }
    const std::size_t done = std::fwrite(s, 1, static_cast<std::size_t>(n), to_);
    if (done < static_cast<std::size_t>(n) && errno == EPIPE) reader_gone_ = true;
    return static_cast<std::streamsize>(done);
}

int ClearingStream::sync() {
    if (std::fflush(to_) == 0) return 0;
    // A small listing waits in the stream's buffer: its reader's going shows only here.
    if (errno == EPIPE) reader_gone_ = true;
    return -1;
}

}  // namespace acctstmt
