// list: every record, as a terminal table, CSV or JSON lines.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "data/customer_file.hpp"
#include "datatool/commands.hpp"
#include "datatool/record_texts.hpp"
#include "rows/export_text.hpp"
#include "rows/row_writer.hpp"

namespace acctstmt::datatool {

namespace {

// Writes every record of the customer file or of master.DAT to a stream in the chosen format.
// Customers go out row by row from a single loop. Transactions first need the whole customer file
// read, because each row names the customer its names belong to; master.DAT is then cut into
// pieces of whole records, which write_pieces has turned into rows. run_list opens the streams,
// picks the listing, and verifies both streams after the last read, so a failure found there gives
// a message and a status even though rows may already be out.
ToolStatus list_customers(RecordStream& names, Format format, std::ostream& out) {
    RowWriter w(out, format,
                {{"record", ColumnKind::number},
                 {"last_name", ColumnKind::field},
                 {"first_name", ColumnKind::field},
                 {"address_1", ColumnKind::field},
                 {"address_2", ColumnKind::field},
                 {"address_tail", ColumnKind::field}},
                {{0, 6}, {1, 15}, {2, 12}, {3, 20}, {4, 15}});
    w.hold_rows();
    w.header();
    // One row serves for all records; the cell indexes must follow the order of the columns given
    // to the writer above.
    std::vector<RowCell> v(6);
    // Stops at the end of the records, or as soon as the output fails, so a broken output does not
    // cost a read of the rest.
    for (auto r = names.next(); !r.empty() && out; r = names.next()) {
        const CustomerFields f(r);
        v[0].text = std::to_string(names.number());
        v[1].field = f.last_name();
        v[2].field = f.first_name();
        v[3].field = f.address_line_1();
        v[4].field = f.address_line_2();
        v[5].field = f.address_tail();
        w.row(v);
    }
    w.flush();
    return out ? ToolStatus::ok : ToolStatus::unusable;
}

// The listing's columns of master.DAT, and last the table's own.
std::vector<Column> transaction_listing() {
    // The positions here are used as bare indexes by transaction_rows and by the table's column
    // list in list_transactions: a column put in the middle shifts both.
    return {{"record", ColumnKind::number},
            {"first_name", ColumnKind::field},
            {"last_name", ColumnKind::field},
            {"gross", ColumnKind::amount},
            {"tax", ColumnKind::amount},
            {"delivery", ColumnKind::amount},
            {"payment", ColumnKind::amount},
            {"quantity", ColumnKind::amount},
            {"description", ColumnKind::field},
            {"reference", ColumnKind::field},
            {"settled", ColumnKind::yes_no},
            {"problem", ColumnKind::note},
            {"net", ColumnKind::amount},
            {"customer", ColumnKind::number},
            // The table's: the description, or what fails in the record.
            {"description", ColumnKind::note, false}};
}

// The listing's rows of a piece of master.DAT.
void transaction_rows(const RecordPiece& piece, const FirstCustomers& customers, Format format,
                      RowWriter& w) {
    const std::size_t length = transaction_layout.record_length;
    std::vector<RowCell> v(15);
    // Numbering starts from the piece's own first record, so a piece can be turned into rows
    // without knowing the others.
    std::uint32_t number = piece.first;
    // The bytes must be a whole number of records: each step views a full record length from `at`,
    // and a shorter tail would be read past its end.
    for (std::size_t at = 0; at < piece.bytes.size(); at += length) {
        const TransactionFields t(
            {reinterpret_cast<const std::uint8_t*>(piece.bytes.data()) + at, length});
        const StoredRecord stored = stored_record(t);
        v[0].text = std::to_string(number++);
        v[1].field = t.first_name();
        v[2].field = t.last_name();
        // Fills cells 3 to 7, gross to quantity. Five amounts fit; a sixth would land on cell 8,
        // the description.
        for (std::size_t k = 0; k < amount_fields.size(); ++k) v[3 + k].amount = stored.fields[k];
        v[8].field = t.description();
        v[9].field = t.reference();
        v[10].text = t.settled() ? "yes" : "no";
        // The row is reused, so without this a record would also show the problems of the one
        // before it.
        v[11].text.clear();
        for (const StoredRecord::Failed& f : stored.failures) {
            if (!v[11].text.empty()) v[11].text += "; ";
            v[11].text += std::string(f.part) + ": " + std::string(failure_message(f.number));
        }
        v[12].amount = stored.net;
        // 0 means that no customer has these names; the cell is then left empty.
        const std::uint32_t customer = customers.first(t.name_key());
        v[13].text = customer == 0 ? std::string() : std::to_string(customer);
        // The table's alone.
        if (format == Format::table)
            v[14].text = v[11].text.empty() ? visible_field(t.description()) : "! " + v[11].text;
        w.row(v);
    }
}

ToolStatus list_transactions(RecordStream& names, RecordStream& master, Format format,
                             std::ostream& out) {
    // Whose statement each record is on: the first customer with exactly its names.
    FirstCustomers customers(names.records());
    for (auto r = names.next(); !r.empty(); r = names.next())
        (void)customers.add(CustomerFields(r), names.number());

    // The first number is taken before anything is read: with 200 records behind, the piece starts
    // at 201. A file that ends midway gives a short piece, and the call after it finds nothing and
    // ends the listing.
    const auto next = [&]() -> std::optional<RecordPiece> {
        RecordPiece piece{master.number() + 1, {}};
        for (std::size_t k = 0; k < piece_records; ++k) {
            const auto r = master.next();
            if (r.empty()) break;
            piece.bytes.append(reinterpret_cast<const char*>(r.data()), r.size());
        }
        if (piece.bytes.empty()) return std::nullopt;
        return piece;
    };
    const auto rows = [&](const RecordPiece& piece, RowWriter& w) {
        transaction_rows(piece, customers, format, w);
    };
    // The pairs name columns by index, so the table shows the last name (2) before the first (1),
    // and ends with its own description (14).
    const RowsOf listing{format,
                         transaction_listing(),
                         {{0, 6}, {2, 10}, {1, 8}, {12, 9}, {6, 9}, {10, 7}, {14, 18}}};
    return write_pieces(listing, next, rows, out) ? ToolStatus::ok : ToolStatus::unusable;
}

}  // namespace

ToolStatus run_list(FilePort& files, Command what, Format format, std::ostream& out,
                    std::ostream& err) {
    RecordStream names(files, customer_layout.record_length);
    RecordStream master(files, transaction_layout.record_length);
    if (!open_data_file(names, customer_file_name, err)) return ToolStatus::unusable;
    // master.DAT is opened only for its own listing, so customers can be listed when it is
    // missing.
    if (what == Command::list_transactions && !open_data_file(master, transaction_file_name, err))
        return ToolStatus::unusable;
    try {
        const ToolStatus listed = what == Command::list_customers
                                      ? list_customers(names, format, out)
                                      : list_transactions(names, master, format, out);
        names.verify_unchanged();
        master.verify_unchanged();
        return listed;
    } catch (const RuntimeFailure& f) {
        err << reading_failed(f) << '\n';
        return ToolStatus::unusable;
    } catch (const DataChanged& c) {
        err << reading_failed(c) << '\n';
        return ToolStatus::unusable;
    }
}

}  // namespace acctstmt::datatool
