/*
 * Accepts each message, keeps a copy and answers with the number kept so far as its queue number.
 */
#include "sim/sim_mail_server.hpp"

namespace acctstmt::sim {

// Takes the sender's domain from its first @ on, or a fixed one when there is none; the count goes
// up first, so ids start at 1.
std::string SimMailServer::new_message_id(const std::string& sender) {
    const std::size_t at = sender.find('@');
    return '<' + std::to_string(++ids_) + ".sim" +
           (at == std::string::npos ? std::string("@sim.example") : sender.substr(at)) + '>';
}

MailAnswer SimMailServer::send(const MailMessage& message) {
    kept_.push_back({message.recipient, message.message_id, message.attachment_name,
                     std::string(message.attachment)});
    return {MailAnswer::Kind::accepted, "250 2.0.0 queued as " + std::to_string(kept_.size()),
            message.message_id, clock_.timestamp() + "+0000"};
}

}  // namespace acctstmt::sim
