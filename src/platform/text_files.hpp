#pragma once
// Small text files the programs read whole (settings, templates, address lists), and the
// sent log, read once and then appended to.

#include <string>

#include "base/result.hpp"
#include "platform/mail_port.hpp"

namespace acctstmt {

// How far a file must be trusted before it is read.
enum class Trust {
    data,      // anything the user can read: an address list, a log
    settings,  // it says what the program does (a mail's text): the user's or root's, and
               // neither it nor its directory open for others to change
    secret,    // settings that hold a password: moreover no one else may read it
};

class TextFiles {
public:
    virtual ~TextFiles() = default;
    // The whole of the file at `path`, refused when it is not as trusted as `trust` asks.
    // Failures say why, not the path.
    virtual Result<std::string> read(const std::string& path, Trust trust = Trust::data) = 0;
    // Whether anything is at `path`, or may be (a directory on the way that cannot be read).
    virtual bool may_exist(const std::string& path) = 0;
};

// The log of what was mailed: made when missing, locked for one run at a time.
class LogPort : public AppendFile {
public:
    // Opens the log at `path`: its text so far.
    virtual Result<std::string> open(const std::string& path) = 0;
};

}  // namespace acctstmt
