/*
 * Derives the column tables of both data files from their record layouts, so that places and
 * widths are stated once, in the layout. columns_of() walks the fields with a running offset and
 * settles each column's name and amount mark; the two accessors build their table at the first
 * call and return that same one afterwards.
 */
#include "datatool/record_columns.hpp"

#include "data/customer_file.hpp"
#include "data/transaction_file.hpp"

namespace acctstmt::datatool {

namespace {

// The layout's field names as the listings show them.
struct Rename {
    std::string_view field;
    const char* column;
};

template <class Layout>
DataFileColumns columns_of(const char* file_name, const Layout& layout,
                           std::initializer_list<Rename> renames,
                           std::initializer_list<std::string_view> amounts) {
    DataFileColumns file{file_name, static_cast<std::size_t>(layout.record_length), {}};
    std::size_t offset = 0;
    for (const FieldSpec& f : layout.fields) {
        const auto width = static_cast<std::size_t>(f.width);
        std::string name(f.name);
        // The place makes these names distinct: after fields of 2 and 4 bytes, an unused area
        // becomes "unused_6".
        if (name.rfind("unused_", 0) == 0) name = "unused_" + std::to_string(offset);
        for (const Rename& r : renames)
            if (r.field == f.name) name = r.column;
        bool amount = false;
        // Renames and amounts are both matched against the layout's name, not the column's, so the
        // list must say "gross_amount" even though the column is "gross".
        for (std::string_view a : amounts) amount = amount || a == f.name;
        file.columns.push_back({name, {offset, width}, amount});
        offset += width;
    }
    return file;
}

}  // namespace

// The match is exact, case included. The pointer leads into `columns` and lasts only as long as
// that vector is unchanged.
const RecordColumn* DataFileColumns::find(std::string_view name) const {
    for (const RecordColumn& c : columns)
        if (c.name == name) return &c;
    return nullptr;
}

std::string DataFileColumns::names() const {
    std::string out;
    for (const RecordColumn& c : columns) out += (out.empty() ? "" : ", ") + c.name;
    return out;
}

const DataFileColumns& customer_columns() {
    static const DataFileColumns columns =
        columns_of(customer_file_name, customer_layout,
                   {{"address_line_1", "address_1"}, {"address_line_2", "address_2"}}, {});
    return columns;
}

const DataFileColumns& transaction_columns() {
    static const DataFileColumns columns =
        columns_of(transaction_file_name, transaction_layout,
                   {{"gross_amount", "gross"}, {"delivery_charge", "delivery"}},
                   {"gross_amount", "tax", "delivery_charge", "payment", "quantity"});
    return columns;
}

}  // namespace acctstmt::datatool
