#pragma once
// A mail server as the month-end run sees it: one connection, logged in once, that takes one
// message after another. Answers say what became of a message, never how the wire said it.

#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace acctstmt {

// Where and how to connect.
struct MailServer {
    std::string url;           // smtp://HOST:PORT (STARTTLS) or smtps://HOST:PORT
    std::string user;          // none: no login
    std::string password;      // never shown
    std::string ca_file;       // none: the system's trusted certificates
    bool allow_plain = false;  // smtp:// may go on without TLS when the server has none
};

// One message, its header lines ready to send (encoded, no line ends).
struct MailMessage {
    std::string sender;                // the envelope's sender address
    std::string recipient;             // the envelope's one recipient address
    std::vector<std::string> headers;  // From, To, Subject; Date and Message-ID are the port's
    std::string text;                  // the body text, UTF-8
    std::string attachment_name;
    std::string_view attachment;  // a PDF
    std::string message_id;       // the caller's (new_message_id): a message sent again has it too
};

// What became of a message.
struct MailAnswer {
    enum class Kind {
        accepted,   // the server took it
        refused,    // the server refused this message or recipient for good
        failed,     // nothing more can be sent: unreachable, login refused, a temporary refusal
        uncertain,  // its end went to the server, whose reply never came: it may have been taken
    };
    Kind kind = Kind::failed;
    std::string reply;       // the server's last reply line, or why for people
    std::string message_id;  // the Message-ID it was sent with
    std::string time;        // accepted: when, as "YYYY-MM-DDTHH:MM:SS+HHMM"
};

class MailPort {
public:
    virtual ~MailPort() = default;
    // Connects and logs in, so that a server that is not there, or a wrong password, is said
    // before anything is made.
    virtual Outcome connect() = 0;
    // A Message-ID no other message has, in the sender's domain.
    virtual std::string new_message_id(const std::string& sender) = 0;
    virtual MailAnswer send(const MailMessage& message) = 0;
};

// A file that lines are appended to, each on the disk before the call returns.
class AppendFile {
public:
    virtual ~AppendFile() = default;
    virtual Outcome append(std::string_view line) = 0;
    // A line whose loss in a power cut costs only doing its work again: written at once (a
    // killed process loses none), flushed to the disk only with the next append().
    virtual Outcome append_lazily(std::string_view line) { return append(line); }
};

}  // namespace acctstmt
