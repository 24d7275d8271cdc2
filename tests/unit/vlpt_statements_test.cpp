// vlpt's cut of the printer stream into statements, one print job each.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vlpt/statements.hpp"

namespace {

const std::string heading = std::string(39, ' ') + "\r\n";
const std::string form_feed = "\f\r\n";
const std::string rule = std::string(80, '=') + "\r\n";

TEST(StatementSplitter, EachStatementEndsWithItsFormFeedLine) {
    // The first statement has a form feed inside it: followed by the rule it does not end the
    // statement, while the one followed by a heading does.
    const std::string first = heading + "LINE\r\n" + form_feed + rule + "\r\nMORE\r\n" + form_feed;
    const std::string second = heading + "SECOND\r\n" + form_feed;
    // With no form feed at all, this piece comes out only through finish().
    const std::string cut = heading + "CUT SHORT";
    // Back to back, as the month-end run prints them, in pieces of every size.
    for (std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{4096}}) {
        vlpt::StatementSplitter splitter;
        std::vector<std::string> done;
        std::string all = first;
        all += second;
        all += cut;
        for (std::size_t at = 0; at < all.size(); at += piece)
            splitter.feed(std::string_view(all).substr(at, piece), done);
        splitter.finish(done);
        EXPECT_EQ(done, (std::vector<std::string>{first, second, cut})) << piece;
    }
}

TEST(StatementSplitter, AQuietSpellAfterTheFormFeedEndsTheStatement) {
    vlpt::StatementSplitter splitter;
    std::vector<std::string> done;
    splitter.feed(heading + "LINE\r\n", done);
    EXPECT_FALSE(splitter.waiting());
    // Quiet counts only after a form feed line; here the statement is still open and must stay
    // whole.
    splitter.quiet(done);
    EXPECT_TRUE(done.empty()) << "a statement without its form feed is not done";
    splitter.feed(form_feed, done);
    EXPECT_TRUE(splitter.waiting());
    splitter.quiet(done);
    EXPECT_EQ(done, (std::vector<std::string>{heading + "LINE\r\n" + form_feed}));
    // quiet() already handed the statement over, so finish() must add neither a copy nor an empty
    // one.
    splitter.finish(done);
    EXPECT_EQ(done.size(), 1u) << "nothing is left over";
}

}  // namespace
