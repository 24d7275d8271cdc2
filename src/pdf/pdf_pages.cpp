#include "pdf/pdf_pages.hpp"

#include "console/cp437.hpp"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace acctstmt {

namespace {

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
constexpr double baseline_offset = 9.5;

class Layout {
public:
    void put(unsigned char byte) {
        switch (byte) {
        case '\r': column_ = 0; return;
        case '\n': next_line(); return;
        case '\f': form_feed(); return;
        case '\b':
            if (column_ > 0) --column_;
            return;
        case '\t': advance((column_ / tab_width + 1) * tab_width - column_); return;
        default: break;
        }
        if (byte < 32 || byte == 127) return;
        const char32_t glyph = byte < 128 ? char32_t{byte} : cp437_glyph(byte);
        draw(glyph);
        advance(1);
    }

    std::vector<PdfPage> finish() {
        if (!page_.blank()) eject();
        return std::move(pages_);
    }

private:
    // Past the last column nothing is drawn, so the column need not count any further.
    void advance(int columns) { column_ = std::min(column_ + columns, max_columns); }

    void draw(char32_t glyph) {
        after_overflow_ = false;
        if (column_ >= max_columns || glyph == U' ') return;
        auto& text = page_.lines[static_cast<std::size_t>(line_)];
        auto col = static_cast<std::size_t>(column_);
        if (text.size() <= col) text.resize(col + 1, U'\0');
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
    bool after_overflow_ = false;
};

std::string utf8(char32_t c) {
    std::string s;
    append_utf8(s, c);
    return s;
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

// What cairo says went wrong, or nothing.
std::optional<Failed> failure_of(cairo_status_t status) {
    if (status == CAIRO_STATUS_SUCCESS) return std::nullopt;
    return failed(std::string("cannot make the PDF: ") + cairo_status_to_string(status));
}

// Cairo's output, gathered in memory.
cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Glyph indices of a font, looked up once per code point: the characters of code page 437 sit
// in a table, any other in a map.
class GlyphCache {
public:
    unsigned long index(cairo_scaled_font_t* font, char32_t c) {
        if (c < table_size) {
            unsigned long& slot = table_[c];
            if (slot == unknown) slot = look_up(font, c);
            return slot;
        }
        auto found = others_.find(c);
        if (found != others_.end()) return found->second;
        return others_.emplace(c, look_up(font, c)).first->second;
    }

private:
    static constexpr char32_t table_size = 0x2600;  // past the box and block characters
    static constexpr unsigned long unknown = ~0UL;

    static unsigned long look_up(cairo_scaled_font_t* font, char32_t c) {
        std::string text = utf8(c);
        cairo_glyph_t* glyphs = nullptr;
        int count = 0;
        unsigned long index = 0;
        if (cairo_scaled_font_text_to_glyphs(font, 0, 0, text.data(), static_cast<int>(text.size()),
                                             &glyphs, &count, nullptr, nullptr,
                                             nullptr) == CAIRO_STATUS_SUCCESS &&
            count > 0) {
            index = glyphs[0].index;
        }
        cairo_glyph_free(glyphs);
        return index;
    }

    std::vector<unsigned long> table_ = std::vector<unsigned long>(table_size, unknown);
    std::map<char32_t, unsigned long> others_;
};

// The file of the "monospace" face as fontconfig resolves it, or nothing.
struct FontFile {
    std::string path;
    int index = 0;
};

// Resolved once: every thread embeds the same font.
const std::optional<FontFile>& monospace_file() {
    static const std::optional<FontFile> file = []() -> std::optional<FontFile> {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("monospace"));
        if (pattern == nullptr) return std::nullopt;
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (match == nullptr) return std::nullopt;
        std::optional<FontFile> found;
        FcChar8* path = nullptr;
        int index = 0;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
            found = FontFile{reinterpret_cast<const char*>(path), index};
        }
        FcPatternDestroy(match);
        return found;
    }();
    return file;
}

}  // namespace

Outcome prepare_pdf_fonts() {
    static const bool looked = [] {
        // Room for the font library's first look, made sure of before it is taken: no thread
        // runs beside it here, so what is freed is there for it.
        constexpr std::size_t room = std::size_t{32} << 20;
        void* probe = std::malloc(room);
        if (probe == nullptr) return false;
        std::free(probe);
        (void)monospace_file();
        return true;
    }();
    if (!looked) return failed("not enough memory to find the font of the PDFs");
    return {};
}

namespace {

// A FreeType face with a library of its own, closed when cairo lets go of the face made of it.
struct OwnFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

void close_own_face(void* data) {
    auto* own = static_cast<OwnFace*>(data);
    if (own->face != nullptr) FT_Done_Face(own->face);
    if (own->library != nullptr) FT_Done_FreeType(own->library);
    delete own;
}

const cairo_user_data_key_t own_face_key{};

// This thread's cairo face of the monospace font. Cairo locks a font's glyph cache on every
// glyph drawn, and one face shared by all threads made them queue for it: each thread has one
// of its own. Null where the font cannot be opened (the toy face is used then).
class ThreadFace {
public:
    ThreadFace() {
        const auto& file = monospace_file();
        if (!file) return;
        auto own = std::make_unique<OwnFace>();
        if (FT_Init_FreeType(&own->library) != 0) return;
        if (FT_New_Face(own->library, file->path.c_str(), file->index, &own->face) != 0) {
            close_own_face(own.release());
            return;
        }
        cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(own->face, 0);
        if (cairo_font_face_set_user_data(face, &own_face_key, own.get(), close_own_face) !=
            CAIRO_STATUS_SUCCESS) {
            cairo_font_face_destroy(face);
            close_own_face(own.release());
            return;
        }
        [[maybe_unused]] OwnFace* kept_by_the_face = own.release();
        face_ = face;
    }
    ThreadFace(const ThreadFace&) = delete;
    ThreadFace& operator=(const ThreadFace&) = delete;
    ~ThreadFace() {
        if (face_ != nullptr) cairo_font_face_destroy(face_);
    }

    cairo_font_face_t* get() const { return face_; }

private:
    cairo_font_face_t* face_ = nullptr;
};

// This thread's font, the same on all its documents: its own face (else the toy face of the
// same name), the size that makes its advance the column pitch (a line is then one run of
// glyphs in the document, not a position a glyph), and its glyphs' indices.
struct ThreadFont {
    ThreadFace face;
    double size = 0;  // 0: not measured yet
    GlyphCache glyphs;

    // Selects it for `cr`, black.
    void select(cairo_t* cr) {
        if (face.get() != nullptr) {
            cairo_set_font_face(cr, face.get());
        } else {
            cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL,
                                   CAIRO_FONT_WEIGHT_NORMAL);
        }
        if (size == 0) {
            cairo_set_font_size(cr, font_size);
            cairo_text_extents_t em{};
            cairo_text_extents(cr, "M", &em);
            size = em.x_advance > 0 ? font_size * column_pitch / em.x_advance : font_size;
        }
        cairo_set_font_size(cr, size);
        cairo_set_source_rgb(cr, 0, 0, 0);
    }
};

}  // namespace

bool PdfPage::blank() const {
    for (const auto& line : lines) {
        for (char32_t c : line) {
            if (c != U'\0') return false;
        }
    }
    return true;
}

std::vector<PdfPage> lay_out_pdf_pages(std::string_view bytes) {
    Layout layout;
    for (char b : bytes) layout.put(static_cast<unsigned char>(b));
    return layout.finish();
}

namespace {

// What the document says of itself.
void set_info(cairo_surface_t* surface, const PdfInfo& info) {
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, info.title.c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, info.creator.c_str());
    if (!info.subject.empty())
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_SUBJECT, info.subject.c_str());
    if (!info.date.empty()) {
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, info.date.c_str());
        cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_MOD_DATE, info.date.c_str());
    }
}

// The sheets drawn, one page each.
void draw_pages(cairo_t* cr, const std::vector<PdfPage>& pages) {
    thread_local ThreadFont thread_font;
    thread_font.select(cr);
    GlyphCache& glyph_cache = thread_font.glyphs;
    cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
    const unsigned long space = glyph_cache.index(font, U' ');

    std::vector<cairo_glyph_t> glyphs;
    for (const PdfPage& page : pages) {
        // A sheet's glyphs in one call: cairo's cost is mostly a call's, not a glyph's.
        glyphs.clear();
        for (std::size_t row = 0; row < page.lines.size(); ++row) {
            const std::u32string& line = page.lines[row];
            const double baseline = static_cast<double>(row) * line_pitch + baseline_offset;
            // Every character sits on its own cell; a cell nothing was printed in holds a
            // space, which draws nothing.
            for (std::size_t col = 0; col < line.size(); ++col) {
                glyphs.push_back(
                    cairo_glyph_t{line[col] == U'\0' ? space : glyph_cache.index(font, line[col]),
                                  left_margin + static_cast<double>(col) * column_pitch, baseline});
            }
        }
        if (!glyphs.empty()) cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
        cairo_show_page(cr);
    }
}

}  // namespace

Result<std::string> pdf_document(std::string_view bytes, const PdfInfo& info) {
    if (const Outcome fonts = prepare_pdf_fonts(); !fonts) return fonts.failure();
    std::vector<PdfPage> pages = lay_out_pdf_pages(bytes);
    if (pages.empty()) pages.push_back(PdfPage{std::vector<std::u32string>(pdf_lines_per_page)});

    std::string document;
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface;
    {
        // A new PDF surface reads the time zone (tzset), which threads drawing PDFs side by
        // side must not do at once.
        static std::mutex zone;
        const std::lock_guard lock(zone);
        surface.reset(cairo_pdf_surface_create_for_stream(append_to_string, &document, page_width,
                                                          page_height));
    }
    if (auto failure = failure_of(cairo_surface_status(surface.get()))) return *failure;
    set_info(surface.get(), info);
    std::unique_ptr<cairo_t, ContextDeleter> cr(cairo_create(surface.get()));
    draw_pages(cr.get(), pages);
    if (auto failure = failure_of(cairo_status(cr.get()))) return *failure;
    cr.reset();
    cairo_surface_finish(surface.get());
    if (auto failure = failure_of(cairo_surface_status(surface.get()))) return *failure;
    return document;
}

}  // namespace acctstmt
