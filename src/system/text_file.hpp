#pragma once
// Small text files the programs read whole: settings, templates, address lists.

#include <string>

#include "base/result.hpp"

namespace acctstmt {

// The whole of the file at `path`. `private_only`: refused when anyone but its owner may read
// or change it (it holds a password). Failures say why, not the path.
Result<std::string> read_text_file(const std::string& path, bool private_only = false);

// The rest of the open file `fd`, from its offset on.
Result<std::string> read_rest(int fd);

}  // namespace acctstmt
