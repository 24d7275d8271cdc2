/*
 * Turns a listing of names and mail addresses, as CSV or JSON lines, into the address to use for a
 * customer's record number. Reading groups the rows by exact last and first name, then settles
 * each group on one address or on a reason why it has none. Customers are then shown one at a
 * time, which ties a group to a record number; until that is done, lookups by record find nothing
 * and the notes call the group's names unknown. Groups are held by index, shared by the map from
 * names and the map from records.
 */
#include "batch/contacts.hpp"

#include <algorithm>
#include <optional>

#include "base/text.hpp"
#include "batch/mail_message.hpp"
#include "rows/export_text.hpp"
#include "rows/row_reader.hpp"

namespace acctstmt::batch {

namespace {

// A name as a listing shows it: trailing blanks are the field's, not the name's.
std::string name_text(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    return std::string(end == std::string_view::npos ? std::string_view()
                                                     : text.substr(0, end + 1));
}

// The separator keeps pairs apart that would otherwise join alike: "AB" with "C" and "A" with
// "BC".
std::string key_of(const std::string& last, const std::string& first) {
    return last + '\x1f' + first;
}

}  // namespace

Result<Contacts> Contacts::read(std::string_view text) {
    Contacts c;
    std::optional<std::size_t> last_col;
    std::optional<std::size_t> first_col;
    std::optional<std::size_t> email_col;
    // A CSV file's columns are its header's, on its first line; JSON lines name them in each
    // object.
    const std::size_t first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    // Only decides which line a missing column is reported at: the header's for CSV, the object's
    // own for JSON lines.
    const bool header = first != std::string_view::npos && text[first] != '{';
    const Outcome read =
        read_rows(text,
                  [&](std::size_t line, const std::vector<std::string>& columns,
                      const RowCells& cells) -> Outcome {
                      // A position once found is kept for later rows, and the first of two columns
                      // with the same name wins.
                      for (std::size_t i = 0; i < columns.size(); ++i) {
                          if (columns[i] == "last_name" && !last_col) last_col = i;
                          if (columns[i] == "first_name" && !first_col) first_col = i;
                          if (columns[i] == "email" && !email_col) email_col = i;
                      }
                      if (!last_col || !first_col || !email_col)
                          return at_line(header ? 1 : line,
                                         "the columns last_name, first_name and email are needed");
                      const auto cell = [&cells](std::size_t i) {
                          // A row shorter than the header, or a cell without a value, reads as
                          // empty text.
                          return i < cells.size() && cells[i] ? *cells[i] : std::string();
                      };
                      Row row{line, name_text(cell(*last_col)), name_text(cell(*first_col)),
                              std::string(trimmed(cell(*email_col)))};
                      // The index offered is the one the next entry will get, so a third new pair
                      // of names maps to 2 and the entry added below lands there.
                      const auto [it, added] =
                          c.by_names_.try_emplace(key_of(row.last, row.first), c.entries_.size());
                      if (added) c.entries_.emplace_back();
                      c.entries_[it->second].rows.push_back(std::move(row));
                      return {};
                  });
    if (!read) return read.failure();
    if (text.find_first_not_of(" \t\r\n\xEF\xBB\xBF") == std::string_view::npos)
        return failed("the file is empty: it needs the columns last_name, first_name and email");
    // Only now are all rows of a pair known, so a disagreement between distant lines is seen.
    for (Entry& e : c.entries_) c.settle(e);
    return c;
}

// The address a pair of names' rows give, if they agree on one that may be used.
void Contacts::settle(Entry& e) {
    const Row& first = e.rows.front();
    for (const Row& r : e.rows) {
        if (!r.email.empty() && !is_mail_address(r.email)) {
            e.why_line = r.line;
            // Said within one line: what the file holds never starts a line of its own.
            e.why_none =
                "'" + visible_utf8(r.email.substr(0, 60), false) + "' is not a mail address";
            return;
        }
        if (r.email != first.email) {
            e.why_line = r.line;
            e.why_none =
                "another address than line " + std::to_string(first.line) + " for the same names";
            return;
        }
    }
    e.address = first.email;
}

void Contacts::see_customer(std::uint32_t record, const std::string& last,
                            const std::string& first) {
    const auto it = by_names_.find(key_of(last, first));
    // Record 0 means no customer seen yet. The first customer with these names keeps the entry; a
    // later namesake is not entered in by_record_.
    if (it == by_names_.end() || entries_[it->second].record != 0) return;
    entries_[it->second].record = record;
    by_record_.emplace(record, it->second);
}

std::vector<Failed> Contacts::notes() const {
    std::vector<Failed> notes;
    for (const Entry& e : entries_) {
        const std::string names = e.rows.front().last + ' ' + e.rows.front().first;
        if (e.record == 0) {
            for (const Row& r : e.rows)
                notes.push_back(at_line(r.line, "no customer in names.dat is named " + names +
                                                    "; the line is not used"));
            continue;
        }
        const std::string whose = "customer " + std::to_string(e.record) + " (" + names + ")";
        if (!e.why_none.empty()) {
            notes.push_back(at_line(e.why_line, e.why_none + ": " + whose + " is printed"));
            continue;
        }
        for (std::size_t i = 1; i < e.rows.size(); ++i)
            notes.push_back(
                at_line(e.rows[i].line, names + " repeats line " + std::to_string(e.rows[0].line)));
    }
    // Entries stand in order of their first row, so their notes can interleave; sorting restores
    // the file's order.
    std::stable_sort(notes.begin(), notes.end(),
                     [](const Failed& a, const Failed& b) { return a.line < b.line; });
    return notes;
}

std::string_view Contacts::address_of(std::uint32_t record) const {
    const auto it = by_record_.find(record);
    // Empty both for an unknown record and for an entry without a usable address; why_none tells
    // them apart. The view must not outlive this object.
    return it == by_record_.end() ? std::string_view() : entries_[it->second].address;
}

std::string Contacts::why_none(std::uint32_t record, std::string_view file_name) const {
    const auto it = by_record_.find(record);
    if (it == by_record_.end() || entries_[it->second].why_none.empty()) return "no address";
    const Entry& e = entries_[it->second];
    return said_in(std::string(file_name), at_line(e.why_line, e.why_none));
}

}  // namespace acctstmt::batch
