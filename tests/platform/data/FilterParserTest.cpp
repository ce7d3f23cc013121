#include "platform/data/DataSetFilter.h"
#include "platform/data/ClientDataSet.h"

#include <gtest/gtest.h>

using namespace quillon;
using dsimpl::FilterCondition;
using dsimpl::parseFilter;

TEST(FilterParser, ReadsTheConditionsItUnderstands) {
    const struct {
        const char* text;
        QList<FilterCondition> want;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"[PhotoAlb] = 'Trip'", {{"PhotoAlb", "Trip"}}},
        {"PhotoAlb='Trip'", {{"PhotoAlb", "Trip"}}},
        {"[Photo Alb] = ''", {{"Photo Alb", ""}}},
        {"[A] = 'O''Brien' AND [B] = 'x'", {{"A", "O'Brien"}, {"B", "x"}}},
        {"  A = 'it''s'\tand\nB='y'and C = ''''  ", {{"A", "it's"}, {"B", "y"}, {"C", "'"}}},
        {"[A] = 'x AND [B] = ''y'''", {{"A", "x AND [B] = 'y'"}}},
        {"[A] = '\u00e9t\u00e9'", {{"A", "\u00e9t\u00e9"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseFilter(QString::fromUtf8(c.text)), c.want);
    }
}

TEST(FilterParser, RefusesWhatItCannotRead) {
    for (const char* text : {"[A] = x", "[A] = 'x", "[A = 'x'", "A 'x'", "= 'x'", "[A] = 'x' OR [B] = 'y'",
                             "[A] = 'x' AND", "[A] = 'x' ANDB = 'y'", "[A] = 'x'; DROP TABLE records", "[] = 'x'",
                             "[A] <> 'x'", "[A] = 'x' [B] = 'y'"}) {
        SCOPED_TRACE(text);
        try {
            parseFilter(QString::fromUtf8(text));
            ADD_FAILURE() << "accepted";
        } catch (const DataSetError& e) {
            EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
        }
    }
}

// A value read from a file, quoted for a filter, comes back exactly: nothing in it changes the filter.
TEST(FilterParser, QuotedValuesComeBackAsTheyWere) {
    for (const char* value : {"", "Trip", "Rock 'n' Roll", "'", "''", "x' AND [B] = 'y", "O'Brien's ' AND ",
                              "[Name] = 'a'", "tab\there"}) {
        SCOPED_TRACE(value);
        const QString v = QString::fromUtf8(value);
        EXPECT_EQ(parseFilter("[Name] = " + filterQuoted(v) + " AND [B] = 'z'"),
                  (QList<FilterCondition>{{"Name", v}, {"B", "z"}}));
    }
}
