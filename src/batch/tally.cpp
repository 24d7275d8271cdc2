#include "batch/tally.hpp"

#include <ostream>

#include "batch/options.hpp"
#include "output/export_text.hpp"

namespace acctstmt::batch {

void write_summary(std::ostream& err, const Tally& t, const BatchOptions& options,
                   const SummaryTerms& terms) {
    const char* done = options.list ? " listed, " : " printed, ";
    if (options.dry_run) done = " to print, ";
    err << "acctstmt-batch: " << counted(t.progress.statements, "statement") << done;
    if (terms.mail) err << t.progress.mailed << (options.dry_run ? " to mail, " : " mailed, ");
    err << counted(t.repeated + t.without_balance + t.mailed_before, "customer") << " skipped";
    if (t.mailed_before > 0)
        err << " (" << t.mailed_before << " mailed before, in " << terms.log_name << ')';
    err << ", " << t.progress.failures << " failed";
    if (t.refused > 0) err << ", " << counted(t.refused, "address") << " refused";
    if (options.dry_run) {
        err << "; nothing was printed, mailed or written\n";
        return;
    }
    if (!options.list) err << ", " << counted(t.bytes_printed, "byte") << " printed";
    if (terms.pdfs) err << ", " << counted(t.pdfs_written, "PDF") << " written";
    err << '\n';
}

}  // namespace acctstmt::batch
