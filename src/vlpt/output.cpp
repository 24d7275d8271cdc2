/*
 * Finishes the output file when the capture is over and makes the PDF from it. The descriptor is
 * closed first, then the file is read back by name, turned into a document and written out whole.
 * Problems go to stderr as they are met, and one bool carries the combined result to the caller.
 */
#include "vlpt/output.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include "pdf/pdf_pages.hpp"
#include "system/output_file.hpp"
#include "system/standard_streams.hpp"
#include "system/system_reason.hpp"

namespace vlpt {

// The pages of the captured bytes, read back from the output file.
namespace {

bool write_pdf(const std::string& output, const std::string& pdf,
               const acctstmt::Privacy& privacy) {
    std::ifstream in(output, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !in.is_open()) {
        std::fprintf(stderr, "vlpt: cannot read %s back for the PDF\n", output.c_str());
        return false;
    }
    const acctstmt::Result<std::string> document = acctstmt::pdf_document(bytes, pdf_info());
    // A failed conversion and a failed write end up in the same Outcome, so one message under the
    // PDF's name serves both.
    const acctstmt::Outcome written =
        document ? acctstmt::write_whole_file(pdf, document.value(), privacy)
                 : acctstmt::failed(document.why());
    if (!written) std::fprintf(stderr, "vlpt: %s: %s\n", pdf.c_str(), written.why().c_str());
    return written.ok();
}

}  // namespace

// The output file whole and closed, and the PDF made from it; false with the message written.
acctstmt::PdfInfo pdf_info() {
    acctstmt::PdfInfo info;
    info.creator = std::string("vlpt ") + ACCTSTMT_VERSION;
    const std::string epoch = acctstmt::environment_variable("SOURCE_DATE_EPOCH");
    char* end = nullptr;
    // An unset variable gives -1 and so no date. Text with a tail, such as '12x', fails the test
    // on `end`, and a number whose year does not fit makes gmtime_r return null; both leave the
    // date unset too. '86400' gives 1970-01-02T00:00:00Z.
    const long long seconds = epoch.empty() ? -1 : std::strtoll(epoch.c_str(), &end, 10);
    std::tm utc{};
    const auto when = static_cast<std::time_t>(seconds);
    if (seconds >= 0 && end != nullptr && *end == '\0' && ::gmtime_r(&when, &utc) != nullptr) {
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
        info.date = text;
    }
    return info;
}

bool output_kept(const Options& options, const CaptureResult& result, int out,
                 const acctstmt::Privacy& privacy) {
    bool ok = result.output.ok();
    if (!ok)
        std::fprintf(stderr, "vlpt: %s: %s\n", options.output.c_str(), result.output.why().c_str());
    // The descriptor is closed even when the capture failed, but a close error is reported just
    // when nothing was before it. Closing can bring up a write error the system had put off, so it
    // counts as a failed output.
    if (::close(out) != 0 && ok) {
        std::fprintf(stderr, "vlpt: cannot write %s: %s\n", options.output.c_str(),
                     acctstmt::system_reason().c_str());
        ok = false;
    }
    // The PDF is tried even after a failure above, from whatever bytes reached the file; its
    // success does not turn `ok` back to true.
    if (options.pdf && !write_pdf(options.output, *options.pdf, privacy)) ok = false;
    return ok;
}

}  // namespace vlpt
