// The month-end run by mail: the addresses it takes, the header texts, the settings, the
// contacts, the sent log, and the run with a mail server that accepts, refuses and fails.

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>
#include <string>
#include <vector>

#include "batch/contacts.hpp"
#include "batch/mail_message.hpp"
#include "batch/mail_settings.hpp"
#include "batch/run.hpp"
#include "batch/sent_log.hpp"
#include "batch/sinks.hpp"
#include "data/customer_file.hpp"
#include "data/transaction_file.hpp"
#include "sim/records.hpp"
#include "sim/sim_platform.hpp"
#include "system/linux_scratch_file.hpp"

using namespace acctstmt;
using namespace acctstmt::batch;

namespace {

// ---- Addresses and header texts

TEST(MailAddresses, OnlyPlainAddressesAreTaken) {
    // The forms that must pass: a dot and a plus sign before the @, several domain labels, an
    // underscore, and a hyphen on either side.
    for (const char* good : {"ann@example.com", "a.b+c@mail.example.co.uk", "x_y-z@a-b.example"})
        EXPECT_TRUE(is_mail_address(good)) << good;
    // Most of these break one rule, such as no domain, no dot in the domain, a dot first or
    // doubled, or a label that starts with a hyphen. The entry with a line end would otherwise add
    // a Bcc header of its own, and the one with a comma would reach two people.
    for (const char* bad :
         {"", "ann", "ann@", "@example.com", "ann@example", "ann@@example.com",
          "ann smith@example.com", ".ann@example.com", "ann..b@example.com", "ann@-example.com",
          "ann@example..com", "\"ann\"@example.com", "ann@example.com\r\nBcc: x@example.com",
          "ann@ex\xC3\xA4mple.com", "<ann@example.com>", "ann@example.com,b@example.com"})
        EXPECT_FALSE(is_mail_address(bad)) << bad;
}

// Decodes encoded words back, to see that nothing was lost or cut inside a character.
std::string decoded(const std::string& header) {
    // The place of a character in this string is its 6-bit value, so 'A' is 0 and '/' is 63.
    static const std::string digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::istringstream words(header);
    // Reading by whitespace drops the blanks between encoded words, as a mail reader does, so a
    // folded header decodes to the same text as one on a single line.
    for (std::string word; words >> word;) {
        // 75 characters is the limit RFC 2047 sets for one encoded word, its markers included.
        EXPECT_LE(word.size(), 75u) << word;
        EXPECT_EQ(word.substr(0, 10), "=?UTF-8?B?");
        // The 12 are the 10 characters of the opening marker and the 2 of the closing "?=".
        // "=?UTF-8?B?TcO8bGxlcg==?=" has 24, which leaves the 12 of "TcO8bGxlcg==".
        const std::string b64 = word.substr(10, word.size() - 12);
        // The low `count` bits of `bits` are those not yet written out. For "TcO8", T (19) and c
        // (28) give 1244 with 12 bits, and 1244 >> 4 is 77, 'M', with 4 bits left. O (14) then
        // completes 0xC3 and 8 (60) completes 0xBC. Older bits are never cleared: the mask hides
        // them, and an unsigned shift may drop them.
        std::uint32_t bits = 0;
        int count = 0;
        // Collected per word, not straight into `out`, so that the last byte of each word can be
        // looked at. A byte whose top two bits are both set starts a UTF-8 character, and one at
        // the end of a word would mean a character cut in two.
        std::string piece;
        for (char c : b64) {
            // Padding ends the data. The 2 or 4 bits then left over never reach a full byte and
            // are dropped.
            if (c == '=') break;
            bits = (bits << 6) | static_cast<std::uint32_t>(digits.find(c));
            count += 6;
            if (count >= 8) {
                count -= 8;
                piece += static_cast<char>((bits >> count) & 0xFF);
            }
        }
        // Each word holds whole characters.
        EXPECT_NE(static_cast<unsigned char>(piece.back()) & 0xC0, 0xC0u) << word;
        out += piece;
    }
    return out;
}

// Checks `header_text` by a round trip through `decoded`, so the test does not fix where the text
// is split into words, only that no word is too long and nothing is lost.
TEST(MailHeaders, PlainTextStaysAndTheRestIsEncodedWhole) {
    EXPECT_EQ(header_text("Statement of account"), "Statement of account");
    for (const std::string& text : {std::string("Kontoauszug f\xC3\xBCr M\xC3\xBCller"),
                                    std::string(40, 'a') + "\xE2\x82\xAC",
                                    [] {
                                        std::string many;
                                        // 60 times 5 bytes makes 300, more than one encoded word
                                        // can carry. Characters of two and three bytes alternate,
                                        // so a split at a fixed number of bytes would soon fall
                                        // inside one.
                                        for (int i = 0; i < 60; ++i) many += "\xC3\xA4\xE2\x82\xAC";
                                        return many;
                                    }(),
                                    std::string("line\r\nBcc: x@example.com")}) {
        const std::string header = header_text(text);
        // A raw line end in the result would let the "Bcc:" of the last text start a header of its
        // own. Encoded, the line end is just data and still comes back in the round trip.
        EXPECT_EQ(header.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(decoded(header), text);
    }
}

// Long headers are folded so that no line passes 78 characters (a server refuses lines of
// over 998), and unfold to what they were; a word too long to fold, and a text a reader would
// take for an encoded word, go as encoded words.
TEST(MailHeaders, LongHeadersAreFoldedAndLookalikesEncoded) {
    // Gives "word0 word1 ..." of 2289 characters, well over the 998 of one line, but with a blank
    // every few characters where it can be folded.
    std::string words;
    for (int i = 0; i < 300; ++i) words += (i ? " " : "") + std::string("word") + std::to_string(i);
    // `encoded` tells whether the subject must come out as encoded words. The 1500 x's have no
    // blank to fold at, and the third subject is plain ASCII that a mail reader would decode.
    const struct {
        std::string subject;
        bool encoded;
    } cases[] = {{words, false},
                 {std::string(1500, 'x'), true},
                 {"=?UTF-8?Q?ADMIN?=", true},
                 {"Statement of account", false}};
    const Sender sender{"Shop <b@shop.example>", "b@shop.example"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject.substr(0, 20));
        const MailMessage m = statement_message({sender,
                                                 c.subject,
                                                 "t",
                                                 {"ANN", "LEE", "1.00", "12-24-2026"},
                                                 "a@example.com",
                                                 "x",
                                                 ""});
        // The headers come in the order From, To, Subject, so index 2 is the subject.
        const std::string& header = m.headers[2];
        // `start` is the beginning of the current line within the folded header and `stop` its
        // end, without the line end itself.
        std::size_t start = 0;
        for (std::size_t end = header.find("\r\n"); start <= header.size();
             start = end + 2, end = header.find("\r\n", start)) {
            const std::size_t stop = end == std::string::npos ? header.size() : end;
            EXPECT_LE(stop - start, 78U);
            // A continuation line must begin with a blank, or a server would read it as a new
            // header. The first line begins with the header's name instead.
            if (start > 0) {
                EXPECT_EQ(header[start], ' ');
            }
            // This has to leave before the loop's step: npos + 2 wraps round to 1, and the walk
            // would start again inside the first line.
            if (end == std::string::npos) break;
        }
        // Unfolding takes out the line ends alone. The blank after each one belongs to the text,
        // so the plain subjects can be compared exactly.
        std::string unfolded = header;
        for (std::size_t at; (at = unfolded.find("\r\n")) != std::string::npos;)
            unfolded.erase(at, 2);
        ASSERT_EQ(unfolded.rfind("Subject: ", 0), 0U);
        // 9 is the length of "Subject: ", which the line before has made sure of.
        const std::string value = unfolded.substr(9);
        // Both ways are checked: a subject that needs no encoding must also stay readable as it
        // is.
        EXPECT_EQ(value.rfind("=?UTF-8?B?", 0) == 0, c.encoded) << value.substr(0, 40);
        EXPECT_EQ(c.encoded ? decoded(value) : value, c.subject);
    }
    // A name that looks encoded is encoded too.
    const MailMessage named = statement_message(
        {sender, "s", "t", {"=?UTF-8?Q?ADMIN?=", "X", "1", "d"}, "a@example.com", "x", ""});
    // Index 1 is the To header. The encoder writes the B form, so a "?Q?" found here could only be
    // the name passed on raw.
    EXPECT_EQ(named.headers[1].find("=?UTF-8?Q?"), std::string::npos) << named.headers[1];
}

// A name may stand bare, in quotes or, when it is not ASCII, as an encoded word, while the address
// is taken out on its own in each case. An unclosed bracket, a bracket without an address and a
// bare word are refused.
TEST(MailHeaders, TheSenderWithOrWithoutAName) {
    struct Case {
        const char* from;
        const char* header;  // nullptr: refused
        const char* address;
    } cases[] = {
        {"billing@shop.example", "billing@shop.example", "billing@shop.example"},
        {"Shop Billing <billing@shop.example>", "Shop Billing <billing@shop.example>",
         "billing@shop.example"},
        {"\"Smith, Sons\" <b@shop.example>", "\"Smith, Sons\" <b@shop.example>", "b@shop.example"},
        {"M\xC3\xBCller <b@shop.example>", "=?UTF-8?B?TcO8bGxlcg==?= <b@shop.example>",
         "b@shop.example"},
        {"Shop <billing@shop.example", nullptr, ""},
        {"Shop <not an address>", nullptr, ""},
        {"shop", nullptr, ""},
    };
    for (const Case& c : cases) {
        const Result<Sender> s = sender_of(c.from);
        // A refused sender has no value to look at, so the case ends here.
        if (c.header == nullptr) {
            EXPECT_FALSE(s) << c.from;
            continue;
        }
        // ASSERT, not EXPECT: `value()` below needs a result that succeeded.
        ASSERT_TRUE(s) << c.from << ": " << s.why();
        EXPECT_EQ(s.value().header, c.header);
        EXPECT_EQ(s.value().address, c.address);
    }
}

TEST(MailText, FieldsAreFilledAndUnknownOnesRefused) {
    const MailFields f{"J\xC3\xB6rg", "SMITH", "1,234.50", "12-24-2026"};
    // Values go in as they are: the UTF-8 name is not encoded here, and the comma in the amount
    // stays.
    EXPECT_EQ(fill_mail_template("Dear {first_name} {last_name}: {balance_due} of {date}.", f),
              "Dear J\xC3\xB6rg SMITH: 1,234.50 of 12-24-2026.");
    EXPECT_TRUE(check_mail_template(default_mail_text));
    EXPECT_TRUE(check_mail_template("no fields at all"));
    // An unknown field, a field never closed, a lone brace, and 0xC3 without the second byte that
    // UTF-8 needs after it.
    for (const char* bad : {"Dear {name}", "{first_name", "a { b", "bad \xC3 byte"})
        EXPECT_FALSE(check_mail_template(bad)) << bad;
}

TEST(MailText, TheMessageCarriesTheStatement) {
    const Sender sender{"Shop <b@shop.example>", "b@shop.example"};
    const MailFields f{"ANN", "O'NEIL JR.", "12.00", "12-24-2026"};
    // The arguments are the sender, the subject and text templates, the fields, the recipient, and
    // the name and bytes of the attachment.
    const MailMessage m = statement_message({sender, "Statement {date}", "Owed: {balance_due}", f,
                                             "ann@example.com", "7-O_NEIL-ANN.pdf", "%PDF"});
    // This is the bare address, while the From header below keeps the display name.
    EXPECT_EQ(m.sender, "b@shop.example");
    EXPECT_EQ(m.recipient, "ann@example.com");
    // The name in the To header is quoted because the period of "JR." may not stand in an unquoted
    // display name. The subject shows that its fields are filled in as well.
    EXPECT_EQ(m.headers, (std::vector<std::string>{"From: Shop <b@shop.example>",
                                                   "To: \"ANN O'NEIL JR.\" <ann@example.com>",
                                                   "Subject: Statement 12-24-2026"}));
    EXPECT_EQ(m.text, "Owed: 12.00");
    EXPECT_EQ(m.attachment_name, "7-O_NEIL-ANN.pdf");
    EXPECT_EQ(m.attachment, "%PDF");
}

// ---- The settings

TEST(MailSettingsFile, KeysValuesAndComments) {
    // The lines differ on purpose: a comment, an indented key, no blanks round the equals sign, a
    // line end with a carriage return, and an empty line.
    const Result<MailSettings> s = parse_mail_settings(
        "# the shop's server\n"
        "url = smtps://mail.shop.example:465\n"
        "  user=billing\n"
        "password = a = b # c\n"
        "from = Shop <billing@shop.example>\r\n"
        "\n"
        "subject = Your statement of {date}\n"
        "text = statement.txt\n"
        "ca-file = /etc/shop/ca.pem\n"
        "allow-plain = no\n");
    ASSERT_TRUE(s) << s.why();
    EXPECT_EQ(s.value().server.url, "smtps://mail.shop.example:465");
    EXPECT_EQ(s.value().server.user, "billing");
    // The line is split at its first '=' and a '#' further along starts no comment, so a password
    // may hold both.
    EXPECT_EQ(s.value().server.password, "a = b # c");
    EXPECT_EQ(s.value().sender.address, "billing@shop.example");
    EXPECT_EQ(s.value().subject, "Your statement of {date}");
    EXPECT_EQ(s.value().text_file, "statement.txt");
    EXPECT_EQ(s.value().server.ca_file, "/etc/shop/ca.pem");
    EXPECT_FALSE(s.value().server.allow_plain);
    // Without a login, allow-plain = yes is taken for this server, as there is no password that
    // could go in clear.
    const Result<MailSettings> plain = parse_mail_settings(
        "url = smtp://localhost:25\nfrom = b@shop.example\nallow-plain = yes\n");
    ASSERT_TRUE(plain) << plain.why();
    EXPECT_TRUE(plain.value().server.allow_plain);
    // A login in clear only to this machine.
    for (const char* url : {"smtp://127.0.0.1:25", "smtp://[::1]:25", "smtp://localhost"})
        EXPECT_TRUE(parse_mail_settings(std::string("url = ") + url +
                                        "\nfrom = b@shop.example\nuser = u\npassword = p\n"
                                        "allow-plain = yes\n"))
            << url;
    // The second file set no subject, so this is the default.
    EXPECT_EQ(plain.value().subject, "Statement of account");
}

TEST(MailSettingsFile, RefusedWithTheLineAndNeverTheSecret) {
    const std::string base = "url = smtp://h:587\nfrom = b@shop.example\n";
    // A fault within one line is said with its number. One that shows only when the whole file is
    // known, such as a user without a password, is said with the file name alone.
    struct Case {
        std::string text;
        std::string why;
    } cases[] = {
        {base + "password = s3cret\n", "mail.conf: a password without a user"},
        {base + "user = u\n", "mail.conf: a user without a password"},
        {"from = b@shop.example\n", "mail.conf: no url = smtp://HOST:PORT (or smtps://)"},
        {"url = smtp://h:587\n", "mail.conf: no from = the sender's address"},
        {"url = http://h\n", "mail.conf:1: the url is smtp://HOST:PORT or smtps://HOST:PORT"},
        {"url = smtp://u:s3cret@h:587\n",
         "mail.conf:1: the url holds a login: give it as user and password"},
        {base + "pasword = s3cret\n",
         "mail.conf:3: 'pasword' is no setting (url, user, password, from, subject, text, ca-file, "
         "allow-plain)"},
        {base + "password s3cret\n", "mail.conf:3: not key = value"},
        {base + "url = smtp://h:25\n", "mail.conf:3: url is set twice"},
        {base + "allow-plain = maybe\n", "mail.conf:3: allow-plain is yes or no"},
        {base + "subject = {nope}\n",
         "mail.conf:3: subject: '{nope}' is no field: the text may name "
         "{first_name}, {last_name}, {balance_due} and {date}"},
        {base + "subject = " + std::string(999, 'x') + "\n",
         "mail.conf:3: subject: 999 characters, at most 998"},
        {base + "user = u\npassword = s3cret\nallow-plain = yes\n",
         "mail.conf: allow-plain = yes with a login: the password would go in clear if the "
         "server's TLS were taken away on the way; only for a server on this machine "
         "(127.0.0.1, ::1, localhost)"},
    };
    for (const Case& c : cases) {
        const Result<MailSettings> s = parse_mail_settings(c.text);
        EXPECT_EQ(s.said_in("mail.conf"), c.why) << c.text;
        // A message may quote the key that is wrong, as with 'pasword', but not the value, which
        // could be the password itself.
        EXPECT_EQ(s.why().find("s3cret"), std::string::npos);
    }
}

// ---- The contacts

// An address that is none is said within its line: what the file holds never begins a line of
// the program's own (a line end inside a quoted field shows as its picture).
TEST(ContactsFile, ABadAddressIsSaidOnOneLine) {
    // The quoted address runs over a line end, so one row of the file covers two lines of text.
    Result<Contacts> read = Contacts::read(
        "last_name,first_name,email\r\nSMITH,JOHN,\"j@x.example\r\nacctstmt-batch: forged\"\r\n");
    ASSERT_TRUE(read) << read.why();
    Contacts& c = read.value();
    // A row gets its customer when the names are seen, so this must come before asking why
    // customer 1 has no address.
    c.see_customer(1, "SMITH", "JOHN");
    const std::string why = c.why_none(1, "c.csv");
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    EXPECT_EQ(why.find('\r'), std::string::npos) << why;
    EXPECT_NE(why.find("j@x.example\u240D\u240Aacctstmt-batch: forged"), std::string::npos) << why;
}

TEST(ContactsFile, RowsMatchTheirCustomersAndTheRestIsNamed) {
    Result<Contacts> read = Contacts::read(
        "\xEF\xBB\xBFrecord,last_name,first_name,address_1,email\n"
        "1,SMITH,JOHN,1 MAIN,john@example.com\n"
        "2,DOE,JANE,,\n"
        "3,NOBODY,HERE,,x@example.com\n"
        "4,SMITH,JOHN,,john@example.com\n"
        "5,BROWN,BOB,,bob@example\n"
        "6,GREEN,GIL,,gil@example.com\n"
        "7,GREEN,GIL,,gil@other.example\n"
        "8,  LEAD,ING ,,lead@example.com\n");
    ASSERT_TRUE(read) << read.why();
    Contacts& c = read.value();
    // Customers are shown in the order of their record numbers, which decides who gets an address
    // when two have the same names: customer 1 here, and not customer 5.
    c.see_customer(1, "SMITH", "JOHN");
    c.see_customer(2, "DOE", "JANE");
    c.see_customer(3, "BROWN", "BOB");
    c.see_customer(4, "GREEN", "GIL");
    c.see_customer(5, "SMITH", "JOHN");  // a repeat of the names: customer 1 is theirs
    c.see_customer(6, "WHITE", "WALT");
    c.see_customer(7, "  LEAD", "ING");
    EXPECT_EQ(c.address_of(1), "john@example.com");
    EXPECT_EQ(c.address_of(2), "");
    EXPECT_EQ(c.address_of(3), "");
    EXPECT_EQ(c.address_of(4), "");
    EXPECT_EQ(c.address_of(5), "");
    EXPECT_EQ(c.address_of(6), "");
    // The blank after "ING " in the file does not count, while the blanks before "LEAD" are the
    // same on both sides.
    EXPECT_EQ(c.address_of(7), "lead@example.com");
    EXPECT_EQ(c.why_none(2, "c.csv"), "no address");
    EXPECT_EQ(c.why_none(3, "c.csv"), "c.csv:6: 'bob@example' is not a mail address");
    // Asked for after the last `see_customer`, as a row can be said to match nobody only when
    // every customer has been seen. The notes follow the lines of the file.
    std::vector<std::string> notes;
    for (const Failed& note : c.notes()) notes.push_back(said_in("c.csv", note));
    EXPECT_EQ(
        notes,
        (std::vector<std::string>{
            "c.csv:4: no customer in names.dat is named NOBODY HERE; the line is not used",
            "c.csv:5: SMITH JOHN repeats line 2",
            "c.csv:6: 'bob@example' is not a mail address: customer 3 (BROWN BOB) is printed",
            "c.csv:8: another address than line 7 for the same names: customer 4 (GREEN GIL) is "
            "printed",
        }));
}

TEST(ContactsFile, AMalformedFileIsRefused) {
    // An empty file, a heading without an email column, and a quote that is never closed.
    for (const char* text : {"", "last_name,first_name\nSMITH,JOHN\n",
                             "last_name,first_name,email\n\"SMITH,JOHN,x@example.com\n"})
        EXPECT_FALSE(Contacts::read(text)) << text;
    // JSON lines, as the data tool exports them, do as well.
    Result<Contacts> json = Contacts::read(
        "{\"last_name\":\"SMITH\",\"first_name\":\"JOHN\",\"email\":\"j@example.com\"}\n");
    ASSERT_TRUE(json) << json.why();
    json.value().see_customer(9, "SMITH", "JOHN");
    EXPECT_EQ(json.value().address_of(9), "j@example.com");
}

// ---- The sent log

// A cut-off last line witnesses nothing (the journal has that message as uncertain); a broken
// line elsewhere stops the run.
TEST(LogFile, ItsLinesAreFoundAgainAndABrokenOneStopsTheRun) {
    // The answer holds the kind, the server's reply, the message id and the time. The tab in the
    // reply is there to show what `line` does with it.
    MailAnswer a{MailAnswer::Kind::accepted, "250 ok\tqueued", "<id@x>",
                 "2026-12-24T10:00:00+0000"};
    const std::string text = SentLog::heading() +
                             SentLog::line(a, 7, "SMITH", "JOHN", "j@x.example") +
                             SentLog::line(a, 9, "DOE", "JANE ", "d@x.example");
    // The fields are parted by tabs, so the tab inside the reply becomes a blank. Kept, it would
    // read back as one field too many.
    EXPECT_EQ(SentLog::line(a, 7, "SMITH", "JOHN", "j@x.example"),
              "2026-12-24T10:00:00+0000\t7\tSMITH\tJOHN\tj@x.example\t<id@x>\t250 ok queued\n");
    const Result<SentLog> log = SentLog::read(text);
    ASSERT_TRUE(log) << log.why();
    EXPECT_EQ(log.value().size(), 2u);
    EXPECT_EQ(log.value().line_of(7, "SMITH", "JOHN"), 2u);
    // The blank at the end of "JANE " is kept in the log and counts in the lookup.
    EXPECT_EQ(log.value().line_of(9, "DOE", "JANE "), 3u);
    EXPECT_EQ(log.value().line_of(8, "SMITH", "JOHN"), 0u);  // another record
    EXPECT_EQ(log.value().line_of(7, "SMITH", "JON"), 0u);   // other names at the record
    ASSERT_NE(log.value().reply_of("<id@x>"), nullptr);
    EXPECT_EQ(*log.value().reply_of("<id@x>"), "250 ok queued");
    EXPECT_EQ(log.value().reply_of("<other@x>"), nullptr);
    // Takes off nothing but the last line end. The line still has all its fields, but without its
    // end it counts as cut off, and customer 9 as not in the log.
    const Result<SentLog> cut = SentLog::read(text.substr(0, text.size() - 1));
    ASSERT_TRUE(cut) << cut.why();
    EXPECT_EQ(cut.value().size(), 1u);
    EXPECT_EQ(cut.value().line_of(9, "DOE", "JANE "), 0u);
    const Result<SentLog> garbage = SentLog::read(text + "garbage\n");
    EXPECT_EQ(garbage.said_in("log").substr(0, 31), "log:4: not a line of a sent log");
    // The right number of fields is not enough: an x stands where the record number belongs.
    EXPECT_FALSE(SentLog::read("t\tx\tA\tB\tc\td\te\n"));
}

// ---- The run

// A mail server that takes messages, refuses the addresses it is told, and fails from a
// given message on; a stop may come while it is waited for.
class FakeServer : public MailPort {
public:
    // A stop is looked at before the login, so with `stop_in` 0 the run sees a stop whatever
    // `login_ok` says.
    Outcome connect() override {
        ++connects;
        // As libcurl's port gives up when the stop comes before the greeting.
        if (stop_in == 0) return failed(stopped());
        if (!login_ok) return failed("the server refused the user name or password");
        return {};
    }
    std::string new_message_id(const std::string&) override {
        return "<" + std::to_string(++ids) + "@x>";
    }
    // Counting comes first, so `stop_in` and `fail_from` number the messages from 1, and a failed
    // attempt counts too. A stop and a server failure both come back as `failed`; what tells them
    // apart is the signal that `stopped` sets.
    MailAnswer send(const MailMessage& m) override {
        ++attempts;
        if (stop_in == attempts) return {MailAnswer::Kind::failed, stopped(), "", ""};
        // 0 means the server never fails. Otherwise every message from this one on fails, not just
        // one.
        if (fail_from != 0 && attempts >= fail_from)
            return {MailAnswer::Kind::failed, "451 try again later", "", ""};
        if (m.recipient == refuse) return {MailAnswer::Kind::refused, "550 no such user", "", ""};
        sent.push_back(m);
        pdfs.emplace_back(m.attachment);  // the message's own view ends with the call
        return {MailAnswer::Kind::accepted, "250 queued", m.message_id, "2026-12-24T10:00:00+0000"};
    }
    // Messages taken, in order. Their `attachment` must not be read after the call; the bytes are
    // in `pdfs` at the same index.
    std::vector<MailMessage> sent;
    std::vector<std::string> pdfs;
    std::string refuse;
    int fail_from = 0;
    int attempts = 0;
    int ids = 0;
    int connects = 0;
    bool login_ok = true;
    int stop_in = -1;            // the wait a SIGINT cuts short: 0 the connect, N the N-th send
    int* stop_signal = nullptr;  // where the run looks for one

private:
    // The signal come, and the port's words for the wait it cut short.
    std::string stopped() const {
        *stop_signal = SIGINT;
        return "Callback aborted";
    }
};

class MemoryLog : public AppendFile {
public:
    // When full it fails before adding anything, so no part of a line is left in `text`.
    Outcome append(std::string_view line) override {
        if (full) return failed("No space left on device");
        text += line;
        return {};
    }
    std::string text;
    bool full = false;
};

// Four customers, ANN CUSTOMER1 to 4; the contacts give 1, 2 and 4 an address.
struct MailShop {
    MailShop() {
        std::string names;
        std::string master;
        for (int i = 1; i <= 4; ++i) {
            const std::string last = "CUSTOMER" + std::to_string(i);
            names += sim::CustomerRecord{last, "ANN", "1 MAIN STREET", "TOWN", ""}.bytes();
            // The amount of 10 with zeros after it becomes the balance of 10.00 that the mail text
            // is checked for.
            master +=
                sim::TransactionRecord{"ANN", last, "10", "0", "0", "0", "1", "ITEM", "R1"}.bytes();
        }
        files.write_file(customer_file_name, names);
        files.write_file(transaction_file_name, master);
        // The server and the run share this one int: the server writes the signal and the run
        // reads it through a callback. The pointer leads into this object, so a `MailShop` must
        // not be copied or moved.
        server.stop_signal = &stop_signal;
    }

    // Does one whole run and gives its exit code. `log_before` is the sent log the run starts
    // from; what it adds goes to `log`, so a test can hand one shop's log to the next shop.
    int run(const std::string& log_before = "", bool dry_run = false) {
        // Read anew for each run, because the contacts are moved into `mail` and take in the
        // customers they are shown.
        Result<Contacts> contacts = Contacts::read(
            "last_name,first_name,email\nCUSTOMER1,ANN,c1@example.com\n"
            "CUSTOMER2,ANN,c2@example.com\nCUSTOMER4,ANN,c4@example.com\n");
        // A dry run gets no server and no log, and below no printer sink either.
        MailIo mail{std::move(contacts.value()),
                    "contacts.csv",
                    {},
                    default_mail_text,
                    SentLog::read(log_before).value(),
                    "sent.log",
                    dry_run ? nullptr : &server,
                    dry_run ? nullptr : &log};
        mail.settings.sender = {"Shop <b@shop.example>", "b@shop.example"};
        // This url is how the run names the server in its error messages.
        mail.settings.server.url = "smtp://mail.example:587";
        BatchOptions options;
        options.dry_run = dry_run;
        options.mail = "contacts.csv";
        // Clears what an earlier run of the same shop wrote, so that checks on the texts see the
        // latest run.
        out.str("");
        err.str("");
        BatchIo io{files,
                   clock,
                   dry_run ? nullptr : &sink,
                   out,
                   err,
                   {},
                   {},
                   [this] { return stop_signal; },
                   std::size_t{16} << 20,
                   [] { return LinuxScratchFile::make(); },
                   &mail};
        return run_batch(options, io).exit_code();
    }

    // The customers whose statements the printer got, in order.
    std::vector<int> printed() const {
        std::vector<int> records;
        const std::string& bytes = printer.bytes();
        for (std::size_t at = bytes.find("CUSTOMER"); at != std::string::npos;
             at = bytes.find("CUSTOMER", at + 1))
            records.push_back(std::stoi(bytes.substr(at + 8)));
        return records;
    }
    std::vector<std::string> mailed() const {
        std::vector<std::string> to;
        for (const MailMessage& m : server.sent) to.push_back(m.recipient);
        return to;
    }

    sim::SimFiles files;
    sim::SimClock clock;
    sim::SimPrinter printer;
    // Declared after `printer`, which its initializer refers to.
    PrinterSink sink{printer};
    FakeServer server;
    MemoryLog log;
    std::ostringstream out;
    std::ostringstream err;
    int stop_signal = 0;  // the signal that asked the run to stop, or 0
};

TEST(BatchMailRun, EachCustomerMailedOrPrintedOnce) {
    MailShop shop;
    EXPECT_EQ(shop.run(), exit_code(ToolStatus::ok)) << shop.err.str();
    EXPECT_EQ(shop.mailed(),
              (std::vector<std::string>{"c1@example.com", "c2@example.com", "c4@example.com"}));
    EXPECT_EQ(shop.printed(), (std::vector<int>{3}));
    // One connection serves all three messages.
    EXPECT_EQ(shop.server.connects, 1);
    const MailMessage& first = shop.server.sent.front();
    EXPECT_EQ(first.attachment_name, "1-CUSTOMER1-ANN.pdf");
    EXPECT_EQ(shop.server.pdfs.front().substr(0, 5), "%PDF-");
    EXPECT_NE(first.text.find("Dear ANN CUSTOMER1,"), std::string::npos) << first.text;
    EXPECT_NE(first.text.find("The balance due is 10.00."), std::string::npos) << first.text;
    // One line for each message and none for the printed customer. The run adds no heading of its
    // own.
    EXPECT_EQ(std::count(shop.log.text.begin(), shop.log.text.end(), '\n'), 3);
    EXPECT_NE(shop.err.str().find("1 statement printed, 3 mailed, 0 customers skipped, 0 failed"),
              std::string::npos)
        << shop.err.str();

    // Again with that log: only the paper customer again.
    MailShop again;
    // A new shop with new files and a new server: the log text is all that is carried over.
    // Customer 3 is printed again because the log holds mailed statements alone.
    EXPECT_EQ(again.run(shop.log.text), exit_code(ToolStatus::ok));
    EXPECT_TRUE(again.mailed().empty());
    EXPECT_EQ(again.printed(), (std::vector<int>{3}));
}

TEST(BatchMailRun, ARefusedAddressIsPrintedInstead) {
    MailShop shop;
    shop.server.refuse = "c2@example.com";
    // The statement did go out, on paper, yet the refused address still has to be seen to, so the
    // exit code is not ok.
    EXPECT_EQ(shop.run(), exit_code(ToolStatus::findings));
    // The refused statement is printed at its own place in the order, before customer 3.
    EXPECT_EQ(shop.printed(), (std::vector<int>{2, 3}));
    EXPECT_EQ(shop.mailed(), (std::vector<std::string>{"c1@example.com", "c4@example.com"}));
    EXPECT_NE(shop.err.str().find("names.dat:2: CUSTOMER2 ANN: the server refused c2@example.com: "
                                  "550 no such user; printed instead\n"),
              std::string::npos)
        << shop.err.str();
    // A refused message was not sent, so it must not stand in the log, where it would count as
    // mailed.
    EXPECT_EQ(shop.log.text.find("CUSTOMER2"), std::string::npos);
}

TEST(BatchMailRun, AServerThatFailsStopsTheRunAndTheLogResumesIt) {
    MailShop shop;
    shop.server.fail_from = 2;
    EXPECT_EQ(shop.run(), exit_code(ToolStatus::output_failed));
    EXPECT_EQ(shop.mailed(), (std::vector<std::string>{"c1@example.com"}));
    // Customer 3 comes after the failed message and is not reached. Unlike a refused address, a
    // failing server sends nothing to the printer in its place.
    EXPECT_TRUE(shop.printed().empty());
    EXPECT_NE(shop.err.str().find("mail server smtp://mail.example:587: 451 try again later; "
                                  "resume with --start-at 2; the messages sent are listed in "
                                  "sent.log: run again with --mail-log sent.log"),
              std::string::npos)
        << shop.err.str();
    MailShop rest;
    // The log alone is enough to go on: customer 1 is found in it, and the run takes up customer 2
    // without --start-at.
    EXPECT_EQ(rest.run(shop.log.text), exit_code(ToolStatus::ok));
    EXPECT_EQ(rest.mailed(), (std::vector<std::string>{"c2@example.com", "c4@example.com"}));
}

TEST(BatchMailRun, ALogThatCannotBeWrittenStopsTheRunAndSaysTheLine) {
    MailShop shop;
    shop.log.full = true;
    // The message is already out when its log line fails. The run stops after this one and puts
    // the whole line on standard error, because a later run without it would mail customer 1
    // twice.
    EXPECT_EQ(shop.run(), exit_code(ToolStatus::output_failed));
    EXPECT_EQ(shop.mailed(), (std::vector<std::string>{"c1@example.com"}));
    EXPECT_NE(shop.err.str().find("sent.log: No space left on device; the statement of "
                                  "names.dat:1: CUSTOMER1 ANN was mailed to c1@example.com: add "
                                  "this line to the log before the run goes on: "
                                  "2026-12-24T10:00:00+0000\t1\tCUSTOMER1\tANN\t"),
              std::string::npos)
        << shop.err.str();
}

TEST(BatchMailRun, AWrongLoginIsSaidBeforeAnythingIsPrinted) {
    MailShop shop;
    shop.server.login_ok = false;
    EXPECT_EQ(shop.run(), exit_code(ToolStatus::output_failed));
    // The login is tried before the first statement, so no message was attempted and, as checked
    // next, not even a paper statement was started.
    EXPECT_EQ(shop.server.attempts, 0);
    EXPECT_TRUE(shop.printer.bytes().empty());
    EXPECT_EQ(shop.err.str(),
              "acctstmt-batch: mail server smtp://mail.example:587: the server refused the user "
              "name or password; nothing was sent\n");
}

// A stop that cuts a wait for the server short stops the run (128 + the signal), never
// said as the server's failure.
TEST(BatchMailRun, AStopWhileTheServerIsWaitedForIsAStop) {
    const struct {
        const char* wait;
        int stop_in;
        std::vector<std::string> mailed;
        std::string said;  // how standard error begins
    } cases[] = {
        {"the greeting", 0, {}, "acctstmt-batch: stopped; nothing was sent\n"},
        {"the second message's reply",
         2,
         {"c1@example.com"},
         "acctstmt-batch: stopped; resume with --start-at 2; the messages sent are listed in "
         "sent.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wait);
        // A new shop for each case, as the signal stays set once a stop has come.
        MailShop shop;
        shop.server.stop_in = c.stop_in;
        // With SIGINT as 2 this is 130, the code a shell reports for a program ended by that
        // signal.
        EXPECT_EQ(shop.run(), 128 + SIGINT) << shop.err.str();
        EXPECT_EQ(shop.mailed(), c.mailed);
        EXPECT_TRUE(shop.printed().empty());
        EXPECT_EQ(shop.err.str().substr(0, c.said.size()), c.said);
        // The port's own words for the cut-off wait must not show, or the stop would look like a
        // fault of the server.
        EXPECT_EQ(shop.err.str().find("Callback aborted"), std::string::npos) << shop.err.str();
    }
}

TEST(BatchMailRun, ADryRunDoesNothingButSayWhat) {
    MailShop shop;
    EXPECT_EQ(shop.run("", true), exit_code(ToolStatus::ok));
    EXPECT_EQ(shop.server.connects, 0);
    EXPECT_TRUE(shop.printer.bytes().empty());
    // The plan goes to standard output, in columns: record, names, print or mail, then the reason
    // or the address.
    EXPECT_NE(shop.out.str().find("      3  CUSTOMER3         ANN             print   no address"),
              std::string::npos)
        << shop.out.str();
    EXPECT_NE(shop.out.str().find("      4  CUSTOMER4         ANN             mail    "
                                  "c4@example.com"),
              std::string::npos)
        << shop.out.str();
}

}  // namespace
