#include "batch/journal.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "base/text.hpp"
#include "base/whole_number.hpp"

namespace acctstmt::batch {

namespace {

// Each event's name and how many fields it has after the time and the name, in the order of
// JournalEvent.
struct EventShape {
    JournalEvent event;
    std::string_view name;
    std::size_t fields;
    bool customer;  // its first three fields are RECORD LAST FIRST
};

using E = JournalEvent;
constexpr EventShape shapes[] = {
    {E::run, "run", 2, false},
    {E::resume, "resume", 0, false},
    {E::handed, "handed", 5, true},
    {E::paper, "paper", 1, false},
    {E::printed, "printed", 0, false},
    {E::placing, "placing", 2, false},
    {E::pdf, "pdf", 4, true},
    {E::queuing, "queuing", 3, true},
    {E::queued, "queued", 4, true},
    {E::job, "job", 6, true},
    {E::sending, "sending", 5, true},
    {E::mailed, "mailed", 6, true},
    {E::unsent, "unsent", 4, true},
    {E::unsure, "unsure", 6, true},
    {E::settled, "settled", 5, true},
    {E::refused, "refused", 5, true},
    {E::sentbefore, "sentbefore", 4, true},
    {E::failed, "failed", 4, true},
    {E::skipped, "skipped", 4, true},
    {E::end, "end", 0, false},
};

constexpr const EventShape& shape(JournalEvent e) { return shapes[static_cast<std::size_t>(e)]; }
static_assert(shape(E::end).event == E::end && shape(E::run).event == E::run &&
              shape(E::sentbefore).event == E::sentbefore);

// The failed customers an end line counts; one of before they were counted, none.
std::uint32_t failed_of(const std::vector<std::string_view>& end) {
    if (end.size() < 3) return 0;
    const Result<std::uint64_t> n = whole_number("", end[2], 0, UINT32_MAX);
    return n ? static_cast<std::uint32_t>(n.value()) : 0;
}

const EventShape* shape_of(std::string_view name) {
    for (const EventShape& s : shapes)
        if (s.name == name) return &s;
    return nullptr;
}

}  // namespace

std::string Journal::key(std::string_view last, std::string_view first) {
    std::string k;
    key_into(k, last, first);
    return k;
}

void Journal::key_into(std::string& into, std::string_view last, std::string_view first) {
    into.assign(last);
    into += '\t';
    into += first;
}

std::string Journal::iso_date(CalendarDate d) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02d", d.year % 10000, d.month % 100,
                  d.day % 100);
    return text.data();
}

std::optional<CalendarDate> Journal::date_of(std::string_view iso) {
    if (iso.size() != 10 || iso[4] != '-' || iso[7] != '-') return std::nullopt;
    const Result<std::uint64_t> y = whole_number("", iso.substr(0, 4), 1, 9999);
    const Result<std::uint64_t> m = whole_number("", iso.substr(5, 2), 1, 12);
    const Result<std::uint64_t> d = whole_number("", iso.substr(8, 2), 1, 31);
    if (!y || !m || !d) return std::nullopt;
    return CalendarDate{static_cast<int>(y.value()), static_cast<int>(m.value()),
                        static_cast<int>(d.value())};
}

std::string Journal::heading() {
    return "# acctstmt-batch journal: time, event, fields; one line an event\n";
}

std::optional<JournalEvent> Journal::event_named(std::string_view name) {
    const EventShape* found = shape_of(name);
    if (found == nullptr) return std::nullopt;
    return found->event;
}

std::string Journal::line(std::string_view time, JournalEvent event,
                          const std::vector<std::string_view>& fields) {
    std::vector<std::string_view> all{time, shape(event).name};
    all.insert(all.end(), fields.begin(), fields.end());
    return tab_separated(all);
}

namespace {

// Whether the line that holds `found` (a "\trun\t") in `text` is a run line: the event is the
// line's second field, so the time before it has no tab. `start` is where that line begins.
bool is_run_line(std::string_view text, std::size_t start, std::size_t found) {
    return text.substr(start, found - start).find('\t') == std::string_view::npos;
}

// Whether `line` is a customer's event, by its second field: for the plan, passed over.
bool of_a_customer(std::string_view line) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    const std::string_view event = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
    const EventShape* shape = shape_of(event);
    return shape != nullptr && shape->customer;
}

// Where the last run line of `text` begins; 0 when there is none. Read from the end a piece at
// a time.
Result<std::uint64_t> last_run_start(const TextInPieces& text) {
    std::uint64_t end = text.size;
    std::string after;  // the text from `end` to its first line end: a line the piece cuts
    while (end > 0) {
        const std::uint64_t begin = end > text.piece ? end - text.piece : 0;
        Result<std::string> read = text.read(begin, static_cast<std::size_t>(end - begin));
        if (!read) return read.failure();
        std::string joined = std::move(read.value());
        if (joined.size() != end - begin) return failed("the journal changed while it was read");
        joined += after;
        for (std::size_t found = joined.rfind("\trun\t"); found != std::string::npos;
             found = found == 0 ? std::string::npos : joined.rfind("\trun\t", found - 1)) {
            const std::size_t line_end = joined.rfind('\n', found);
            // A line that begins in an earlier piece is looked at with that piece.
            if (line_end == std::string::npos && begin > 0) break;
            const std::size_t start = line_end == std::string::npos ? 0 : line_end + 1;
            // A run line cut off by a stop began no run.
            const bool whole = joined.find('\n', found) != std::string::npos;
            if (whole && is_run_line(joined, start, found)) return begin + start;
        }
        const std::size_t first_end = joined.find('\n');
        after = joined.substr(0, first_end == std::string::npos ? joined.size() : first_end + 1);
        end = begin;
    }
    return std::uint64_t{0};
}

// The line ends in the first `length` bytes of `text`: the number of the line at `length`,
// less one.
Result<std::size_t> lines_before(const TextInPieces& text, std::uint64_t length) {
    std::size_t count = 0;
    const Outcome read = text.each(0, length, [&count](std::string_view piece) {
        count += static_cast<std::size_t>(std::count(piece.begin(), piece.end(), '\n'));
        return true;
    });
    if (!read) return read.failure();
    return count;
}

}  // namespace

Outcome TextInPieces::each(std::uint64_t from, std::uint64_t to,
                           const std::function<bool(std::string_view)>& f) const {
    for (std::uint64_t at = from; at < to;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece, to - at));
        Result<std::string> got = read(at, want);
        if (!got) return got.failure();
        if (got.value().empty()) return failed("the journal changed while it was read");
        at += got.value().size();
        if (!f(got.value())) break;
    }
    return {};
}

TextInPieces TextInPieces::of(std::string_view text) {
    return {text.size(), [text](std::uint64_t offset, std::size_t length) {
                return Result<std::string>(
                    std::string(text.substr(static_cast<std::size_t>(offset), length)));
            }};
}

Result<Journal> Journal::read(std::string_view text) { return read(TextInPieces::of(text)); }

namespace {

// The text from `offset` up to its first line end (none: none within `reach`), read a piece
// at a time.
Result<std::optional<std::string>> line_from(const TextInPieces& text, std::uint64_t offset,
                                             std::size_t reach) {
    std::string line;
    bool whole = false;
    const Outcome read = text.each(offset, text.size, [&](std::string_view piece) {
        const std::size_t end = piece.find('\n');
        line += piece.substr(0, end);
        whole = end != std::string_view::npos;
        return !whole && line.size() < reach;
    });
    if (!read) return read.failure();
    return whole ? std::optional<std::string>(std::move(line)) : std::optional<std::string>();
}

}  // namespace

Result<Journal> Journal::read_ends(const TextInPieces& text, std::uint64_t start) {
    Journal journal;
    journal.keep_customers_ = false;
    if (start >= text.size) return journal;
    constexpr std::size_t reach = 64 << 10;
    const Result<std::optional<std::string>> run_line = line_from(text, start, reach);
    if (!run_line) return run_line.failure();
    // A journal of no run, or one too odd for its ends to tell: read whole.
    if (!run_line.value()) return failed("");
    const std::vector<std::string_view> run = split_tabs(*run_line.value());
    if (run.size() < 2 || run[1] != "run") return failed("");
    if (Outcome applied = journal.apply(0, run); !applied) return failed("");
    // "end" is a finished run's last line: nothing of that run is written after it.
    const std::uint64_t tail = std::min<std::uint64_t>(text.size - start, 4096);
    std::string last;
    if (Outcome read = text.each(text.size - tail, text.size,
                                 [&last](std::string_view piece) {
                                     last += piece;
                                     return true;
                                 });
        !read)
        return read.failure();
    const std::string_view t = last;
    const std::size_t end = t.rfind('\n');
    if (end == std::string_view::npos || end == 0) return journal;
    const std::size_t before = t.rfind('\n', end - 1);
    if (before == std::string_view::npos && text.size - tail > start) return failed("");
    const std::size_t from = before == std::string_view::npos ? 0 : before + 1;
    const std::vector<std::string_view> f = split_tabs(t.substr(from, end - from));
    if (f.size() >= 2 && f[1] == shape(E::end).name) {
        journal.run_->finished = true;
        journal.run_->ended = std::string(f[0]);
        journal.run_->failed = failed_of(f);
    }
    return journal;
}

Result<Journal> Journal::read_of(const TextInPieces& text,
                                 const std::unordered_set<std::string>& only) {
    return read(text, JournalNeed::customers, &only);
}

Result<Journal> Journal::read(const TextInPieces& text, JournalNeed need) {
    return read(text, need, nullptr);
}

Result<Journal> Journal::read(const TextInPieces& text, JournalNeed need,
                              const std::unordered_set<std::string>* only) {
    // Only the last run counts: the months before it are passed over unread.
    const Result<std::uint64_t> start = last_run_start(text);
    if (!start) return start.failure();
    // For the plan, the run is its first and last lines.
    if (need == JournalNeed::run) {
        Result<Journal> ends = read_ends(text, start.value());
        if (ends) return ends;
    }
    Journal journal;
    journal.keep_customers_ = need == JournalNeed::customers;
    journal.only_ = only;
    if (Outcome read = journal.read_lines(text, start.value(), 1); !read) {
        // A line refused is said with its number in the whole file, counted only then.
        const Result<std::size_t> before = lines_before(text, start.value());
        if (!before) return before.failure();
        Failed why = read.failure();
        if (why.line > 0) why.line += before.value();
        return why;
    }
    journal.settle_segment();
    journal.only_ = nullptr;
    return journal;
}

Outcome Journal::read_lines(const TextInPieces& text, std::uint64_t start,
                            std::size_t first_number) {
    std::size_t number = first_number;
    std::string rest;  // a line the last piece cut, its start
    for (std::uint64_t at = start; at < text.size || !rest.empty();) {
        std::string piece_text;
        if (at < text.size) {
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(text.piece, text.size - at));
            Result<std::string> read = text.read(at, want);
            if (!read) return read.failure();
            if (read.value().empty()) return failed("the journal changed while it was read");
            at += read.value().size();
            piece_text = std::move(read.value());
        }
        const bool last_piece = at >= text.size;
        rest += piece_text;
        std::string_view lines = rest;
        std::size_t used = 0;
        while (used < lines.size()) {
            const std::size_t end = lines.find('\n', used);
            const bool cut = end == std::string_view::npos;
            // A line the piece cut goes on in the next one, unless this is the last.
            if (cut && !last_piece) break;
            const std::string_view one =
                lines.substr(used, cut ? std::string_view::npos : end - used);
            used = cut ? lines.size() : end + 1;
            // A line cut off by a stop while it was written: its event was not done.
            if (!cut && !one.empty() && one.front() != '#' &&
                (keep_customers_ || !of_a_customer(one))) {
                if (Outcome applied = apply(number, split_tabs(one)); !applied) return applied;
            }
            ++number;
        }
        rest.erase(0, used);
        if (last_piece) break;
    }
    return {};
}

Outcome Journal::apply(std::size_t line, const std::vector<std::string_view>& f) {
    const EventShape* of = f.size() >= 2 ? shape_of(f[1]) : nullptr;
    if (of == nullptr || f.size() < 2 + of->fields)
        return at_line(line, "not a line of the month-end journal");
    if (of->event == E::run) {
        settle_segment();
        entries_.clear();
        unconfirmed_file_.reset();
        unconfirmed_keys_.clear();
        const std::optional<CalendarDate> date = date_of(f[2]);
        if (!date)
            return at_line(line, "the run's date is YYYY-MM-DD, not '" + std::string(f[2]) + "'");
        run_ = JournalRun{std::string(f[0]),
                          *date,
                          std::string(f[3]),
                          false,
                          {},
                          0,
                          f.size() > 5 ? std::string(f[5]) : std::string()};
        // A journal of before the boot was written has none: not known.
        segments_.assign(1,
                         {f.size() > 4 ? std::string(f[4]) : std::string(), false, std::nullopt});
        return {};
    }
    if (!run_) return at_line(line, "an event before the run it belongs to");
    if (!of->customer) return apply_run_event(line, of->event, f);
    // The record is written for people: a customer is known by its names.
    const Result<std::uint32_t> record = record_number("the record", f[2]);
    if (!record) return at_line(line, record.why());
    // Most lines of a part's reading are of others: their key is made in a buffer kept.
    key_into(key_, f[3], f[4]);
    if (only_ != nullptr && only_->count(key_) == 0) return {};
    const std::string& k = key_;
    JournalEntry& e = entries_[k];
    e.time = std::string(f[0]);
    return apply_customer_event(line, of->event, f, k, e);
}

Outcome Journal::apply_run_event(std::size_t line, JournalEvent event,
                                 const std::vector<std::string_view>& f) {
    if (event == E::resume || event == E::end) {
        settle_segment();
        if (event == E::end) {
            run_->finished = true;
            run_->ended = std::string(f[0]);
            run_->failed = failed_of(f);
        }
        if (event == E::resume) {
            segments_.push_back(
                {f.size() > 2 ? std::string(f[2]) : std::string(), false, std::nullopt});
            // The continue that wrote this line asked about that file, and said "printed"
            // before it when the file was in place.
            unconfirmed_file_.reset();
            unconfirmed_keys_.clear();
        }
        segments_.back().closed = event == E::end;
    } else if (event == E::printed) {
        printed_ = true;
        segments_.back().closed = true;
    } else if (event == E::paper) {
        const Result<std::uint64_t> bytes = whole_number("the bytes", f[2], 0, UINT64_MAX);
        if (!bytes) return at_line(line, bytes.why());
        on_paper_ = bytes.value();
        segments_.back().closed = true;
    } else if (event == E::placing) {
        const Result<std::uint64_t> bytes = whole_number("the bytes", f[2], 0, UINT64_MAX);
        if (!bytes) return at_line(line, bytes.why());
        placing_ = FileMark{bytes.value(), std::string(f[3])};
    }
    return {};
}

Outcome Journal::apply_customer_event(std::size_t line, JournalEvent event,
                                      const std::vector<std::string_view>& f, const std::string& k,
                                      JournalEntry& e) {
    if (event == E::handed) {
        const Result<std::uint64_t> bytes = whole_number("the bytes", f[6], 0, UINT64_MAX);
        if (!bytes) return at_line(line, bytes.why());
        // "reprint": to the printer again, after a stop.
        e.channel = f[5] == "reprint" ? "printer" : std::string(f[5]);
        e.state = CustomerState::open;
        handed_.push_back({k, bytes.value(), f[5] == "file"});
        if (f[5] != "file") segments_.back().last_printed = k;
    } else if (event == E::queued || event == E::job) {
        const Result<std::uint64_t> job = whole_number("the job", f[5], 1, 0x7FFFFFFF);
        if (!job) return at_line(line, job.why());
        e.channel = "queue";
        e.reprint = false;
        e.reference = "job " + std::string(f[5]);
        const bool queued = event == E::queued;
        e.state = !queued && f[6] == "printed" ? CustomerState::delivered : CustomerState::open;
        e.job = queued ? static_cast<int>(job.value()) : 0;
        if (!queued) e.reference += ": " + std::string(f[7]);
    } else if (event == E::sentbefore) {
        e.channel = "mail (earlier run)";
        e.state = CustomerState::delivered;
        e.reference = std::string(f[5]);
    } else if (event == E::queuing) {
        // Its job may be on the queue: printed again, said so.
        e.channel = "queue";
        e.state = CustomerState::open;
        e.reprint = true;
    } else if (event == E::pdf) {
        e.pdf = std::string(f[5]);
    } else if (event == E::sending || event == E::unsure || event == E::mailed ||
               event == E::settled) {
        // Until the server's reply is known, the message may have gone.
        e.channel = "mail";
        e.state = event == E::mailed || event == E::settled ? CustomerState::delivered
                                                            : CustomerState::uncertain;
        e.address = std::string(f[5]);
        e.message_id = std::string(f[6]);
        e.reference = event == E::unsure    ? std::string(f[7])
                      : event == E::mailed  ? std::string(f[6])
                      : event == E::settled ? std::string(f[6]) + " (settled as delivered)"
                                            : "its reply never came";
    } else if (event == E::unsent || event == E::failed || event == E::skipped) {
        e.state = event == E::failed    ? CustomerState::failed
                  : event == E::skipped ? CustomerState::skipped
                                        : CustomerState::open;
        e.reference = std::string(f[5]);
    } else if (event == E::refused) {
        e.refused = true;
        e.state = CustomerState::open;
        e.address = std::string(f[5]);
        e.reference = std::string(f[6]);
    }
    return {};
}

void Journal::settle_segment() {
    // A file that took its name replaced any an earlier part was putting in place; one that
    // may have is asked about when the run goes on.
    if (printed_) {
        unconfirmed_file_.reset();
        unconfirmed_keys_.clear();
    } else if (placing_) {
        unconfirmed_file_ = placing_;
        unconfirmed_keys_.clear();
        for (const Handed& h : handed_)
            if (h.file) unconfirmed_keys_.push_back(h.key);
    }
    placing_.reset();
    std::uint64_t total = 0;
    for (const Handed& h : handed_) total = std::max(total, h.end);
    for (const Handed& h : handed_) {
        JournalEntry& e = entries_[h.key];
        // A later event of the customer (a refusal, a mail) has the last word.
        if (e.state != CustomerState::open || e.channel != (h.file ? "file" : "printer")) continue;
        bool on_paper = printed_;
        if (!printed_ && !h.file)
            on_paper = on_paper_ ? h.end <= *on_paper_ : h.end + printer_window <= total;
        e.state = on_paper ? CustomerState::delivered : CustomerState::open;
        e.reprint = !on_paper && !h.file;
    }
    handed_.clear();
    on_paper_.reset();
    printed_ = false;
}

void Journal::confirm_file() {
    for (const std::string& k : unconfirmed_keys_) {
        JournalEntry& e = entries_[k];
        if (e.state == CustomerState::open && e.channel == "file")
            e.state = CustomerState::delivered;
    }
    unconfirmed_file_.reset();
    unconfirmed_keys_.clear();
}

Result<std::size_t> Journal::line_at(const TextInPieces& text, std::uint64_t offset) {
    const Result<std::size_t> before = lines_before(text, offset);
    if (!before) return before.failure();
    return before.value() + 1;
}

const JournalEntry* Journal::find(std::string_view last, std::string_view first) const {
    const auto it = entries_.find(key(last, first));
    return it == entries_.end() ? nullptr : &it->second;
}

std::uint32_t Journal::count(CustomerState state) const {
    return static_cast<std::uint32_t>(
        std::count_if(entries_.begin(), entries_.end(),
                      [state](const auto& e) { return e.second.state == state; }));
}

}  // namespace acctstmt::batch
