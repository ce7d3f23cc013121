// The withdrawn operations and the messages the windows show for them.
#include "platform/cloud/RetiredOperations.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace quillon;

TEST(RetiredOperations, EachHasItsMessageAndGround) {
    const struct {
        Retired op;
        const char* message;
    } cases[] = {
        {Retired::FacebookFeedPost, "Posting to the feed is no longer offered by Facebook"},
        {Retired::FacebookProfilePhotoUpload, "Uploading a photo to the profile is no longer offered by Facebook"},
        {Retired::FacebookAlbumPhotoUpload, "Uploading a photo to an album is no longer offered by Facebook"},
        {Retired::LinkedInPeopleSearch, "People search is no longer offered by LinkedIn"},
        {Retired::LinkedInCompanySearch, "Company search is no longer offered by LinkedIn"},
        {Retired::LinkedInJobSearch, "Job search is no longer offered by LinkedIn"},
        {Retired::LinkedInConnections, "Reading connections is no longer offered by LinkedIn"},
        {Retired::LinkedInMemberProfile, "Reading another member's profile is no longer offered by LinkedIn"},
    };
    ASSERT_EQ(retiredOperations().size(), std::size(cases));
    for (const auto& c : cases) {
        EXPECT_EQ(retiredMessage(c.op), c.message);
        EXPECT_EQ(test::messageOf([&] { refuseRetired(c.op); }), c.message);
        EXPECT_EQ(test::messageOf([&] { requireOffered(c.op); }), c.message);
        try {
            refuseRetired(c.op);
        } catch (const RetiredOperation& e) {
            EXPECT_EQ(e.op(), c.op);
        }
    }
    QSet<QString> messages;
    for (const RetiredEntry& e : retiredOperations()) {
        EXPECT_FALSE(e.ground.isEmpty()) << e.operation.toStdString();
        messages.insert(retiredMessage(e.op));
    }
    EXPECT_EQ(messages.size(), int(retiredOperations().size()));
}
