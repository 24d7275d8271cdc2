#pragma once
// Every customer's statement in file order: a thread gathers each customer's record numbers
// from the merge, the cores make the statements (and draw their PDFs) a few customers at a
// time, the caller's thread sends them out in order. A slow printer line holds up only itself.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "batch/customer_index.hpp"
#include "batch/record_sort.hpp"
#include "batch/statement_maker.hpp"
#include "data/record_layout.hpp"
#include "data/record_stream.hpp"
#include "pdf/pdf_pages.hpp"

namespace acctstmt::batch {

using CustomerRecord = std::array<std::uint8_t, customer_layout.record_length>;

// A customer's statement made, waiting to go out.
struct MadeStatement {
    std::uint32_t record;     // of the customer in names.dat
    CustomerRecord customer;  // its bytes: no memory of its own to free
    BuiltStatement built;
    std::optional<Result<std::string>> pdf;  // drawn ahead on another thread, when asked for
    // Its PDF written ahead there too for the PDF directory, to be put in place; or why not.
    std::optional<Result<std::function<Outcome()>>> pdf_file;
};

// A statement's PDF drawn ahead of its delivery where it needs one, and written ahead where it
// goes to a directory.
using PdfAhead = std::function<void(MadeStatement&)>;

// What the stages work from: the customers considered, their records' numbers sorted and
// merged, names.dat to read each customer from and master.DAT each record (read on every core).
struct PipelineInput {
    const CustomerIndex& customers;
    RecordSort& sorted;
    RecordStream& names;
    const RecordStream& master;
    const StatementTerms& terms;
    // Called for each statement made, on the thread that made it (it only reads what the run
    // holds); none where no statement of the run needs a PDF.
    PdfAhead pdf_ahead = nullptr;
    // Whether a customer's statement is made, asked on the making threads: one a continue is
    // done with is handed on unmade (its statement empty). None: every one is made.
    std::function<bool(const CustomerRecord&)> wanted = nullptr;
};

// How the stages behind ended: done, or why one stopped short (a read of the scratch file or
// names.dat that failed), and whether that was a data file changing under the run.
struct PipelineEnd {
    Outcome behind;
    bool data_changed = false;
};

// Hands each statement, in order, to `deliver` on this thread, which answers whether to go
// on. Done when all were delivered (names.dat and master.DAT still as they were when the run
// began) or `deliver` stopped; else why a stage behind stopped short, said after the statements
// made before. What `deliver` throws comes through once the stages behind are stopped.
PipelineEnd make_in_order(const PipelineInput& input,
                          const std::function<bool(const MadeStatement&)>& deliver);

// Why the run stops at a data file that changed under it, as `changed` found it.
std::string changed_under_the_run(const DataChanged& changed);

}  // namespace acctstmt::batch
