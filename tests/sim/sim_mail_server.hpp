#pragma once
// A mail server that takes every message and keeps it, across the lives of the process that
// sent them: what it took is received, whether or not its reply reached the sender.
//
//   sim::SimMailServer server(clock);
//   ... the run mails (it is a MailPort) ...
//   server.kept()           // every message taken, in order

#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/mail_port.hpp"

namespace acctstmt::sim {

class SimMailServer : public MailPort {
public:
    explicit SimMailServer(Clock& clock) : clock_(clock) {}

    struct Kept {
        std::string recipient;
        std::string message_id;
        std::string attachment_name;
        std::string attachment;
    };

    Outcome connect() override { return {}; }
    // Unique across the lives: the server's own count.
    std::string new_message_id(const std::string& sender) override;
    MailAnswer send(const MailMessage& message) override;

    const std::vector<Kept>& kept() const { return kept_; }

private:
    Clock& clock_;
    std::vector<Kept> kept_;
    int ids_ = 0;
};

}  // namespace acctstmt::sim
