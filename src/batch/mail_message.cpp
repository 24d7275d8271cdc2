/*
 * Turns a customer's fields, the templates and a PDF into a MailMessage, and checks the addresses
 * and templates that go in. The settings pass through sender_of and check_mail_template
 * beforehand; statement_message then fills the templates, encodes or quotes each header text as
 * needed, and folds the lines last. Filling must come before encoding, since braces could not be
 * found inside base64 and a customer's name may itself need encoding. The functions keep no state
 * between calls.
 */
#include "batch/mail_message.hpp"

#include <array>

#include "base/text.hpp"
#include "console/cp437.hpp"

namespace acctstmt::batch {

// prepare_mail checks only a text read from a file, so the braces here must name known fields: an
// unknown one would be mailed as it stands.
const char* const default_mail_text =
    "Dear {first_name} {last_name},\n"
    "\n"
    "attached is your statement of account of {date}.\n"
    "The balance due is {balance_due}.\n";

namespace {

// The fields a text may name, and where each one's value is.
struct Field {
    std::string_view name;
    std::string MailFields::*value;
};
// The message in check_mail_template lists these names too, so a new field goes in both places.
constexpr std::array<Field, 4> fields_known{{{"first_name", &MailFields::first_name},
                                             {"last_name", &MailFields::last_name},
                                             {"balance_due", &MailFields::balance_due},
                                             {"date", &MailFields::date}}};

const Field* field_named(std::string_view name) {
    for (const Field& field : fields_known)
        if (field.name == name) return &field;
    return nullptr;
}

bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The characters an address's local part may have besides letters and digits (RFC 5322 atext).
bool is_atext(char c) {
    return is_alnum(c) || std::string_view("!#$%&'*+/=?^_`{|}~-").find(c) != std::string_view::npos;
}

bool is_local_part(std::string_view local) {
    if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.' ||
        local.find("..") != std::string_view::npos)
        return false;
    for (char c : local)
        if (c != '.' && !is_atext(c)) return false;
    return true;
}

bool is_domain(std::string_view domain) {
    if (domain.find('.') == std::string_view::npos) return false;
    // Runs while at <= size, so a final dot leaves one more, empty label to refuse:
    // "shop.example." has size 13, and at becomes 13 after the second label.
    for (std::size_t at = 0; at <= domain.size();) {
        std::size_t end = domain.find('.', at);
        if (end == std::string_view::npos) end = domain.size();
        const std::string_view label = domain.substr(at, end - at);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        for (char c : label)
            if (!is_alnum(c) && c != '-') return false;
        at = end + 1;
    }
    return true;
}

// Bytes above 0x7F fail whether char is signed (negative, so below 0x20) or unsigned. Control
// characters fail too, so a line end in a name is encoded as base64 instead of starting a header
// line of its own.
bool plain_ascii(std::string_view text) {
    for (char c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// Where the UTF-8 character starting at `at` ends; `at` itself when it is no such character.
std::size_t utf8_end(std::string_view text, std::size_t at) {
    const auto character = utf8_character(text, at);
    return character ? at + character->second : at;
}

std::string base64(std::string_view bytes) {
    static constexpr std::string_view digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Takes three bytes as 24 bits and writes four digits of six bits each, with '=' where a byte
    // is missing: "M" is 0x4D0000, which gives digits 19 and 16 and two pads, "TQ==".
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 2]);
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// The longest word a header line can hold once folded: longer ones go as encoded words.
constexpr std::size_t longest_word = 75;

// Whether a header's text must go as encoded words: not plain ASCII, a word too long to fold,
// or what a reader would take for an encoded word ("=?UTF-8?Q?ADMIN?=") and decode.
bool needs_encoding(std::string_view utf8) {
    if (!plain_ascii(utf8) || utf8.find("=?") != std::string_view::npos) return true;
    std::size_t word = 0;
    for (const char c : utf8) {
        word = c == ' ' ? 0 : word + 1;
        if (word > longest_word) return true;
    }
    return false;
}

// A header line folded (RFC 5322): a line end before the blank where the line would pass 78
// characters.
std::string folded(std::string_view line) {
    constexpr std::size_t width = 78;
    std::string out;
    std::size_t line_start = 0;
    for (std::size_t at = 0; at <= line.size();) {
        std::size_t blank = line.find(' ', at);
        if (blank == std::string_view::npos) blank = line.size();
        const std::string_view word = line.substr(at, blank - at);
        if (at > 0) {
            // The 1 is the blank before the word: 70 characters and a word of 7 make 78 and stay,
            // a word of 8 goes to the next line. The blank is still written after the line end,
            // since a continuation line must begin with one.
            if (out.size() - line_start + 1 + word.size() > width && out.size() > line_start) {
                out += "\r\n";
                line_start = out.size();
            }
            out += ' ';
        }
        out += word;
        at = blank + 1;
    }
    return out;
}

// A name before an address: as it is, quoted when it has characters with a meaning there,
// encoded when it is not plain ASCII.
std::string display_name(std::string_view utf8) {
    // Encoding is decided before quoting because an encoded word inside quotes is not decoded by
    // readers.
    if (needs_encoding(utf8)) return header_text(utf8);
    bool plain = true;
    for (char c : utf8)
        if (!is_atext(c) && c != ' ') plain = false;
    if (plain) return std::string(utf8);
    std::string quoted = "\"";
    for (char c : utf8) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace

bool is_mail_address(std::string_view text) {
    // The last '@' splits the text; an earlier one lands in the local part, where is_atext refuses
    // it.
    const std::size_t at = text.rfind('@');
    return text.size() <= 254 && at != std::string_view::npos &&
           is_local_part(text.substr(0, at)) && is_domain(text.substr(at + 1));
}

std::string header_text(std::string_view utf8) {
    if (!needs_encoding(utf8)) return std::string(utf8);
    // Encoded words of at most 75 characters, each of whole characters.
    std::string out;
    for (std::size_t at = 0; at < utf8.size();) {
        std::size_t end = at;
        while (end < utf8.size()) {
            std::size_t next = utf8_end(utf8, end);
            if (next == end) next = end + 1;  // a stray byte goes on its own
            // 45 bytes make 60 base64 digits, and with the 12 characters around them a word of 72.
            // The cut falls before the character that would pass 45, so 50 two-byte characters go
            // as 44, 44 and 12 bytes.
            if (next - at > 45 && end > at) break;
            end = next;
        }
        // Readers drop the blank between two encoded words, and folded can break the line there;
        // the text's own blanks are inside the base64.
        if (!out.empty()) out += ' ';
        out += "=?UTF-8?B?" + base64(utf8.substr(at, end - at)) + "?=";
        at = end;
    }
    return out;
}

Result<Sender> sender_of(std::string_view from) {
    from = trimmed(from);
    const std::size_t open = from.find('<');
    if (open == std::string_view::npos) {
        if (!is_mail_address(from))
            return failed("'" + std::string(from) + "' is not a mail address");
        return Sender{std::string(from), std::string(from)};
    }
    if (from.back() != '>' || from.find('<', open + 1) != std::string_view::npos)
        return failed("'" + std::string(from) + "' is not NAME <ADDRESS>");
    const std::string_view address = from.substr(open + 1, from.size() - open - 2);
    if (!is_mail_address(address))
        return failed("'" + std::string(address) + "' is not a mail address");
    std::string_view name = trimmed(from.substr(0, open));
    // The outer quotes come off because display_name adds its own where needed; the size test
    // keeps a lone quote from serving as both ends.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    std::string header = name.empty() ? "" : display_name(name) + ' ';
    return Sender{header + '<' + std::string(address) + '>', std::string(address)};
}

Outcome check_mail_template(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = utf8_end(text, at);
        if (end == at)
            return failed("byte " + std::to_string(at + 1) + " is not UTF-8 (save it as UTF-8)");
        at = end;
    }
    // Each '{' has to open a known field, with no way to write a literal one; a '}' on its own
    // passes.
    for (std::size_t at = text.find('{'); at != std::string_view::npos;
         at = text.find('{', at + 1)) {
        const std::size_t close = text.find('}', at);
        const std::string_view name =
            close == std::string_view::npos ? text.substr(at) : text.substr(at + 1, close - at - 1);
        if (field_named(name) == nullptr)
            return failed("'{" + std::string(name.substr(0, 30)) +
                          (close == std::string_view::npos ? "" : "}") +
                          "' is no field: the text may name {first_name}, {last_name}, "
                          "{balance_due} and {date}");
    }
    return {};
}

// Goes through the template once and does not look at inserted values again, so a customer named
// {date} keeps that name. What check_mail_template would refuse is copied unchanged.
std::string fill_mail_template(std::string_view text, const MailFields& fields) {
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t open = text.find('{', at);
        const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
        if (close == std::string_view::npos) {
            out += text.substr(at);
            break;
        }
        out += text.substr(at, open - at);
        if (const Field* field = field_named(text.substr(open + 1, close - open - 1)))
            out += fields.*field->value;
        else
            out += text.substr(open, close - open + 1);
        at = close + 1;
    }
    return out;
}

MailMessage statement_message(const StatementMail& mail) {
    const std::string whom = std::string(trimmed(mail.fields.first_name)) + ' ' +
                             std::string(trimmed(mail.fields.last_name));
    // Trimmed again because a missing first or last name leaves a blank at one end; with both
    // missing it is empty, and the To line holds only <ADDRESS>.
    const std::string name(trimmed(whom));
    MailMessage m;
    // Sender and recipient are bare addresses; the names stand only in the headers. mail.address
    // is not checked here and must already be one that is_mail_address accepts.
    m.sender = mail.sender.address;
    m.recipient = std::string(mail.address);
    m.headers = {folded("From: " + mail.sender.header),
                 folded("To: " + (name.empty() ? "" : display_name(name) + ' ') + '<' +
                        std::string(mail.address) + '>'),
                 folded("Subject: " + header_text(fill_mail_template(mail.subject, mail.fields)))};
    m.text = fill_mail_template(mail.text, mail.fields);
    m.attachment_name = mail.pdf_name;
    m.attachment = mail.pdf;
    return m;
}

}  // namespace acctstmt::batch
