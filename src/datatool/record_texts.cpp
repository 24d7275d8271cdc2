#include "datatool/record_texts.hpp"

#include <algorithm>
#include <ostream>

#include "data/text_value.hpp"
#include "rows/export_text.hpp"

namespace acctstmt::datatool {

std::string reading_failed(const RuntimeFailure& failure) {
    return std::string(program) +
           ": reading the data files: " + std::string(failure_message(failure.number()));
}

bool read_whole_file(FilePort& files, const char* name, int record_length, std::string& bytes,
                     std::ostream& err) {
    RecordStream stream(files, record_length);
    if (!open_data_file(stream, name, err)) return false;
    try {
        bytes = stream.whole();
    } catch (const RuntimeFailure& f) {
        err << reading_failed(f) << '\n';
        return false;
    }
    return true;
}

std::string quoted(std::string_view field) { return '"' + visible_field(field) + '"'; }

std::string quoted_amount(std::string_view field) {
    const std::size_t begin = field.find_first_not_of(' ');
    return quoted(begin == std::string_view::npos ? std::string_view() : field.substr(begin));
}

std::string names_of(std::string_view last, std::string_view first) {
    return visible_field(last) + ' ' + visible_field(first);
}

std::string failure_text(const RuntimeFailure& failure, TransactionFields record) {
    const std::string_view part = part_name(failure.part());
    std::string text(part);
    for (const AmountField& a : amount_fields) {
        if (part != a.name) continue;
        text += ' ' + quoted_amount((record.*a.text)());
    }
    return text + ": " + std::string(failure_message(failure.number()));
}

StoredRecord stored_record(TransactionFields record) {
    StoredRecord s;
    const auto failed = [&](const RuntimeFailure& f) {
        s.failures.push_back({part_name(f.part()), f.number(), failure_text(f, record)});
    };
    for (std::size_t k = 0; k < amount_fields.size(); ++k) {
        const AmountField& a = amount_fields[k];
        try {
            s.fields[k] = store_number(text_value((record.*a.text)()), a.step);
        } catch (RuntimeFailure& f) {
            f.name_part(a.step);
            failed(f);
        }
    }
    if (!s.failures.empty()) return s;
    try {
        TransactionAmounts amounts;
        store_amounts(record, amounts);
        s.net = amounts.net_amount;
    } catch (const RuntimeFailure& f) {
        failed(f);
    }
    return s;
}

std::array<std::uint8_t, transaction_layout.record_length> whole_transaction(
    std::string_view record) {
    std::array<std::uint8_t, transaction_layout.record_length> whole{};
    std::copy(record.begin(), record.end(), whole.begin());
    return whole;
}

}  // namespace acctstmt::datatool
