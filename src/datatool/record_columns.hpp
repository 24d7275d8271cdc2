#pragma once
// Every byte of a data file's records as named columns: the layout's fields under the names
// the listings use, and the areas the programs do not read under their place ("unused_106",
// from the record's first byte, counted from 0). An export writes them, an import and set read
// them back.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/record_layout.hpp"

namespace acctstmt::datatool {

struct RecordColumn {
    std::string name;
    FieldPlace place;
    bool amount;  // read as an amount by the statements
};

struct DataFileColumns {
    const char* file_name;  // names.dat or master.DAT
    std::size_t record_length;
    std::vector<RecordColumn> columns;  // in record order, every byte once

    // The column of this name; none when there is none.
    const RecordColumn* find(std::string_view name) const;
    // The names, comma-separated, for messages.
    std::string names() const;
};

const DataFileColumns& customer_columns();
const DataFileColumns& transaction_columns();

// The export's columns besides the record's: the record number first, and last the length of
// a record cut short at the end of the file (empty for a whole one).
inline constexpr const char* record_column = "record";
inline constexpr const char* length_column = "length";

}  // namespace acctstmt::datatool
