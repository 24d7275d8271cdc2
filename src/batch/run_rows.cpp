/*
 * Turns what became of one customer into one output row, in either of two layouts. A begin method
 * picks the layout: it sizes the cells, makes the writer and sends the heading. After that each
 * row call overwrites the same cells by position and sends them. The fillers are tied to their own
 * layout, seven cells for the listing and five for the plan, so a row call must follow the
 * matching begin.
 */
#include "batch/run_rows.hpp"

#include <ostream>

#include "batch/run_texts.hpp"

namespace acctstmt::batch {

void RunRows::begin_listing() {
    // The first number of a table entry is a position in the column list: 6 picks
    // balance_or_failure. Moving a column means changing these numbers and the cell numbers in
    // listed() with it.
    begin({{"record", ColumnKind::number},
           {"last_name", ColumnKind::note},
           {"first_name", ColumnKind::note},
           {"listed_lines", ColumnKind::number},
           {"balance_due", ColumnKind::number},
           {"failure", ColumnKind::note},
           {"balance_or_failure", ColumnKind::number, false}},
          {{0, 7, "RECORD"},
           {1, 18, "LAST NAME"},
           {2, 18, "FIRST NAME"},
           {3, 6, "LINES"},
           {6, 12, "BALANCE DUE"}});
}

void RunRows::begin_plan() {
    begin({{"record", ColumnKind::number},
           {"last_name", ColumnKind::note},
           {"first_name", ColumnKind::note},
           {"action", ColumnKind::note},
           {"detail", ColumnKind::note}},
          {{0, 7, "RECORD"},
           {1, 16, "LAST NAME"},
           {2, 14, "FIRST NAME"},
           {3, 6, "DOES"},
           {4, 32, "TO / WHY"}});
}

bool RunRows::listed(std::uint32_t record, const std::string& last, const std::string& first,
                     const BuiltStatement& built) {
    const std::string failure =
        built.failure ? std::string(failure_message(built.failure->number())) : "";
    cells_[0].text = std::to_string(record);
    cells_[1].text = last;
    cells_[2].text = first;
    // A failed statement leaves its count and balance empty, so it cannot be read as a customer
    // who owes nothing.
    cells_[3].text = built.failure ? "" : std::to_string(built.listed_lines);
    cells_[4].text = built.failure ? "" : amount_text(built.totals.balance_due);
    cells_[5].text = failure;
    cells_[6].text = built.failure ? failure : cells_[4].text;
    return write();
}

bool RunRows::planned(std::uint32_t record, const std::string& last, const std::string& first,
                      const char* action, std::string detail) {
    cells_[0].text = std::to_string(record);
    cells_[1].text = last;
    cells_[2].text = first;
    cells_[3].text = action;
    cells_[4].text = std::move(detail);
    return write();
}

void RunRows::begin(std::vector<Column> columns, std::vector<TableColumn> table) {
    cells_.assign(columns.size(), RowCell{});
    writer_.emplace(out_, format_, std::move(columns), std::move(table), "\r\n");
    writer_->header();
}

bool RunRows::write() {
    writer_->row(cells_);
    // A stream that has failed stays failed until it is cleared, so later rows report false as
    // well.
    return static_cast<bool>(out_);
}

}  // namespace acctstmt::batch
