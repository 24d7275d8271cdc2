#pragma once
// A PDF directory that outlives the lives of the process writing it: files by name, put there
// when the run places them; a PDF written and not yet placed goes with its life.
//
//   sim::SimPdfDirectory pdfs;
//   io.pdfs = pdfs.writer();
//   ... the run ...
//   pdfs.files()            // name: bytes

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "batch/run.hpp"

namespace acctstmt::sim {

class SimPdfDirectory {
public:
    // The run's way to it; it must not outlive the directory.
    batch::PdfWriter writer();

    // A copy: the placing is on the run's thread, the writing on any.
    std::map<std::string, std::string> files() const;
    int placed() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> files_;
    int placed_ = 0;
};

}  // namespace acctstmt::sim
