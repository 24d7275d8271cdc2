#pragma once
// Small text files the programs read whole (settings, templates, address lists), and the
// sent log, read once and then appended to.

#include <string>

#include "base/result.hpp"
#include "platform/mail_port.hpp"

namespace acctstmt {

class TextFiles {
public:
    virtual ~TextFiles() = default;
    // The whole of the file at `path`. `private_only`: refused when anyone but its owner may
    // read or change it (it holds a password). Failures say why, not the path.
    virtual Result<std::string> read(const std::string& path, bool private_only = false) = 0;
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
