#pragma once
// What vlpt keeps of the printer line: the output file, and its pages as a PDF.

#include "vlpt/capture.hpp"
#include "vlpt/options.hpp"

namespace vlpt {

// The output file whole and closed, and the PDF made from it; false with the message written.
bool output_kept(const Options& options, const CaptureResult& result, int out);

}  // namespace vlpt
