// The cost of a statement's PDF in the month-end run: drawing its pages and putting the file
// in place in the PDF directory, for a one-page statement and per page of a long one.
//
//   pdf_bench [benchmark options]

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "pdf/pdf_pages.hpp"
#include "system/output_file.hpp"

namespace {

// A printout of `pages` full sheets of statement-like lines, each sheet ended by a form feed.
std::string printout(int pages) {
    std::string bytes;
    for (int page = 0; page < pages; ++page) {
        for (int line = 0; line < 60; ++line) {
            bytes += "DATE = 12-21-2026   ITEM " + std::to_string(page * 60 + line) +
                     "    QTY     2  AMOUNT    12.50  TAX     1.25  DELIVERY   0.50\r\n";
        }
        bytes += "\f\r\n";
    }
    return bytes;
}

void bm_pdf(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    const std::string bytes = printout(pages);
    std::string dir = (std::filesystem::temp_directory_path() / "pdf-bench-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) {
        state.SkipWithError("no scratch directory");
        return;
    }
    acctstmt::OutputDirectory pdfs;
    if (!pdfs.open(dir, acctstmt::Privacy{})) {
        state.SkipWithError("cannot write in the scratch directory");
        return;
    }
    for (auto _ : state) {
        const acctstmt::Result<std::string> pdf = acctstmt::pdf_document(bytes);
        const acctstmt::Outcome put =
            pdf ? pdfs.put("1-SMITH-JOHN.pdf", pdf.value()) : acctstmt::failed(pdf.why());
        if (!put) state.SkipWithError(put.why().c_str());
    }
    state.counters["per_page"] = benchmark::Counter(
        static_cast<double>(pages),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    std::filesystem::remove_all(dir);
}

// The drawing alone, in memory: what the PDF costs before any file.
void bm_pdf_drawing(benchmark::State& state) {
    const int pages = static_cast<int>(state.range(0));
    const std::string bytes = printout(pages);
    for (auto _ : state) benchmark::DoNotOptimize(acctstmt::pdf_document(bytes));
    state.counters["per_page"] = benchmark::Counter(
        static_cast<double>(pages),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(bm_pdf_drawing)->Name("drawing")->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(bm_pdf)->Name("pdf")->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
