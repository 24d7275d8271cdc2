#pragma once
// Captured printer bytes as printed sheets, and those sheets as a PDF file.
//
// The paper is US letter on a continuous form: 10 characters per inch, 6 lines per inch,
// 66 lines a sheet. Carriage return goes to column 0, line feed to the next line, form feed
// to the top of the next sheet; a line feed past the last line runs onto the next sheet, as
// fan-fold paper does.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace acctstmt {

inline constexpr int pdf_lines_per_page = 66;

// One sheet: pdf_lines_per_page lines of code points; U+0000 is a cell nothing was printed in.
// Lines hold only the cells up to the last one printed.
struct PdfPage {
    std::vector<std::u32string> lines;

    bool blank() const;
};

// Lays the bytes out on sheets. A sheet is produced for every form feed, for every run past
// the bottom of a sheet, and for a last sheet with anything printed on it. Control bytes other than
// CR, LF, FF, backspace and tab are not printed. Empty input gives no sheet.
std::vector<PdfPage> lay_out_pdf_pages(std::string_view bytes);

// What a PDF says of itself.
struct PdfInfo {
    std::string title = "Printout";
    std::string subject;  // none when empty
    std::string creator = "vlpt";
    // When it was made, "YYYY-MM-DDThh:mm:ss" (ISO 8601, a zone may follow): the same bytes
    // give the same document. Empty: now.
    std::string date;
};

// The sheets of `bytes` as a PDF document (one blank sheet when there are none), made in
// memory so that writing it out is the caller's, with the caller's error handling.
Result<std::string> pdf_document(std::string_view bytes, const PdfInfo& info = {});

// The PDFs' font found, once, before any thread draws one: why not, when there is not memory
// enough to look (the font library's first look reads all its settings and does not survive
// running out of memory in the middle).
Outcome prepare_pdf_fonts();

}  // namespace acctstmt
