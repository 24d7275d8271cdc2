#pragma once
// The mail port on libcurl's SMTP: STARTTLS or implicit TLS, a login, MIME messages, one
// connection kept for all of them.

#include <functional>
#include <memory>
#include <string>

#include "platform/mail_port.hpp"

namespace acctstmt {

class CurlMail : public MailPort {
public:
    explicit CurlMail(MailServer server);
    CurlMail(const CurlMail&) = delete;
    CurlMail& operator=(const CurlMail&) = delete;
    ~CurlMail() override;  // says goodbye to the server

    // How many times the program was asked to stop. A wait for the server is cut short at the
    // first, but a message under way is let finish, up to its reply: only a second request,
    // or a reply that takes longer than `finish_bound`, cuts it short.
    void set_stop_requests(std::function<int()> stops) { stops_ = std::move(stops); }
    static constexpr int finish_bound_seconds = 60;

    Outcome connect() override;
    std::string new_message_id(const std::string& sender) override;
    MailAnswer send(const MailMessage& message) override;

    struct Handle;  // libcurl's, and what its callbacks keep

private:
    MailServer server_;
    std::function<int()> stops_;
    std::unique_ptr<Handle> handle_;
};

}  // namespace acctstmt
