// The month-end journal read back: what each customer's events say became of its statement,
// across stops, continues and a line cut off by a kill.

#include "batch/journal.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/run_plan.hpp"

namespace acctstmt::batch {
namespace {

// A journal's text from "event field field ..." lines (the time is made up).
std::string journal_of(const std::vector<std::string>& events) {
    std::string text = Journal::heading();
    int second = 0;
    for (const std::string& e : events) {
        std::vector<std::string> fields;
        for (std::size_t at = 0;;) {
            const std::size_t space = e.find(' ', at);
            fields.push_back(e.substr(at, space == std::string::npos ? space : space - at));
            if (space == std::string::npos) break;
            at = space + 1;
        }
        const std::vector<std::string_view> views(fields.begin() + 1, fields.end());
        const std::optional<JournalEvent> event = Journal::event_named(fields[0]);
        EXPECT_TRUE(event) << fields[0];
        text += Journal::line("2026-12-31T23:59:" + std::to_string(10 + second++),
                              event.value_or(JournalEvent::end), views);
    }
    return text;
}

// Each customer's state after the events, as "NAME=state" in the order asked.
std::string states(const Journal& j, const std::vector<std::string>& names) {
    static const char* const words[] = {"open", "delivered", "uncertain", "failed", "skipped"};
    std::string out;
    for (const std::string& n : names) {
        const JournalEntry* e = j.find(n, "ANN");
        out += n + '=' + (e ? words[static_cast<int>(e->state)] : "none");
        if (e && e->reprint) out += "+reprint";
        if (e && e->job != 0) out += "+job" + std::to_string(e->job);
        out += ' ';
    }
    return out;
}

struct Case {
    const char* name;
    std::vector<std::string> events;
    std::string want;  // states of A, B and C
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class JournalStates : public ::testing::TestWithParam<Case> {};

TEST_P(JournalStates, FromTheEvents) {
    const Result<Journal> j = Journal::read(journal_of(GetParam().events));
    ASSERT_TRUE(j) << j.why();
    EXPECT_EQ(states(j.value(), {"A", "B", "C"}), GetParam().want);
}

constexpr std::uint64_t window = Journal::printer_window;

INSTANTIATE_TEST_SUITE_P(
    Events, JournalStates,
    ::testing::Values(
        Case{"printed_whole",
             {"run 2026-12-31 printer", "handed 1 A ANN printer 100", "handed 2 B ANN printer 200",
              "printed", "end"},
             "A=delivered B=delivered C=none "},
        // Killed: what the printer may still have held is printed again.
        Case{"killed_printer_window",
             {"run 2026-12-31 printer", "handed 1 A ANN printer 100",
              "handed 2 B ANN printer " + std::to_string(window + 100),
              "handed 3 C ANN printer " + std::to_string(window + 150)},
             "A=delivered B=open+reprint C=open+reprint "},
        // Stopped: the printer said how much surely reached the paper.
        Case{"stopped_printer_knows",
             {"run 2026-12-31 printer", "handed 1 A ANN printer 100", "handed 2 B ANN printer 200",
              "handed 3 C ANN printer 300", "paper 200"},
             "A=delivered B=delivered C=open+reprint "},
        // A file is put in place only at the end: nothing of a stopped run is delivered.
        Case{"file_not_put_in_place",
             {"run 2026-12-31 file:out.prn", "handed 1 A ANN file 100", "handed 2 B ANN file 200"},
             "A=open B=open C=none "},
        Case{"file_put_in_place_then_resumed",
             {"run 2026-12-31 file:out.prn", "handed 1 A ANN file 100", "printed", "resume",
              "handed 2 B ANN file 100"},
             "A=delivered B=open C=none "},
        Case{"mail_states",
             {"run 2026-12-31 printer", "sending 1 A ANN a@x <1@x>",
              "mailed 1 A ANN a@x <1@x> 250_ok", "sending 2 B ANN b@x <2@x>",
              "sending 3 C ANN c@x <3@x>", "unsent 3 C ANN 451_later"},
             "A=delivered B=uncertain C=open "},
        Case{"refused_then_printed",
             {"run 2026-12-31 printer", "sending 1 A ANN a@x <1@x>", "refused 1 A ANN a@x 550_no",
              "handed 1 A ANN printer 100", "printed"},
             "A=delivered B=none C=none "},
        Case{"printed_again_after_a_stop",
             {"run 2026-12-31 printer", "handed 1 A ANN printer 100", "paper 0", "resume",
              "handed 1 A ANN reprint 100", "printed"},
             "A=delivered B=none C=none "},
        // A job the queue has not said the end of is waited for; one that failed goes again.
        Case{"queue_jobs",
             {"run 2026-12-31 queue:q", "queued 1 A ANN 7", "job 1 A ANN 7 printed completed",
              "queued 2 B ANN 8", "queued 3 C ANN 9", "job 3 C ANN 9 failed aborted"},
             "A=delivered B=open+job8 C=open "},
        Case{"failed_and_skipped",
             {"run 2026-12-31 printer", "failed 1 A ANN Overflow", "skipped 2 B ANN no_balance"},
             "A=failed B=skipped C=none "},
        // A new run owes nothing to the one before.
        Case{"a_new_run_starts_afresh",
             {"run 2026-11-30 printer", "handed 1 A ANN printer 100", "printed", "end",
              "run 2026-12-31 printer", "handed 2 B ANN printer 100"},
             "A=none B=open+reprint C=none "}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// What a reading says of the run: each customer's state, whether it finished, how its last
// part ended and whether a file is waiting to be asked about.
std::string summary(const Journal& j) {
    std::string out = states(j, {"A", "B", "C"});
    if (j.run()) out += j.run()->finished ? "finished " : "open ";
    const JournalSegment last = j.segments().empty() ? JournalSegment{} : j.segments().back();
    out += last.closed ? "closed " : "cut ";
    out += last.boot + ' ';
    if (j.unconfirmed_file()) out += "file:" + std::to_string(j.unconfirmed_file()->size) + ' ';
    if (const JournalEntry* b = j.find("B", "ANN")) out += "B:" + b->reference;
    return out;
}

// A stop while a line was written leaves it without its line end: its event was not done (a
// "sending" is on the disk before its message goes), at whatever byte it was cut, and none of
// its numbers are read; read whole or in pieces. A line that does not read elsewhere is
// refused at its number.
TEST(Journal, ACutOffLastLineIsAnEventNotDone) {
    const std::vector<std::string> before = {
        "run 2026-12-31 file:out.prn boot1", "handed 1 A ANN file 100",   "resume boot2",
        "handed 1 A ANN file 25000",         "sending 2 B ANN b@x <2@x>", "placing 25000 1:2"};
    const std::vector<std::string> last_events = {
        "run 2026-12-31 file:out.prn boot3",
        "resume boot3",
        "handed 3 C ANN file 25000",
        "paper 25000",
        "printed",
        "placing 30000 7:8",
        "pdf 3 C ANN 3-C-ANN.pdf",
        "sending 3 C ANN c@x <3@x>",
        "mailed 2 B ANN b@x <2@x> 250_ok",
        "unsent 2 B ANN 451_later",
        "unsure 2 B ANN b@x <2@x> no_reply",
        "settled 2 B ANN b@x <2@x>",
        "refused 2 B ANN b@x 550_no",
        "sentbefore 2 B ANN log:5",
        "failed 3 C ANN Overflow",
        "skipped 3 C ANN no_balance",
        "end",
        "queuing 3 C ANN",
        "queued 3 C ANN 1234",
        "job 3 C ANN 1234 printed completed",
    };
    const std::string base = journal_of(before);
    const Result<Journal> uncut = Journal::read(base);
    ASSERT_TRUE(uncut) << uncut.why();
    const std::string want = summary(uncut.value());
    EXPECT_EQ(want, "A=open B=uncertain C=none open cut boot2 file:25000 B:its reply never came");
    for (const std::string& event : last_events) {
        std::vector<std::string> events = before;
        events.push_back(event);
        const std::string whole = journal_of(events);
        const Result<Journal> complete = Journal::read(whole);
        ASSERT_TRUE(complete) << event << ": " << complete.why();
        EXPECT_NE(summary(complete.value()), want) << event << " changes nothing whole";
        for (std::size_t cut = base.size(); cut + 1 < whole.size(); ++cut) {
            const std::string text = whole.substr(0, cut);
            for (const std::size_t piece : {std::size_t{7}, text.size() + 1}) {
                const Result<Journal> j = Journal::read(
                    TextInPieces{text.size(),
                                 [&](std::uint64_t offset, std::size_t length) {
                                     return Result<std::string>(text.substr(offset, length));
                                 },
                                 piece});
                ASSERT_TRUE(j) << event << " cut at " << cut - base.size() << ": " << j.why();
                EXPECT_EQ(summary(j.value()), want)
                    << event << " cut at " << cut - base.size() << ", pieces of " << piece;
            }
        }
    }
    const Result<Journal> bad = Journal::read(base + "garbage\n" + journal_of({"end"}));
    EXPECT_EQ(bad.said_in("j"), "j:8: not a line of the month-end journal");
}

// The output file a stopped part was putting in place: asked about by the continue, which
// says "printed" before its "resume" when it is there; a file put in place after it replaced
// it.
TEST(Journal, AFileBeingPutInPlaceIsAskedAbout) {
    const std::vector<std::string> placing = {"run 2026-12-31 file:out.prn b",
                                              "handed 1 A ANN file 100", "handed 2 B ANN file 200",
                                              "placing 200 3:4"};
    Journal j = Journal::read(journal_of(placing)).value();
    ASSERT_TRUE(j.unconfirmed_file());
    EXPECT_EQ(*j.unconfirmed_file(), (FileMark{200, "3:4"}));
    j.confirm_file();
    EXPECT_EQ(summary(j), "A=delivered B=delivered C=none open cut b B:");
    std::vector<std::string> confirmed = placing;
    confirmed.insert(confirmed.end(), {"printed", "resume b", "handed 3 C ANN file 100"});
    EXPECT_EQ(summary(Journal::read(journal_of(confirmed)).value()),
              "A=delivered B=delivered C=open open cut b B:");
    std::vector<std::string> not_there = placing;
    not_there.insert(not_there.end(), {"resume b", "handed 1 A ANN file 100"});
    EXPECT_EQ(summary(Journal::read(journal_of(not_there)).value()),
              "A=open B=open C=none open cut b B:");
}

// Every event is written under the name it is read by: one table for both.
TEST(Journal, EachEventIsReadByTheNameItIsWrittenWith) {
    for (int k = 0; k <= static_cast<int>(JournalEvent::end); ++k) {
        const auto event = static_cast<JournalEvent>(k);
        const std::string line = Journal::line("t", event, {});
        const std::string name = line.substr(2, line.size() - 3);
        EXPECT_EQ(Journal::event_named(name), std::optional<JournalEvent>(event)) << name;
    }
    EXPECT_FALSE(Journal::event_named("garbage"));
}

// The journal is read from its end a piece at a time: whatever the pieces, the last run is
// found (a "run" that is only a name is none), its customers are as a whole reading makes
// them, a refused line is named by its number in the whole file, and a reading for the plan
// alone keeps the run and no customer.
TEST(Journal, ReadInPiecesAsWhole) {
    const std::string text = journal_of(
        {"run 2026-11-30 printer", "handed 1 A ANN printer 100", "printed", "end",
         "run 2026-12-31 printer", "handed 2 run ANN printer 100", "sending 3 B ANN b@x <1@x>",
         "mailed 3 B ANN b@x <1@x> 250_ok", "handed 4 C ANN printer 300", "paper 120", "resume"});
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, text.size()}) {
        const TextInPieces pieces{text.size(),
                                  [&](std::uint64_t offset, std::size_t length) {
                                      EXPECT_LE(length, piece);
                                      return Result<std::string>(text.substr(offset, length));
                                  },
                                  piece};
        const Result<Journal> j = Journal::read(pieces);
        ASSERT_TRUE(j) << j.why();
        ASSERT_TRUE(j.value().run());
        EXPECT_EQ(Journal::iso_date(j.value().run()->date), "2026-12-31") << piece;
        EXPECT_FALSE(j.value().run()->finished);
        EXPECT_EQ(states(j.value(), {"A", "B", "C", "run"}),
                  "A=none B=delivered C=open+reprint run=delivered ")
            << piece;
        const Result<Journal> plan = Journal::read(pieces, JournalNeed::run);
        ASSERT_TRUE(plan) << plan.why();
        EXPECT_EQ(Journal::iso_date(plan.value().run()->date), "2026-12-31");
        EXPECT_TRUE(plan.value().entries().empty());

        const std::string bad = text + "garbage\n";
        const Result<Journal> refused =
            Journal::read(TextInPieces{bad.size(),
                                       [&](std::uint64_t offset, std::size_t length) {
                                           return Result<std::string>(bad.substr(offset, length));
                                       },
                                       piece});
        EXPECT_EQ(refused.said_in("j"), "j:13: not a line of the month-end journal") << piece;
    }
}

// What the same command does after a journal: a month-end is the days after it began, not a
// calendar month. Finished, the same command sends nothing for them, past midnight and the
// month's end too, and then begins the next one; unfinished, it goes on for them, and past them
// is refused until settled on purpose; other options are another run.
TEST(RunPlan, FromTheJournal) {
    BatchOptions printer;
    BatchOptions file;
    file.output = "out.prn";
    // The journal's times are of 2026-12-31 23:59.
    const Journal unfinished =
        Journal::read(journal_of({"run 2026-12-31 printer", "handed 1 A ANN printer 1"})).value();
    const Journal finished = Journal::read(journal_of({"run 2026-12-31 printer", "end"})).value();
    const CalendarDate next_day{2027, 1, 1};
    const CalendarDate same_day{2026, 12, 31};
    const CalendarDate last_day{2027, 1, 19};  // 19 days on
    const CalendarDate next_month_end{2027, 1, 20};
    EXPECT_EQ(plan_run(printer, Journal(), same_day).kind, RunPlan::Kind::begin);
    const RunPlan resume = plan_run(printer, unfinished, next_day);
    EXPECT_EQ(resume.kind, RunPlan::Kind::resume);
    EXPECT_EQ(resume.date.year, 2026);  // the run's own date, past midnight too
    EXPECT_EQ(resume.said, "continuing the run of 2026-12-31 23:59");
    EXPECT_EQ(plan_run(printer, unfinished, last_day).kind, RunPlan::Kind::resume);
    EXPECT_EQ(plan_run(printer, unfinished, next_month_end).kind, RunPlan::Kind::overdue);
    EXPECT_EQ(plan_run(file, unfinished, next_day).kind, RunPlan::Kind::refused);
    const RunPlan done = plan_run(printer, finished, next_day, "2027-01-01T00:01:12");
    EXPECT_EQ(done.kind, RunPlan::Kind::finished);
    EXPECT_EQ(done.said,
              "the month-end begun 2026-12-31 23:59 finished 2 minutes ago; --new-run to start "
              "another");
    EXPECT_EQ(plan_run(printer, finished, last_day).kind, RunPlan::Kind::finished);
    EXPECT_EQ(plan_run(file, finished, same_day).kind, RunPlan::Kind::begin);  // another run
    EXPECT_EQ(plan_run(printer, finished, next_month_end).kind, RunPlan::Kind::begin);
    // Settled on purpose: the overdue run goes on.
    BatchOptions resend = printer;
    resend.resend_uncertain = true;
    EXPECT_EQ(plan_run(resend, unfinished, next_month_end).kind, RunPlan::Kind::resume);
    BatchOptions settle = printer;
    settle.uncertain_delivered = true;
    EXPECT_EQ(plan_run(settle, unfinished, next_month_end).kind, RunPlan::Kind::resume);
    printer.new_run = true;
    EXPECT_EQ(plan_run(printer, unfinished, same_day).kind, RunPlan::Kind::begin);
    EXPECT_EQ(plan_run(printer, unfinished, next_month_end).kind, RunPlan::Kind::begin);
}

// The plan reads the last run's first and last lines, not its customers' events: it is the
// same as a whole reading, with or without the end, a cut last line, runs before it, pieces
// of any size.
TEST(Journal, ItsEndsDecideThePlan) {
    std::vector<std::string> events = {"run 2026-11-30 printer a", "end",
                                       "run 2026-12-31 printer b"};
    for (int i = 1; i <= 300; ++i)
        events.push_back("handed " + std::to_string(i) + " C" + std::to_string(i) +
                         " ANN printer " + std::to_string(i * 100));
    const std::vector<std::vector<std::string>> tails = {
        {}, {"printed"}, {"printed", "end"}, {"failed 301 D ANN Overflow", "printed", "end 1"}};
    for (const std::vector<std::string>& tail : tails) {
        std::vector<std::string> all = events;
        all.insert(all.end(), tail.begin(), tail.end());
        const std::string text = journal_of(all);
        for (const std::string& t : {text, text + "2027-01-01T00:00:00\tha"}) {
            for (const std::size_t piece : {std::size_t{5}, std::size_t{1} << 20}) {
                const TextInPieces pieces{t.size(),
                                          [&](std::uint64_t offset, std::size_t length) {
                                              EXPECT_LE(length, piece);
                                              return Result<std::string>(t.substr(offset, length));
                                          },
                                          piece};
                const Result<Journal> quick = Journal::read(pieces, JournalNeed::run);
                ASSERT_TRUE(quick) << quick.why();
                const Result<Journal> whole = Journal::read(t);
                ASSERT_TRUE(whole) << whole.why();
                EXPECT_EQ(quick.value().run()->finished, whole.value().run()->finished);
                EXPECT_EQ(quick.value().run()->ended, whole.value().run()->ended);
                EXPECT_EQ(quick.value().run()->begun, whole.value().run()->begun);
                EXPECT_EQ(quick.value().run()->terms, "printer");
                EXPECT_EQ(quick.value().run()->failed, whole.value().run()->failed);
                EXPECT_TRUE(quick.value().entries().empty());
            }
        }
        // The failed customers of a finished run are its own, said by its end line.
        EXPECT_EQ(Journal::read(text).value().run()->failed, tail.size() == 3 ? 1U : 0U);
    }
}

}  // namespace
}  // namespace acctstmt::batch
