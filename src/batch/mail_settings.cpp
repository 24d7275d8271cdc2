#include "batch/mail_settings.hpp"

#include <set>

#include "base/text.hpp"
#include "rows/export_text.hpp"

namespace acctstmt::batch {

namespace {

// One key's value taken into the settings; why not, if it cannot be.
std::string take(MailSettings& s, std::string_view key, std::string_view value) {
    if (key == "url") {
        if (value.substr(0, 7) != "smtp://" && value.substr(0, 8) != "smtps://")
            return "the url is smtp://HOST:PORT or smtps://HOST:PORT";
        // A login in the address would be shown wherever the address is.
        const std::string_view rest = value.substr(value.find("//") + 2);
        if (rest.substr(0, rest.find('/')).find('@') != std::string_view::npos)
            return "the url holds a login: give it as user and password";
        s.server.url = value;
    } else if (key == "user") {
        s.server.user = value;
    } else if (key == "password") {
        s.server.password = value;
    } else if (key == "from") {
        Result<Sender> sender = sender_of(value);
        if (!sender) return "from: " + sender.why();
        s.sender = sender.value();
    } else if (key == "subject") {
        if (const Outcome ok = check_mail_template(value); !ok) return "subject: " + ok.why();
        // Even folded, a header line holds at most 998 characters between its blanks.
        if (utf8_length(value) > 998)
            return "subject: " + std::to_string(utf8_length(value)) + " characters, at most 998";
        s.subject = value;
    } else if (key == "text") {
        s.text_file = value;
    } else if (key == "ca-file") {
        s.server.ca_file = value;
    } else if (key == "allow-plain") {
        if (value != "yes" && value != "no") return "allow-plain is yes or no";
        s.server.allow_plain = value == "yes";
    } else {
        return "'" + std::string(key).substr(0, 40) +
               "' is no setting (url, user, password, from, subject, text, ca-file, "
               "allow-plain)";
    }
    return {};
}

// Whether the url's host is this machine, which no one on the way can come between.
bool on_this_machine(std::string_view url) {
    std::string_view host = url.substr(url.find("://") + 3);
    if (host.substr(0, 1) == "[") {
        host = host.substr(1, host.find(']') - 1);
    } else {
        host = host.substr(0, host.find_first_of(":/"));
    }
    return host == "localhost" || host == "::1" || host.substr(0, 4) == "127.";
}

}  // namespace

Result<MailSettings> parse_mail_settings(std::string_view text) {
    MailSettings s;
    std::set<std::string, std::less<>> seen;
    std::size_t line = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        // A file saved with CR LF line ends reads the same.
        const std::string_view one = trimmed(text.substr(at, end - at), " \t\r");
        at = end + 1;
        ++line;
        if (one.empty() || one.front() == '#') continue;
        const std::size_t equals = one.find('=');
        if (equals == std::string_view::npos) return at_line(line, "not key = value");
        const std::string_view key = trimmed(one.substr(0, equals), " \t\r");
        const std::string_view value = trimmed(one.substr(equals + 1), " \t\r");
        if (!seen.insert(std::string(key)).second)
            return at_line(line, std::string(key).substr(0, 40) + " is set twice");
        if (const std::string why = take(s, key, value); !why.empty()) return at_line(line, why);
    }
    if (s.server.url.empty()) return failed("no url = smtp://HOST:PORT (or smtps://)");
    if (s.sender.address.empty()) return failed("no from = the sender's address");
    if (s.server.user.empty() != s.server.password.empty())
        return failed(s.server.user.empty() ? "a password without a user"
                                            : "a user without a password");
    // Where the server's offer of TLS can be taken away on the way, a login may go in clear.
    if (s.server.allow_plain && !s.server.user.empty() && !on_this_machine(s.server.url))
        return failed(
            "allow-plain = yes with a login: the password would go in clear if the "
            "server's TLS were taken away on the way; only for a server on this "
            "machine (127.0.0.1, ::1, localhost)");
    return s;
}

}  // namespace acctstmt::batch
