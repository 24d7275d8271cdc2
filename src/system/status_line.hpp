#pragma once
// A line of progress on a terminal's standard error, redrawn in place a few times a second, and
// the streams that take it away before they write, so that nothing lands on it.

#include <chrono>
#include <cstdio>
#include <streambuf>
#include <string>

namespace acctstmt {

class StatusLine {
public:
    // Shown only when standard error is a terminal.
    StatusLine();

    // Draws `text`, at most four times a second unless `now`; cut to the terminal's width,
    // as a line that wraps could not be taken back with a carriage return.
    void show(std::string text, bool now);
    // Whether show() would draw now: the text need not be made otherwise.
    bool due(bool now) const;
    // Takes the line away, if it is drawn.
    void clear();

private:
    using clock = std::chrono::steady_clock;
    bool on_;             // standard error is a terminal
    bool drawn_ = false;  // the line is on the screen
    clock::time_point shown_{};
};

// Writes to a stdio stream, clearing the status line first.
class ClearingStream : public std::streambuf {
public:
    // `pictures`: messages, whose text from outside files shows its control characters as
    // their pictures instead of moving the terminal's cursor or setting its title.
    ClearingStream(StatusLine& line, std::FILE* to, bool pictures = false)
        : line_(line), to_(to), pictures_(pictures) {}

    // A write failed because the reader of a pipe had gone.
    bool reader_gone() const { return reader_gone_; }

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    StatusLine& line_;
    std::FILE* to_;
    bool pictures_;
    bool reader_gone_ = false;
};

}  // namespace acctstmt
