#pragma once
// What vlpt keeps of the printer line: the output file, and its pages as a PDF.

#include "pdf/pdf_pages.hpp"
#include "system/output_file.hpp"
#include "vlpt/capture.hpp"
#include "vlpt/options.hpp"

namespace vlpt {

// What vlpt's PDFs say of themselves: made by vlpt and its version, when SOURCE_DATE_EPOCH
// says (so that the same printout gives the same file) or else now.
acctstmt::PdfInfo pdf_info();

// The output file whole and closed, and the PDF made from it (a new one as private as
// `privacy`); false with the message written.
bool output_kept(const Options& options, const CaptureResult& result, int out,
                 const acctstmt::Privacy& privacy);

}  // namespace vlpt
