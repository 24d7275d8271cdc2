#pragma once
// The mail settings file: one "key = value" a line, "#" comment lines. It holds a password, so
// it is read only when no one else can read it (the caller's check), and no message of this
// file ever shows a value.

#include <string>
#include <string_view>

#include "base/result.hpp"
#include "batch/mail_message.hpp"
#include "platform/mail_port.hpp"

namespace acctstmt::batch {

struct MailSettings {
    MailServer server;
    Sender sender;                                 // from
    std::string subject = "Statement of account";  // a template
    std::string text_file;                         // the text's template; none: the built-in text
};

// The settings from the file's text; fails with "LINE: why" or, for a key left out, "why".
Result<MailSettings> parse_mail_settings(std::string_view text);

}  // namespace acctstmt::batch
