#pragma once
// The rows the month-end run writes instead of printing: the listing (--list) and the dry run
// (--mail --dry-run), one row a customer.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "batch/statement_maker.hpp"
#include "rows/row_writer.hpp"

namespace acctstmt::batch {

class RunRows {
public:
    RunRows(std::ostream& out, RowFormat format) : out_(out), format_(format) {}

    // The listing's heading; the table shows a failure where the balance would be.
    void begin_listing();
    // The dry run's heading: what would become of each statement, and why.
    void begin_plan();

    // A customer's row of the listing. False when it could not be written: the reader is gone
    // or the disk is full, and nothing more is worth making.
    bool listed(std::uint32_t record, const std::string& last, const std::string& first,
                const BuiltStatement& built);
    // A customer's row of the dry run: `action` print, mail, skip or fail, `detail` to whom or
    // why. False as above.
    bool planned(std::uint32_t record, const std::string& last, const std::string& first,
                 const char* action, std::string detail);

private:
    void begin(std::vector<Column> columns, std::vector<TableColumn> table);
    bool write();

    std::ostream& out_;
    RowFormat format_;
    std::optional<RowWriter> writer_;
    std::vector<RowCell> cells_;  // the row being written
};

}  // namespace acctstmt::batch
