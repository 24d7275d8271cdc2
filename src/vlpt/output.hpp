#pragma once
// What vlpt keeps of the printer line: the output file, and its pages as a PDF.

#include "system/output_file.hpp"
#include "vlpt/capture.hpp"
#include "vlpt/options.hpp"

namespace vlpt {

// The output file whole and closed, and the PDF made from it (a new one as private as
// `privacy`); false with the message written.
bool output_kept(const Options& options, const CaptureResult& result, int out,
                 const acctstmt::Privacy& privacy);

}  // namespace vlpt
