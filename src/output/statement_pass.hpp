#pragma once
// The statement pass: one walk over the transaction file that prints the statement of account
// and lists the customer's open transactions on the screen.

namespace acctstmt {

struct Runtime;

// Prints the heading, the address block (when the customer was found), one line per listed
// transaction on both channels, the totals block after the last whole record, the page break
// after the 35th listed line, and the closing form feed line. A run-time failure ends the pass
// at once; what was printed stays printed.
void run_statement_pass(Runtime& rt);

}  // namespace acctstmt
