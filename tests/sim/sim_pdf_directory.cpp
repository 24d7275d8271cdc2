/*
 * Writing and placing are two steps: the writer's function only copies the bytes, and the PlacePdf
 * it returns stores them under the lock when called.
 */
#include "sim/sim_pdf_directory.hpp"

namespace acctstmt::sim {

batch::PdfWriter SimPdfDirectory::writer() {
    return [this](const std::string& name, std::string_view pdf) -> Result<batch::PlacePdf> {
        return batch::PlacePdf([this, name, bytes = std::string(pdf)]() -> Outcome {
            const std::lock_guard lock(mutex_);
            // A name placed twice keeps the last bytes but adds two to placed_.
            files_[name] = bytes;
            ++placed_;
            return {};
        });
    };
}

std::map<std::string, std::string> SimPdfDirectory::files() const {
    const std::lock_guard lock(mutex_);
    return files_;
}

int SimPdfDirectory::placed() const {
    const std::lock_guard lock(mutex_);
    return placed_;
}

}  // namespace acctstmt::sim
