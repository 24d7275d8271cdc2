#pragma once
// --report: how each customer's statement went in the journal's last run, a row a customer of
// names.dat, and a summary. It reads only the journal and the data files, and sends nothing.

#include "base/exit_status.hpp"
#include "batch/options.hpp"
#include "batch/run.hpp"

namespace acctstmt::batch {

ToolEnd write_report(const BatchOptions& options, BatchIo& io);

}  // namespace acctstmt::batch
