/*
 * Turns the log's text into two lookup tables and writes the lines that later fill them. Reading
 * stops at the first bad line, so a caller gets the whole log or a failure. One table finds a line
 * by customer, the other a reply by Message-ID.
 */
#include "batch/sent_log.hpp"

#include <vector>

#include "base/text.hpp"
#include "base/whole_number.hpp"

namespace acctstmt::batch {

namespace {

// Fields split at tabs hold none themselves, so different customers read from a log cannot share a
// key.
std::string key_of(std::uint32_t record, std::string_view last, std::string_view first) {
    return std::to_string(record) + '\t' + std::string(last) + '\t' + std::string(first);
}

}  // namespace

Result<SentLog> SentLog::read(std::string_view text) {
    SentLog log;
    std::size_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        ++number;
        if (end == std::string_view::npos) break;
        const std::string_view one = text.substr(at, end - at);
        at = end + 1;
        if (one.empty() || one.front() == '#') continue;
        const std::vector<std::string_view> f = split_tabs(one);
        const Result<std::uint32_t> record =
            f.size() >= 7 ? record_number("the record", f[1]) : failed("");
        if (!record)
            return at_line(number,
                           "not a line of a sent log (time, record, last name, first name, "
                           "address, Message-ID, reply)");
        log.lines_.emplace(key_of(record.value(), f[2], f[3]), number);
        log.replies_.emplace(std::string(f[5]), std::string(f[6]));
    }
    return log;
}

const std::string* SentLog::reply_of(std::string_view message_id) const {
    const auto it = replies_.find(std::string(message_id));
    return it == replies_.end() ? nullptr : &it->second;
}

std::size_t SentLog::line_of(std::uint32_t record, std::string_view last,
                             std::string_view first) const {
    const auto it = lines_.find(key_of(record, last, first));
    return it == lines_.end() ? 0 : it->second;
}

std::string SentLog::heading() {
    return "# acctstmt-batch sent log: time, record, last name, first name, address, Message-ID, "
           "server's reply\n";
}

std::string SentLog::line(const MailAnswer& answer, std::uint32_t record, std::string_view last,
                          std::string_view first, std::string_view address) {
    const std::string number = std::to_string(record);
    // The order must match the field positions that read() takes.
    return tab_separated(
        {answer.time, number, last, first, address, answer.message_id, answer.reply});
}

}  // namespace acctstmt::batch
