#pragma once
// The operator's side of a statement run: the name and tag prompts and the print-another
// question.

#include <optional>
#include <string>

#include "data/typed_names.hpp"

namespace acctstmt {

struct Session;

// The two name steps: both names, each of at least 2 characters, the screen then cleared; none
// when the operator typed "X" at either prompt (after the beep).
std::optional<TypedNames> ask_names(Session& session);

// The tag step: a tag message of at most 65 characters, possibly empty.
std::string ask_tag(Session& session);

// The print-another question: true when the key is exactly "Y". The screen is cleared
// whatever the answer.
bool ask_print_another(Session& session);

}  // namespace acctstmt
