// The month-end run against crashes, after SQLite's crash tests: the run in-process on a
// simulated machine dies at each write and flush of its journal and sent log, as a kill or a
// power cut leaves them, and the same command runs again until its run is finished. On every
// channel each customer is then delivered, none more than once unless the run said so, and one
// more run sends nothing.

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "batch/journal.hpp"
#include "batch/mail_setup.hpp"
#include "batch/options.hpp"
#include "batch/run.hpp"
#include "batch/run_plan.hpp"
#include "batch/run_texts.hpp"
#include "batch/sinks.hpp"
#include "data/customer_file.hpp"
#include "data/transaction_file.hpp"
#include "sim/records.hpp"
#include "sim/sim_clock.hpp"
#include "sim/sim_crash_disk.hpp"
#include "sim/sim_files.hpp"
#include "sim/sim_mail_server.hpp"
#include "sim/sim_pdf_directory.hpp"
#include "sim/sim_print_queue.hpp"
#include "sim/sim_printer.hpp"
#include "sim/sim_whole_file.hpp"
#include "system/linux_clock.hpp"
#include "system/linux_scratch_file.hpp"

using namespace acctstmt;
using namespace acctstmt::batch;

namespace {

// ---- The shop and the machine it runs on

struct ShopCustomer {
    const char* last;     // the first name is ANN
    int items;            // its purchases
    const char* address;  // none: on paper
};

// A statement of two pages among them.
constexpr int most_items = 38;
constexpr ShopCustomer shop[] = {
    {"ADAMS", 1, "adams@example.com"}, {"BAKER", 4, nullptr}, {"CLARK", 2, "clark@example.com"},
    {"DAVIS", most_items, nullptr},    {"EVANS", 1, nullptr}, {"FOSTER", 7, "foster@example.com"},
};
constexpr int shop_size = static_cast<int>(std::size(shop));

// Customer `c` as the run's messages name it.
std::string who(int c) { return std::string(shop[c].last) + " ANN"; }

// The shop's names.dat: its customers in order.
std::string names_dat() {
    std::string names;
    for (const ShopCustomer& c : shop)
        names += sim::CustomerRecord{c.last, "ANN", "1 MAIN STREET", "TOWN", ""}.bytes();
    return names;
}

// The shop's master.DAT: each customer's purchases, the customers' mixed.
std::string master_dat() {
    std::string master;
    for (int n = 1; n <= most_items; ++n) {
        for (const ShopCustomer& c : shop) {
            if (n > c.items) continue;
            master += sim::TransactionRecord{"ANN",
                                             c.last,
                                             std::to_string(10 + n) + ".25",
                                             "1.25",
                                             "0.50",
                                             n % 3 ? "0" : "4",
                                             "1",
                                             "ITEM " + std::to_string(n),
                                             "R" + std::to_string(n)}
                          .bytes();
        }
    }
    return master;
}

// The mail's contacts: an address for some of the customers.
std::string contacts_csv() {
    std::string csv = "last_name,first_name,email\n";
    for (const ShopCustomer& c : shop)
        if (c.address) csv += std::string(c.last) + ",ANN," + c.address + '\n';
    return csv;
}

// The mail's own files, read whole.
class ShopTexts : public TextFiles {
public:
    Result<std::string> read(const std::string& path, Trust) override {
        const auto it = texts.find(path);
        if (it == texts.end()) return failed("No such file or directory");
        return it->second;
    }
    bool may_exist(const std::string& path) override { return texts.count(path) > 0; }
    std::map<std::string, std::string> texts = {
        {"contacts.csv", contacts_csv()},
        {"mail.conf", "url = smtp://mail.example:587\nfrom = Shop <billing@shop.example>\n"}};
};

enum class Channel { printer, output, pdf_dir, mail, queue };

// The channel as the test's names and messages say it.
const char* name_of(Channel c) {
    switch (c) {
    case Channel::printer: return "paper";
    case Channel::output: return "output";
    case Channel::pdf_dir: return "pdf_dir";
    case Channel::mail: return "mail";
    case Channel::queue: return "queue";
    }
    return "";
}

// The channel as a test's parameter is shown.
void PrintTo(Channel c, std::ostream* os) { *os << name_of(c); }

// The command of a channel: with --pdf-dir the statements are also printed, with --mail those
// of the customers without an address.
BatchOptions command_of(Channel c) {
    BatchOptions o;
    if (c == Channel::output) o.output = "out.prn";
    if (c == Channel::pdf_dir) o.pdf_dir = "pdfs";
    if (c == Channel::queue) o.queue = "sim";
    if (c == Channel::mail) {
        o.mail = "contacts.csv";
        o.mail_settings = "mail.conf";
        o.mail_log = "sent.log";
    }
    return o;
}

// How one life of the process ended.
struct Life {
    RunPlan::Kind plan = RunPlan::Kind::begin;  // what its journal said it was to do
    bool died = false;
};

// What outlives the process: the data, the disk of the journal and the sent log, the clock,
// the paper, the mail server, the queue, the PDF directory, the output file, and the boot.
struct Machine {
    Machine() {
        files.write_file(customer_file_name, names_dat());
        files.write_file(transaction_file_name, master_dat());
    }

    // The next life dies at `point`.
    void die_at(sim::CrashPoint point) {
        disk.arm(point);
        dying = point.shape;
    }

    // One life of the command: until it ends or dies. A power cut is a new boot; a killed
    // process comes back on the same one.
    Life live(const BatchOptions& options) {
        Life life;
        std::ostringstream said;
        try {
            run(options, life, said);
        } catch (const sim::Crash&) {
            life.died = true;
            if (dying == sim::CrashShape::power_cut) ++boot;
        }
        err += said.str();
        return life;
    }

    // The journal read and the run planned as the program's journal side does, its outputs
    // and mail made ready as its main does, and the run.
    void run(const BatchOptions& options, Life& life, std::ostream& said) {
        JournalIo j;
        if (!plan(options, j, said)) return;
        life.plan = j.plan.kind;
        const bool sends =
            j.plan.kind == RunPlan::Kind::begin || j.plan.kind == RunPlan::Kind::resume;
        PrinterSink printer_sink{printer};
        FileSink file_sink{output, options.output.value_or("")};
        std::optional<MailIo> mail;
        std::ostringstream out;
        BatchIo io{files, clock, nullptr, out, said};
        if (sends) {
            if (!options.queue) io.sink = &printer_sink;
            if (options.output) {
                output.open();
                io.sink = &file_sink;
            }
            if (options.queue) io.queue = &queue;
            if (options.pdf_dir) io.pdfs = pdfs.writer();
            if (options.mail) {
                Result<MailIo> prepared = prepare_mail(options, j.plan.date, texts, &sent, {});
                if (!prepared) return;
                mail = std::move(prepared.value());
                mail->server = &server;
                io.mail = &*mail;
            }
        }
        // The shop's few records held in memory, and no more room made for them.
        io.sort_budget = std::size_t{64} << 10;
        io.make_scratch = [] { return LinuxScratchFile::make(); };
        io.journal = &j;
        io.pause = [] {};
        io.pauses = 8;
        (void)run_batch(options, io);
    }

    // The journal opened (a cut-off last line taken off), the run planned from its run's
    // lines, the journal begun when new, and its customers read for a run that goes on; false
    // when it does not read. (The shop's lives never begin a month-end over a finished one.)
    bool plan(const BatchOptions& options, JournalIo& j, std::ostream& said) {
        const std::string text = journal.open(journal_file_name).value();
        Result<Journal> read = Journal::read(TextInPieces::of(text), JournalNeed::run);
        if (read) j.plan = plan_run(options, read.value(), clock.today(), clock.timestamp());
        if (read && j.plan.kind == RunPlan::Kind::begin && read.value().run())
            read = failed("a month-end begun over the last one");
        if (read && text.empty()) (void)journal.append(Journal::heading());
        const bool goes_on =
            j.plan.kind == RunPlan::Kind::resume || j.plan.kind == RunPlan::Kind::overdue;
        if (read && goes_on) read = Journal::read(TextInPieces::of(text), JournalNeed::customers);
        if (!read) {
            said << "acctstmt-batch: " << read.said_in(journal_file_name) << '\n';
            return false;
        }
        if (goes_on) j.past = std::move(read.value());
        j.name = journal_file_name;
        j.log = &journal;
        j.boot = "boot " + std::to_string(boot);
        return true;
    }

    sim::SimFiles files;
    sim::SimClock clock{LinuxClock().today()};  // the run's date: today's
    sim::CrashDisk disk;
    sim::CrashLog journal{disk};
    sim::CrashLog sent{disk};
    ShopTexts texts;
    sim::SimPrinter printer;
    sim::SimMailServer server{clock};
    sim::SimPrintQueue queue;
    sim::SimPdfDirectory pdfs;
    sim::SimWholeFile output;
    int boot = 1;
    sim::CrashShape dying = sim::CrashShape::kill;
    std::string err;  // what every life said
};

// ---- What each customer's statement is, from a run that nothing stopped

struct Reference {
    std::vector<std::string> statements;  // the printer's bytes, a customer each
    std::vector<std::string> pdf_names;
    std::map<std::string, std::string> pdfs;
};

// The statements as a run with --pdf-dir printed them, each cut at its "handed" line's end,
// and the PDFs it made.
const Reference& reference() {
    static const Reference made = [] {
        Machine m;
        m.live(command_of(Channel::pdf_dir));
        Reference r;
        std::uint64_t begin = 0;
        std::istringstream lines(m.journal.text());
        for (std::string line; std::getline(lines, line);) {
            const std::vector<std::string_view> f = split_tabs(line);
            if (f.size() < 7 || f[1] != "handed") continue;
            const std::uint64_t end = std::stoull(std::string(f[6]));
            r.statements.push_back(m.printer.bytes().substr(begin, end - begin));
            begin = end;
        }
        for (int c = 0; c < shop_size; ++c)
            r.pdf_names.push_back(pdf_file_name(static_cast<std::uint32_t>(c + 1),
                                                sim::fixed(shop[c].last, 18),
                                                sim::fixed("ANN", 18)));
        r.pdfs = m.pdfs.files();
        return r;
    }();
    return made;
}

// ---- Where a machine may die

struct CrashCase {
    std::string name;
    sim::CrashPoint point;
};

// The machine's logs, in the order it makes them.
constexpr std::size_t journal_log = 0;

// What call `i` of `calls` was, for a case's name: its log and the event of the line it
// wrote, or of the line whose write it flushed.
std::string call_text(const std::vector<sim::CrashDisk::Call>& calls, std::size_t i) {
    const sim::CrashDisk::Call& call = calls[i];
    const bool journal = call.log == journal_log;
    std::string line;
    for (std::size_t k = i + 1; k-- > 0 && line.empty();)
        if (calls[k].log == call.log && calls[k].write) line = calls[k].bytes;
    line = line.substr(0, line.find('\n'));
    const std::vector<std::string_view> f = split_tabs(line);
    std::string what;
    if (line.empty() || line[0] == '#')
        what = "heading";
    else if (!journal)
        what = "line of " + std::string(f.size() > 2 ? f[2] : "?");
    else
        what = std::string(f[1]) + (f.size() > 3 && f[1] != "run" ? ' ' + std::string(f[3]) : "");
    return "call " + std::to_string(i + 1) + " (" + (call.write ? "write" : "flush") + " of " +
           (journal ? "journal" : "sent log") + " '" + what + "')";
}

const char* kept_text(sim::Kept k) {
    switch (k) {
    case sim::Kept::none: return "none";
    case sim::Kept::one_byte: return "1 byte";
    case sim::Kept::half: return "half";
    case sim::Kept::all_but_one: return "all but 1 byte";
    case sim::Kept::all: return "all";
    }
    return "";
}

// How much of what a death put at stake it left.
std::string kept_text(const sim::CrashPoint& point) {
    return std::string("kept ") + kept_text(point.kept) +
           (point.shape == sim::CrashShape::kill ? " of the line" : " of what was not flushed");
}

// A death at a call, for a case's name.
std::string death_text(const std::vector<sim::CrashDisk::Call>& calls,
                       const sim::CrashPoint& point) {
    return std::string(point.shape == sim::CrashShape::kill ? "kill" : "power cut") + " at " +
           call_text(calls, point.call - 1) + ", " + kept_text(point);
}

// The shapes of a death tried at each call.
struct Shapes {
    std::vector<sim::Kept> kill;       // of the line a write was writing
    std::vector<sim::Kept> power_cut;  // of what was not flushed
};

const Shapes every_shape = {
    {sim::Kept::none, sim::Kept::one_byte, sim::Kept::half, sim::Kept::all_but_one, sim::Kept::all},
    {sim::Kept::none, sim::Kept::half, sim::Kept::all_but_one}};

// The power cuts at call `i` of `calls`, each that leaves the logs differently once.
void power_cuts(const std::vector<sim::CrashDisk::Call>& calls, std::size_t i, const Shapes& shapes,
                std::vector<CrashCase>& cases) {
    const sim::CrashDisk::Call& call = calls[i];
    std::vector<std::vector<std::size_t>> seen;
    for (const sim::Kept k : shapes.power_cut) {
        std::vector<std::size_t> kept;
        for (std::size_t l = 0; l < call.unflushed.size(); ++l)
            kept.push_back(sim::kept_of(
                k, call.unflushed[l] + (l == call.log && call.write ? call.bytes.size() : 0)));
        if (std::find(seen.begin(), seen.end(), kept) != seen.end()) continue;
        seen.push_back(kept);
        const sim::CrashPoint point{i + 1, sim::CrashShape::power_cut, k};
        cases.push_back({death_text(calls, point), point});
    }
}

// Every point of a life's `calls` to die at, in `shapes`: a kill in a write leaves some of its
// line (a kill in a flush leaves what a kill after the write did); a power cut keeps of every
// log what was flushed and a torn prefix of the rest.
std::vector<CrashCase> crash_cases(const std::vector<sim::CrashDisk::Call>& calls,
                                   const Shapes& shapes) {
    std::vector<CrashCase> cases;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].write) {
            for (const sim::Kept k : shapes.kill) {
                const sim::CrashPoint point{i + 1, sim::CrashShape::kill, k};
                cases.push_back({death_text(calls, point), point});
            }
        }
        power_cuts(calls, i, shapes, cases);
    }
    return cases;
}

// ---- The promise

// What a machine's peers hold: how often each customer's statement is there.
struct Held {
    std::vector<int> copies = std::vector<int>(shop_size, 0);
    std::vector<std::string> strays;  // what is there that is no customer's whole statement
};

// The statements of `bytes`, one after another.
void count_statements(std::string_view bytes, const std::string& where, Held& held) {
    const Reference& r = reference();
    for (std::size_t at = 0; at < bytes.size();) {
        int found = -1;
        for (int c = 0; c < shop_size && found < 0; ++c)
            if (bytes.substr(at).starts_with(r.statements[static_cast<std::size_t>(c)])) found = c;
        if (found < 0) {
            held.strays.push_back(where + " from byte " + std::to_string(at) +
                                  " holds no customer's whole statement");
            return;
        }
        ++held.copies[static_cast<std::size_t>(found)];
        at += r.statements[static_cast<std::size_t>(found)].size();
    }
}

// How often `what` is said in `text`.
int times_said(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Each customer there at least once, more often only as often as the run said "printed
// again" of it.
void check_copies(const Held& held, const std::string& channel, const std::vector<bool>& wanted,
                  const std::string& err, std::vector<std::string>& broken) {
    const std::string on = channel + ": ";
    for (const std::string& stray : held.strays) broken.push_back(on + stray);
    for (int c = 0; c < shop_size; ++c) {
        const int copies = held.copies[static_cast<std::size_t>(c)];
        if (!wanted[static_cast<std::size_t>(c)]) {
            if (copies > 0)
                broken.push_back(channel + ": " + who(c) + " there " + std::to_string(copies) +
                                 " times, not sent there");
            continue;
        }
        if (copies == 0) broken.push_back(channel + ": " + who(c) + " never delivered");
        const int said = times_said(err, who(c) + ": printed again");
        if (copies > 1 + said)
            broken.push_back(channel + ": " + who(c) + " delivered " + std::to_string(copies) +
                             " times, said printed again " + std::to_string(said) + " times");
    }
}

// The messages the server took: each customer with an address at least once, more often only
// with the same Message-ID and as often as the run said it may have been mailed.
void check_mail(const Machine& m, std::vector<std::string>& broken) {
    const Reference& r = reference();
    for (int c = 0; c < shop_size; ++c) {
        if (!shop[c].address) continue;
        std::vector<std::string> ids;
        for (const sim::SimMailServer::Kept& k : m.server.kept()) {
            if (k.recipient != shop[c].address) continue;
            ids.push_back(k.message_id);
            if (k.attachment_name != r.pdf_names[static_cast<std::size_t>(c)] ||
                k.attachment != r.pdfs.at(k.attachment_name))
                broken.push_back("mail: " + who(c) + "'s message carries another statement");
        }
        if (ids.empty()) broken.push_back("mail: " + who(c) + " never mailed");
        if (ids.size() < 2) continue;
        if (std::count(ids.begin(), ids.end(), ids.front()) != static_cast<long>(ids.size()))
            broken.push_back("mail: " + who(c) + " mailed with different Message-IDs");
        const int said = times_said(m.err, who(c) + ": the message " + ids.front() + " to " +
                                               shop[c].address + " may have been mailed");
        if (static_cast<int>(ids.size()) > 1 + said)
            broken.push_back("mail: " + who(c) + " mailed " + std::to_string(ids.size()) +
                             " times, said it may have been mailed " + std::to_string(said) +
                             " times");
    }
}

// Every PDF in the directory, as the run that nothing stopped made it.
void check_pdfs(const Machine& m, std::vector<std::string>& broken) {
    const Reference& r = reference();
    const std::map<std::string, std::string> files = m.pdfs.files();
    for (int c = 0; c < shop_size; ++c) {
        const auto it = files.find(r.pdf_names[static_cast<std::size_t>(c)]);
        if (it == files.end())
            broken.push_back("pdf_dir: " + who(c) + "'s PDF is not in the directory");
        else if (it->second != r.pdfs.at(it->first))
            broken.push_back("pdf_dir: " + who(c) + "'s PDF is not its statement");
    }
    if (files.size() > r.pdfs.size()) broken.push_back("pdf_dir: files of no customer");
}

// What the promise says of the machine after the lives of `channel`'s command.
std::vector<std::string> broken_promises(const Machine& m, Channel channel) {
    std::vector<std::string> broken;
    std::vector<bool> paper(shop_size, true);
    if (channel == Channel::mail)
        for (int c = 0; c < shop_size; ++c) paper[static_cast<std::size_t>(c)] = !shop[c].address;
    Held printed;
    count_statements(m.printer.bytes(), "the paper", printed);
    if (channel == Channel::output) {
        Held filed;
        if (!m.output.placed()) broken.push_back("output: the file is not in place");
        count_statements(m.output.placed().value_or(""), "the output file", filed);
        check_copies(filed, "output", paper, m.err, broken);
        paper.assign(shop_size, false);
    }
    if (channel == Channel::queue) {
        Held jobs;
        for (const sim::SimPrintQueue::Job& job : m.queue.jobs())
            if (!job.canceled)
                count_statements(job.document, "job " + std::to_string(job.id), jobs);
        check_copies(jobs, "queue", paper, m.err, broken);
        paper.assign(shop_size, false);
    }
    check_copies(printed, "paper", paper, m.err, broken);
    if (channel == Channel::mail) check_mail(m, broken);
    if (channel == Channel::pdf_dir) check_pdfs(m, broken);
    if (const Result<Journal> j = Journal::read(m.journal.text()); !j)
        broken.push_back("the journal does not read: " + j.why());
    return broken;
}

// What the peers hold, to see that a life sent nothing.
std::string sent_so_far(const Machine& m) {
    return std::to_string(m.printer.bytes().size()) + " bytes on paper, " +
           std::to_string(m.server.kept().size()) + " messages, " +
           std::to_string(m.queue.jobs().size()) + " jobs, " + std::to_string(m.pdfs.placed()) +
           " PDFs placed, " + std::to_string(m.output.commits()) + " output files placed";
}

constexpr int most_lives = 6;

// The channel's command as the operator gives it again: with --resend-uncertain once a life
// said that a message may have gone and how to send it again.
BatchOptions command_again(const Machine& m, Channel channel) {
    BatchOptions options = command_of(channel);
    options.resend_uncertain = m.err.find("run again with --resend-uncertain") != std::string::npos;
    return options;
}

// The command's lives on `m`, each dying at its point of `deaths` in turn; false when one ended
// before it got there.
bool die_in_turn(Machine& m, Channel channel, const std::vector<sim::CrashPoint>& deaths) {
    for (const sim::CrashPoint& point : deaths) {
        m.die_at(point);
        if (!m.live(command_again(m, channel)).died) return false;
    }
    m.disk.arm({});
    return true;
}

// What the next life of the command calls of the disk, after `deaths`.
std::vector<sim::CrashDisk::Call> calls_after(Channel channel,
                                              const std::vector<sim::CrashPoint>& deaths) {
    Machine m;
    if (!die_in_turn(m, channel, deaths)) return {};
    m.live(command_again(m, channel));
    return m.disk.calls();
}

// The same command again until a life finds the run finished: that one must send nothing.
// What broke the promise.
std::vector<std::string> lives_to_the_end(Machine& m, Channel channel) {
    for (int n = 1; n <= most_lives; ++n) {
        const std::string before = sent_so_far(m);
        const Life life = m.live(command_again(m, channel));
        if (life.plan == RunPlan::Kind::finished) {
            std::vector<std::string> broken = broken_promises(m, channel);
            if (sent_so_far(m) != before)
                broken.push_back("the life that found the run finished sent: from " + before +
                                 " to " + sent_so_far(m));
            return broken;
        }
        if (life.plan == RunPlan::Kind::refused || life.plan == RunPlan::Kind::overdue)
            return {"refused: " + m.err};
    }
    return {"not finished after " + std::to_string(most_lives) + " lives; said: " + m.err};
}

// What the machine is after its deaths, as the next life finds it (its logs opened, a cut
// line taken off): two deaths that leave the same machine go on the same way.
std::string state_of(Machine& m) {
    (void)m.journal.open(journal_file_name);
    (void)m.sent.open("sent.log");
    std::ostringstream state;
    state << m.journal.text() << '\0' << m.journal.unflushed() << '\0' << m.sent.text() << '\0'
          << m.sent.unflushed() << '\0' << m.printer.bytes() << '\0' << m.boot << '\0'
          << command_again(m, Channel::mail).resend_uncertain << '\0'
          << m.output.placed().value_or("-") << '\0';
    for (const sim::SimMailServer::Kept& k : m.server.kept())
        state << k.recipient << ' ' << k.message_id << '\0';
    for (const sim::SimPrintQueue::Job& job : m.queue.jobs())
        state << job.document.size() << ' ' << job.asked << ' ' << job.canceled << '\0';
    for (const auto& [name, bytes] : m.pdfs.files()) state << name << ' ' << bytes.size() << '\0';
    return state.str();
}

// Each case: the lives of `before` and then the case's, dying at their points, and the
// command again to the end. A machine left as an earlier case left it goes on as that one did.
void expect_promise_kept(Channel channel, const std::vector<sim::CrashPoint>& before,
                         const std::string& before_name, const std::vector<CrashCase>& cases) {
    std::map<std::string, std::vector<std::string>> broken_after;
    for (const CrashCase& c : cases) {
        const std::string name = std::string(name_of(channel)) + ", " + before_name + c.name;
        std::vector<sim::CrashPoint> deaths = before;
        deaths.push_back(c.point);
        Machine m;
        if (!die_in_turn(m, channel, deaths)) {
            ADD_FAILURE() << name << ": the run did not get there";
            continue;
        }
        // What --report reads of the journal as the death left it, a cut-off line and all,
        // before the next life takes the line off: it reads.
        const Result<Journal> looked = Journal::read(m.journal.text());
        if (!looked) ADD_FAILURE() << name << ": --report: " << looked.said_in(journal_file_name);
        const auto [it, fresh] = broken_after.try_emplace(state_of(m));
        if (fresh) it->second = lives_to_the_end(m, channel);
        for (const std::string& broken : it->second) ADD_FAILURE() << name << ": " << broken;
    }
}

// ---- The crash points

// The test on one core of the machine, the one it is on (tests run side by side keep to
// theirs): the journal's calls are the run's thread's whatever the cores, and a life then
// makes one worker, not one a core (a few thousand lives are run).
class OneCore {
public:
    OneCore() {
        if (sched_getaffinity(0, sizeof all_, &all_) != 0) return;
        const int here = sched_getcpu();
        if (here < 0 || here >= CPU_SETSIZE || !CPU_ISSET(here, &all_)) return;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(here, &one);
        set_ = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneCore() {
        if (set_) sched_setaffinity(0, sizeof all_, &all_);
    }
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

private:
    cpu_set_t all_{};
    bool set_ = false;
};

class CrashPoints : public ::testing::TestWithParam<Channel> {
protected:
    void SetUp() override {
        ASSERT_EQ(reference().statements.size(), static_cast<std::size_t>(shop_size));
    }
    const OneCore one_core_;
};

// The command with no crash keeps the promise; then it dies at each call of its first life
// in every shape.
TEST_P(CrashPoints, DyingInTheFirstLife) {
    Machine whole;
    for (const std::string& broken : lives_to_the_end(whole, GetParam()))
        ADD_FAILURE() << name_of(GetParam()) << ", no crash: " << broken;
    const std::vector<CrashCase> cases = crash_cases(calls_after(GetParam(), {}), every_shape);
    ASSERT_GT(cases.size(), 50U);
    expect_promise_kept(GetParam(), {}, "", cases);
}

// A continue dies too: after a kill (its line whole) and after a power cut at a write in the
// middle of the first life, at each call of the second, a line cut by a kill or what was not
// flushed lost.
TEST_P(CrashPoints, DyingAgainInTheContinue) {
    const std::vector<sim::CrashDisk::Call> calls = calls_after(GetParam(), {});
    std::uint64_t middle = calls.size() / 2;
    while (middle > 1 && !calls[middle - 1].write) --middle;
    const Shapes some = {{sim::Kept::half}, {sim::Kept::none}};
    for (const sim::CrashPoint first :
         {sim::CrashPoint{middle, sim::CrashShape::kill, sim::Kept::all},
          sim::CrashPoint{middle, sim::CrashShape::power_cut, sim::Kept::none}}) {
        const std::string first_name = death_text(calls, first) + " in the first life, then ";
        const std::vector<CrashCase> cases = crash_cases(calls_after(GetParam(), {first}), some);
        ASSERT_GT(cases.size(), 10U) << first_name;
        expect_promise_kept(GetParam(), {first}, first_name, cases);
    }
}

INSTANTIATE_TEST_SUITE_P(Channels, CrashPoints,
                         ::testing::Values(Channel::printer, Channel::output, Channel::pdf_dir,
                                           Channel::mail, Channel::queue),
                         [](const auto& param_info) {
                             return std::string(name_of(param_info.param));
                         });

}  // namespace
