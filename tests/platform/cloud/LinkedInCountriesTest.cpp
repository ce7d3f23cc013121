// The LinkedIn window's country list.
#include "platform/cloud/LinkedInCountries.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

using namespace quillon;

TEST(LinkedInCountries, HoldsExactly192DistinctNamesWithTheFixedEnds) {
    const QStringList& c = linkedInCountries();
    ASSERT_EQ(c.size(), 192);
    const struct {
        int pos;
        const char* name;
    } fixed[] = {{0, "Andorra"},  {1, "UnitedArabEmirates"}, {2, "Afghanistan"}, {3, "Albania"},
                 {189, "Zimbabwe"}, {190, "Australia"},       {191, "None"}};
    for (const auto& f : fixed) EXPECT_EQ(c.at(f.pos), f.name) << f.pos;
    EXPECT_EQ(kLinkedInNoCountry, 191);
    EXPECT_EQ(QSet<QString>(c.begin(), c.end()).size(), 192);
    const QRegularExpression camel("^[A-Z][A-Za-z]*$");
    for (const QString& n : c) EXPECT_TRUE(camel.match(n).hasMatch()) << n.toStdString();
}
