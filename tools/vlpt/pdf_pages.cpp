/*
 * Turns a byte stream meant for a character-cell line printer into a PDF. Layout plays the part of
 * the print head: it takes the bytes one at a time, moves a line and column position, and stores
 * Unicode characters in a grid for each page, with zero marking an empty cell. The writer then
 * walks those grids and has cairo place every stored character at a fixed position, looking up
 * font glyphs through GlyphCache. Layout touches no file, so all output errors arise in the cairo
 * half, where they become exceptions.
 */
#include "pdf_pages.hpp"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <stdexcept>

namespace acctstmt {

namespace {

// Code page 437, bytes 128 to 255.
constexpr std::array<char32_t, 128> cp437_high = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Wider lines than this are off any paper; dropping them keeps a runaway stream bounded.
constexpr int max_columns = 256;
constexpr int tab_width = 8;

// Points: 72 per inch.
constexpr double page_width = 612.0;
constexpr double page_height = 792.0;
constexpr double column_pitch = 72.0 / 10.0;
constexpr double line_pitch = 72.0 / 6.0;
constexpr double font_size = 12.0;
// The 80 columns a printer line holds, centred on the sheet.
constexpr double left_margin = (page_width - 80 * column_pitch) / 2.0;
// Distance from the top of a row to its baseline, so row 0 sits at y = 9.5 and row 1 at 21.5.
constexpr double baseline_offset = 9.5;

// Holds the page being filled and the finished ones before it. Feed bytes through put() in stream
// order, then call finish() once, since that moves the pages out.
class Layout {
public:
    void put(unsigned char byte) {
        switch (byte) {
        case '\r': column_ = 0; return;
        // A line feed keeps the column, as does a form feed; only a carriage return goes back to
        // column 0.
        case '\n': next_line(); return;
        case '\f': form_feed(); return;
        case '\b':
            if (column_ > 0) --column_;
            return;
        // Moves to the next multiple of 8, and by a full 8 when already on one: column 10 advances
        // 6 to reach 16, column 8 goes to 16.
        case '\t': advance((column_ / tab_width + 1) * tab_width - column_); return;
        default: break;
        }
        // The remaining control bytes are dropped without taking up a column.
        if (byte < 32 || byte == 127) return;
        char32_t glyph = byte < 128 ? char32_t{byte} : cp437_high_glyph(byte);
        draw(glyph);
        advance(1);
    }

    std::vector<PdfPage> finish() {
        // A last page with nothing drawn on it is left out, so a closing form feed adds no empty
        // sheet. Blank pages ejected earlier in the stream stay.
        if (!page_.blank()) eject();
        return std::move(pages_);
    }

private:
    // Past the last column nothing is drawn, so the column need not count any further.
    void advance(int columns) { column_ = std::min(column_ + columns, max_columns); }

    void draw(char32_t glyph) {
        after_overflow_ = false;
        // A space leaves its cell alone, so overprinting a line with spaces after a carriage
        // return does not erase it.
        if (column_ >= max_columns || glyph == U' ') return;
        auto& text = page_.lines[static_cast<std::size_t>(line_)];
        auto col = static_cast<std::size_t>(column_);
        // Lines grow only as far as their last drawn column, and the skipped cells are filled with
        // the empty marker.
        if (text.size() <= col) text.resize(col + 1, U'\0');
        // When two characters land on the same cell, the later one replaces the earlier.
        text[col] = glyph;
    }

    void next_line() {
        if (++line_ >= pdf_lines_per_page) {
            eject();
            after_overflow_ = true;
        }
    }

    void form_feed() {
        // Paper that has just run onto a fresh sheet is already at its top.
        if (after_overflow_) {
            after_overflow_ = false;
            return;
        }
        eject();
    }

    // Stores the current page and starts an empty one. The moved-from page has to be rebuilt with
    // its full number of lines, because draw() indexes them without a check.
    void eject() {
        pages_.push_back(std::move(page_));
        page_ = PdfPage{};
        page_.lines.resize(pdf_lines_per_page);
        line_ = 0;
    }

    std::vector<PdfPage> pages_;
    PdfPage page_{std::vector<std::u32string>(pdf_lines_per_page)};
    int line_ = 0;
    int column_ = 0;
    // Set when a line feed fills the page, so that a form feed arriving next does not eject a
    // second, empty sheet.
    bool after_overflow_ = false;
};

// Encodes one code point in at most three bytes, which covers values up to 0xFFFF and so the whole
// table above. For example, 0x2502 becomes E2 94 82.
std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | (c >> 6));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (c >> 12));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// Turns a cairo error status into an exception that names the output path.
void check(cairo_status_t status, const std::string& path) {
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("cannot write " + path + ": " + cairo_status_to_string(status));
    }
}

// Glyph indices of the font, looked up once per code point.
class GlyphCache {
public:
    // The font is borrowed without taking a reference, so it must stay alive for as long as
    // index() is called.
    explicit GlyphCache(cairo_scaled_font_t* font) : font_(font) {}

    unsigned long index(char32_t c) {
        auto found = cache_.find(c);
        if (found != cache_.end()) return found->second;
        std::string text = utf8(c);
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        unsigned long index = 0;
        // With a null array and a count of zero, cairo allocates the glyphs itself, hence the free
        // below. If the lookup fails, index 0 is kept and cached too.
        if (cairo_scaled_font_text_to_glyphs(font_, 0, 0, text.data(), static_cast<int>(text.size()),
                                             &glyphs, &count, nullptr, nullptr,
                                             nullptr) == CAIRO_STATUS_SUCCESS &&
            count > 0) {
            index = glyphs[0].index;
        }
        cairo_glyph_free(glyphs);
        cache_.emplace(c, index);
        return index;
    }

private:
    cairo_scaled_font_t* font_;
    std::map<char32_t, unsigned long> cache_;
};

}  // namespace

// Tests for stored characters only; a page that received nothing but spaces counts as blank.
bool PdfPage::blank() const {
    for (const auto& line : lines) {
        for (char32_t c : line) {
            if (c != U'\0') return false;
        }
    }
    return true;
}

char32_t cp437_high_glyph(unsigned char byte) {
    // Bytes below 128 pass through unchanged. Byte 0xB3, for example, reads entry 51 and gives
    // 0x2502, a vertical line.
    return byte < 128 ? char32_t{byte} : cp437_high[byte - 128u];
}

std::vector<PdfPage> lay_out_pdf_pages(std::string_view bytes) {
    Layout layout;
    for (char b : bytes) layout.put(static_cast<unsigned char>(b));
    return layout.finish();
}

void write_pdf_pages(std::string_view bytes, const std::string& path) {
    std::vector<PdfPage> pages = lay_out_pdf_pages(bytes);
    // Input that draws nothing and ejects no page still yields a PDF with one empty sheet.
    if (pages.empty()) pages.push_back(PdfPage{std::vector<std::u32string>(pdf_lines_per_page)});

    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_pdf_surface_create(path.c_str(), page_width, page_height));
    // Cairo reports a failed creation through the status of the returned surface, not through a
    // null pointer.
    check(cairo_surface_status(surface.get()), path);
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, "Printout");
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "vlpt");

    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
    cairo_select_font_face(cr.get(), "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr.get(), font_size);
    cairo_set_source_rgb(cr.get(), 0, 0, 0);
    // The scaled font belongs to the context, so face and size must be set before this and left
    // unchanged while the cache is in use.
    GlyphCache glyph_cache(cairo_get_scaled_font(cr.get()));

    std::vector<cairo_glyph_t> glyphs;
    for (const PdfPage& page : pages) {
        for (std::size_t row = 0; row < page.lines.size(); ++row) {
            glyphs.clear();
            const std::u32string& line = page.lines[row];
            double baseline = static_cast<double>(row) * line_pitch + baseline_offset;
            for (std::size_t col = 0; col < line.size(); ++col) {
                if (line[col] == U'\0') continue;
                // Every character sits on its own cell, whatever the font's own advance.
                glyphs.push_back(cairo_glyph_t{glyph_cache.index(line[col]),
                                               left_margin + static_cast<double>(col) * column_pitch,
                                               baseline});
            }
            if (!glyphs.empty()) {
                cairo_show_glyphs(cr.get(), glyphs.data(), static_cast<int>(glyphs.size()));
            }
        }
        cairo_show_page(cr.get());
    }
    // Errors stick to a cairo context, so one check after the loop covers all the drawing calls.
    check(cairo_status(cr.get()), path);
    cr.reset();
    // Finishing writes out the rest of the document, so the status is read again afterwards to
    // catch a write that fails only at this point.
    cairo_surface_finish(surface.get());
    check(cairo_surface_status(surface.get()), path);
}

}  // namespace acctstmt
