#pragma once
// The operator's side of a statement run: the name and tag prompts and the print-another
// question.

namespace acctstmt {

struct Runtime;

// The two name steps. False when the operator typed "X" at either prompt (after the beep);
// true when both names are accepted, the screen then cleared.
bool ask_names(Runtime& rt);

// The tag step: a tag message of at most 65 characters, possibly empty.
void ask_tag(Runtime& rt);

// The print-another question: true when the key is exactly "Y". The screen is cleared
// whatever the answer.
bool ask_print_another(Runtime& rt);

}  // namespace acctstmt
