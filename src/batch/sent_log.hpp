#pragma once
// The log of the messages a server has accepted, one line each, written before the next is
// sent: a run with the log sends none of them again.
//
// A line: time, customer record, last name, first name, address, Message-ID and the server's
// reply, separated by tabs; "#" lines are comments.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/result.hpp"
#include "platform/mail_port.hpp"

namespace acctstmt::batch {

class SentLog {
public:
    // The log's text so far; fails with "LINE: why" on a line it cannot read. A cut-off last
    // line (a run stopped while writing it) is passed over: the journal has that message as
    // uncertain.
    static Result<SentLog> read(std::string_view text);

    // The line that lists customer `record` with these names (as the log writes them); 0 when
    // none does.
    std::size_t line_of(std::uint32_t record, std::string_view last, std::string_view first) const;

    std::size_t size() const { return lines_.size(); }

    // The server's reply to the message of this Message-ID, when the log lists it.
    const std::string* reply_of(std::string_view message_id) const;

    // The comment a new log begins with.
    static std::string heading();

    // The line of one accepted message.
    static std::string line(const MailAnswer& answer, std::uint32_t record, std::string_view last,
                            std::string_view first, std::string_view address);

private:
    std::unordered_map<std::string, std::size_t> lines_;    // record and names: the line
    std::unordered_map<std::string, std::string> replies_;  // Message-ID: the server's reply
};

}  // namespace acctstmt::batch
