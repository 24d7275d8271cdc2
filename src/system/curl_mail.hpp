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

    // A wait for the server that this answers true to is cut short.
    void set_stop_request(std::function<bool()> stop) { stop_ = std::move(stop); }

    Outcome connect() override;
    MailAnswer send(const MailMessage& message) override;

    struct Handle;  // libcurl's, and what its callbacks keep

private:
    MailServer server_;
    std::function<bool()> stop_;
    std::unique_ptr<Handle> handle_;
};

}  // namespace acctstmt
