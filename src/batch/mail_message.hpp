#pragma once
// A statement as a mail: the addresses it may go to, its header texts and the text that goes
// with the PDF.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/mail_port.hpp"

namespace acctstmt::batch {

// An address this program sends to: LOCAL@DOMAIN in ASCII, the domain with a dot in it, no
// blanks, quotes or comments.
bool is_mail_address(std::string_view text);

// A header's text as it may stand in a mail: as it is when it is plain ASCII, else as
// RFC 2047 encoded words.
std::string header_text(std::string_view utf8);

// A sender as the settings give it ("billing@shop.example" or "Shop <billing@shop.example>"):
// the From header's value, and the address alone.
struct Sender {
    std::string header;
    std::string address;
};
Result<Sender> sender_of(std::string_view from);

// What the texts of a mail may name in braces: {first_name}, {last_name}, {balance_due} (as the
// statement prints it) and {date} (the statement's date).
struct MailFields {
    std::string first_name;
    std::string last_name;
    std::string balance_due;
    std::string date;
};

// The text of the mail when the settings name none.
extern const char* const default_mail_text;

// A subject or text made for people: UTF-8 whose braces name only the fields above. Fails
// saying why otherwise.
Outcome check_mail_template(std::string_view text);

// The template with its fields filled in.
std::string fill_mail_template(std::string_view text, const MailFields& fields);

// The whole message of one statement.
struct StatementMail {
    const Sender& sender;
    std::string_view subject;  // templates
    std::string_view text;
    const MailFields& fields;
    std::string_view address;
    std::string pdf_name;
    std::string_view pdf;
};
MailMessage statement_message(const StatementMail& mail);

}  // namespace acctstmt::batch
