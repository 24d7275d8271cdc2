#include "system/curl_mail.hpp"

#include <curl/curl.h>
#include <sys/random.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace acctstmt {

struct CurlMail::Handle {
    CURL* curl = nullptr;
    std::array<char, CURL_ERROR_SIZE> error{};
    std::string last_reply;    // the server's last reply line
    std::string last_command;  // the verb of the last command sent, never its argument
    bool quitting = false;     // the goodbye has been sent
    bool in_message = false;   // a message is under way: a first stop request lets it finish
    bool body_sent = false;    // the server took DATA: the message's end may reach it
    bool final_reply = false;  // the server replied after the message
    std::function<int()>* stops = nullptr;
    std::chrono::steady_clock::time_point first_stop{};  // when a stop was first seen

    // Nothing of the message before is kept for the next.
    void begin_message() {
        error[0] = '\0';
        last_reply.clear();
        last_command.clear();
        quitting = false;
        in_message = true;
        body_sent = false;
        final_reply = false;
        first_stop = {};
    }
};

namespace {

// The first word of a line the client sent: what was asked, without what it carried (a
// login's line carries the password).
std::string verb_of(std::string_view line) {
    const std::size_t end = line.find_first_of(" :\r\n");
    return std::string(line.substr(0, end));
}

// A reply line fit for a log and a message: no control characters.
std::string clean_reply(std::string_view line) {
    std::string out;
    for (char c : line) out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
    return out;
}

int on_debug(CURL*, curl_infotype type, char* data, std::size_t size, void* user) {
    auto* h = static_cast<CurlMail::Handle*>(user);
    const std::string_view text(data, size);
    if (type == CURLINFO_HEADER_IN) {
        // A reply may come as several lines; the last one is the reply's end.
        std::string_view last = text;
        while (!last.empty() && (last.back() == '\n' || last.back() == '\r')) last.remove_suffix(1);
        const std::size_t start = last.rfind('\n');
        if (start != std::string_view::npos) last.remove_prefix(start + 1);
        // The goodbye after a failure says nothing of the failure.
        if (!last.empty() && !h->quitting) h->last_reply = clean_reply(last);
        if (h->last_command == "DATA" && last.substr(0, 3) == "354")
            h->body_sent = true;
        else if (h->body_sent)
            h->final_reply = true;
    } else if (type == CURLINFO_HEADER_OUT) {
        // Only the commands are kept: a login's continuation lines carry the password.
        const std::string verb = verb_of(text);
        if (verb == "QUIT") h->quitting = true;
        for (const char* command :
             {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "NOOP", "RSET"})
            if (verb == command) h->last_command = verb;
    }
    return 0;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* h = static_cast<CurlMail::Handle*>(user);
    const int stops = h->stops && *h->stops ? (*h->stops)() : 0;
    if (stops == 0) return 0;
    if (!h->in_message || stops > 1) return 1;
    // Cut short, a message whose end has gone would be lost track of: it is let finish.
    const auto now = std::chrono::steady_clock::now();
    if (h->first_stop == std::chrono::steady_clock::time_point{}) h->first_stop = now;
    return now - h->first_stop > std::chrono::seconds(CurlMail::finish_bound_seconds) ? 1 : 0;
}

std::size_t discard(char*, std::size_t size, std::size_t n, void*) { return size * n; }

// The local time in the forms the mail needs.
struct Stamp {
    std::string date;     // the Date header's: "Thu, 24 Dec 2026 18:50:00 +0000"
    std::string iso;      // the log's: "2026-12-24T18:50:00+0000"
    std::string compact;  // the Message-ID's: "20261224185000"
};

Stamp stamp_now() {
    // The header's day and month names are English whatever the locale says.
    static constexpr std::array<const char*, 7> days{"Sun", "Mon", "Tue", "Wed",
                                                     "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    std::array<char, 8> zone{};
    std::strftime(zone.data(), zone.size(), "%z", &t);
    std::array<char, 160> date{};
    std::snprintf(date.data(), date.size(), "%s, %02d %s %04d %02d:%02d:%02d %s", days[t.tm_wday],
                  t.tm_mday, months[t.tm_mon], t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec,
                  zone.data());
    std::array<char, 40> iso{};
    std::strftime(iso.data(), iso.size(), "%Y-%m-%dT%H:%M:%S%z", &t);
    std::array<char, 32> compact{};
    std::strftime(compact.data(), compact.size(), "%Y%m%d%H%M%S", &t);
    return {date.data(), iso.data(), compact.data()};
}

// A Message-ID no other message has: the time, random bytes and the sender's domain.
std::string message_id(const std::string& sender, const std::string& when) {
    std::array<unsigned char, 12> random{};
    if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
        // Without the kernel's randomness the clock's finest reading still tells runs apart.
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        for (std::size_t i = 0; i < random.size(); ++i)
            random[i] = static_cast<unsigned char>((ts.tv_nsec >> (i % 4 * 8)) ^ (i * 37));
    }
    std::string hex;
    for (unsigned char b : random) {
        static constexpr std::string_view digits = "0123456789abcdef";
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    const std::size_t at = sender.rfind('@');
    const std::string domain = at == std::string::npos ? "localhost" : sender.substr(at + 1);
    return '<' + when + '.' + hex + '@' + domain + '>';
}

// Lines end in CR LF in a mail: the encoder keeps those as line ends.
std::string with_crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

Slist slist_of(const std::vector<std::string>& lines) {
    curl_slist* list = nullptr;
    for (const std::string& line : lines) {
        curl_slist* longer = curl_slist_append(list, line.c_str());
        if (longer == nullptr) {
            curl_slist_free_all(list);
            return nullptr;
        }
        list = longer;
    }
    return Slist(list);
}

struct MimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

}  // namespace

CurlMail::CurlMail(MailServer server) : server_(std::move(server)), handle_(new Handle) {
    static const CURLcode global = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (global != CURLE_OK) return;
    handle_->curl = curl_easy_init();
    handle_->stops = &stops_;
    CURL* c = handle_->curl;
    if (c == nullptr) return;
    curl_easy_setopt(c, CURLOPT_URL, server_.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_USE_SSL,
                     static_cast<long>(server_.allow_plain ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    if (!server_.user.empty()) {
        curl_easy_setopt(c, CURLOPT_USERNAME, server_.user.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, server_.password.c_str());
    }
    if (!server_.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, server_.ca_file.c_str());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, handle_->error.data());
    // The exchange is watched for the replies and the stage a failure came at; nothing of it
    // is shown or kept.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, on_debug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, handle_.get());
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, handle_.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, 120L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 120L);
}

CurlMail::~CurlMail() {
    if (handle_->curl != nullptr) curl_easy_cleanup(handle_->curl);
}

namespace {

// Why a transfer failed, for people: curl's words and the server's last reply.
std::string why_failed(CURLcode code, const CurlMail::Handle& h) {
    std::string why = h.error[0] != '\0' ? h.error.data() : curl_easy_strerror(code);
    switch (code) {
    case CURLE_LOGIN_DENIED: why = "the server refused the user name or password"; break;
    case CURLE_USE_SSL_FAILED:
        why = "the server offers no TLS (allow-plain = yes lets a local server go without)";
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
        why = "the server's certificate is not trusted: " + why;
        break;
    default:
        // A refusal in the server's own words says more than libcurl's ("Weird server reply").
        if (!h.last_reply.empty() && (h.last_reply[0] == '4' || h.last_reply[0] == '5'))
            return "the server answered \"" + h.last_reply + "\"";
        break;
    }
    if (!h.last_reply.empty() && why.find(h.last_reply) == std::string::npos)
        why += " (" + h.last_reply + ")";
    return why;
}

}  // namespace

Outcome CurlMail::connect() {
    CURL* c = handle_->curl;
    if (c == nullptr) return failed("libcurl could not be set up");
    // A command that asks nothing makes the connection and the login; it stays for the mail.
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, "NOOP");
    handle_->error[0] = '\0';
    handle_->last_reply.clear();
    handle_->quitting = false;
    const CURLcode code = curl_easy_perform(c);
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
    if (code != CURLE_OK) return failed(why_failed(code, *handle_));
    return {};
}

namespace {

// What became of a message, from the transfer's end, the server's last status and what the
// exchange showed.
MailAnswer answer_of(CURLcode code, long status, const CurlMail::Handle& h, const std::string& time,
                     MailAnswer answer) {
    if (code == CURLE_OK) {
        answer.kind = MailAnswer::Kind::accepted;
        answer.reply = h.last_reply;
        answer.time = time;
        return answer;
    }
    // The message's end may have reached the server: whether it took it is not known.
    if (h.body_sent && !h.final_reply) {
        answer.kind = MailAnswer::Kind::uncertain;
        answer.reply = why_failed(code, h) + " after the message was sent";
        return answer;
    }
    // Refused for good at the recipient or the message itself: this message will never go,
    // the next may. At the sender, or for now, none will.
    const std::string& at = h.last_command;
    const bool for_good = status >= 500 && status <= 599 && (at == "RCPT" || at == "DATA");
    answer.kind = for_good ? MailAnswer::Kind::refused : MailAnswer::Kind::failed;
    answer.reply = for_good ? h.last_reply : why_failed(code, h);
    return answer;
}

}  // namespace

std::string CurlMail::new_message_id(const std::string& sender) {
    return message_id(sender, stamp_now().compact);
}

MailAnswer CurlMail::send(const MailMessage& message) {
    CURL* c = handle_->curl;
    MailAnswer answer;
    if (c == nullptr) {
        answer.reply = "libcurl could not be set up";
        return answer;
    }
    const Stamp when = stamp_now();
    const std::string id =
        message.message_id.empty() ? new_message_id(message.sender) : message.message_id;
    answer.message_id = id;
    std::vector<std::string> lines = message.headers;
    lines.push_back("Date: " + when.date);
    lines.push_back("Message-ID: " + id);
    const Slist headers = slist_of(lines);
    const Slist recipients = slist_of({'<' + message.recipient + '>'});
    const std::unique_ptr<curl_mime, MimeDeleter> mime(curl_mime_init(c));
    if (!headers || !recipients || !mime) {
        answer.reply = "out of memory";
        return answer;
    }
    const std::string body = with_crlf(message.text);
    curl_mimepart* text = curl_mime_addpart(mime.get());
    curl_mime_data(text, body.data(), body.size());
    curl_mime_type(text, "text/plain; charset=UTF-8");
    curl_mime_encoder(text, "quoted-printable");
    curl_mimepart* pdf = curl_mime_addpart(mime.get());
    curl_mime_data(pdf, message.attachment.data(), message.attachment.size());
    curl_mime_type(pdf, "application/pdf");
    curl_mime_filename(pdf, message.attachment_name.c_str());
    curl_mime_encoder(pdf, "base64");

    const std::string sender = '<' + message.sender + '>';
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, sender.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_MIMEPOST, mime.get());
    handle_->begin_message();
    const CURLcode code = curl_easy_perform(c);
    handle_->in_message = false;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_setopt(c, CURLOPT_MIMEPOST, nullptr);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, nullptr);
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, nullptr);
    return answer_of(code, status, *handle_, when.iso, std::move(answer));
}

}  // namespace acctstmt
