// The LinkedIn client against a fake of the member's userinfo and the Posts API.
#include "platform/cloud/LinkedInClient.h"
#include "platform/cloud/LinkedInService.h"
#include "platform/cloud/RetiredOperations.h"
#include "support/FakeLinkedIn.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace quillon;

namespace {

class LinkedIn : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeTestConfig("[linkedin]\nkey=client-id\nbase_url=" + fake.baseUrl().toString() + "\n");
        Tokens t;
        t.accessToken = "AQV-good-token";
        service.setTokens(t);
    }
    FakeHttpServer fake;
    FakeLinkedIn api{fake, "AQV-good-token"};
    LinkedInService service;
    LinkedInClient client{service};
};

}  // namespace

TEST_F(LinkedIn, DefaultProfileComesFromUserinfo) {
    client.getDefaultProfile();
    const LinkedInProfile& p = client.defaultProfile();
    EXPECT_EQ(p.id, "782bbtaQ");
    EXPECT_EQ(p.formattedName, "Quill Tester");
    EXPECT_EQ(p.email, "quill@example.invalid");
    EXPECT_EQ(p.countryCode, "US");
    EXPECT_EQ(p.pictureUrl, "https://media.licdn.com/dms/image/quill.jpg");
    EXPECT_TRUE(p.headline.isEmpty() && p.summary.isEmpty() && p.publicProfileUrl.isEmpty() && p.location.isEmpty());

    // The locale also comes as a language tag; a member without one has no country.
    for (const auto& [locale, country] : {std::pair<QJsonValue, QString>{"de-CH", "CH"}, {"fr_be", "BE"}, {"", ""}}) {
        api.userinfo["locale"] = locale;
        client.getDefaultProfile();
        EXPECT_EQ(client.defaultProfile().countryCode, country);
    }
    EXPECT_EQ(api.tokenInUrl, 0);
}

TEST_F(LinkedIn, ShareAndActivityPostAsTheMemberWithTheirTextsIntact) {
    const QString id = client.share("Summer (at last) #sea", "A day by the water", "https://example.invalid/sea",
                                    "https://example.invalid/sea.jpg");
    EXPECT_TRUE(id.startsWith("urn:li:share:"));
    client.activity("Automated LinkedIn message @home_[1]");
    ASSERT_EQ(api.posts.size(), 2);

    const QJsonObject share = api.posts[0];
    EXPECT_EQ(share.value("author").toString(), "urn:li:person:782bbtaQ");
    EXPECT_EQ(share.value("commentary").toString(), "Summer \\(at last\\) \\#sea");
    const QJsonObject article = share.value("content").toObject().value("article").toObject();
    EXPECT_EQ(article.value("source").toString(), "https://example.invalid/sea");
    EXPECT_EQ(article.value("title").toString(), "Summer (at last) #sea");
    EXPECT_EQ(article.value("description").toString(), "A day by the water");
    EXPECT_FALSE(article.contains("thumbnail"));  // an image address is not an uploaded image
    EXPECT_FALSE(QJsonDocument(share).toJson().contains("sea.jpg"));

    const QJsonObject text = api.posts[1];
    EXPECT_EQ(text.value("commentary").toString(), "Automated LinkedIn message \\@home\\_\\[1\\]");
    EXPECT_FALSE(text.contains("content"));
    EXPECT_EQ(api.versions[0], QByteArray(kLinkedInApiVersion));
    // The member was read once, for the first post.
    EXPECT_EQ(fake.count("GET", "/v2/userinfo"), 1);
}

TEST_F(LinkedIn, FailuresSayWhatWentWrong) {
    // A share without a link is refused here, before anything is sent.
    EXPECT_EQ(test::messageOf([&] { client.share("t", "d", "  ", ""); }), "A share needs the link it shares.");
    EXPECT_TRUE(fake.requests().isEmpty());

    test::writeTestConfig("[linkedin]\nkey=client-id\nbase_url=" + fake.baseUrl().toString() + "\napi_version=202401\n");
    EXPECT_EQ(linkedInApiVersion(), "202401");
    client.activity("hello");
    EXPECT_EQ(api.versions.last(), "202401");

    api.token = "another";
    const QString message = test::messageOf([&] { client.getDefaultProfile(); });
    EXPECT_TRUE(message.contains("Invalid access token")) << message.toStdString();
}

TEST_F(LinkedIn, WithdrawnOperationsRefuseBeforeSending) {
    int count = 0;
    const struct {
        std::function<void()> call;
        Retired op;
    } cases[] = {
        {[&] { client.searchPeople("k", "f", "l", "c", 191, count, 0); }, Retired::LinkedInPeopleSearch},
        {[&] { client.searchCompany("k", 0, 191, count, 0); }, Retired::LinkedInCompanySearch},
        {[&] { client.searchJob("k", "t", "c", 191, count, 0); }, Retired::LinkedInJobSearch},
        {[&] { client.getProfile("abc"); }, Retired::LinkedInMemberProfile},
        {[&] { client.getCompanyInfo("1"); }, Retired::LinkedInCompanySearch},
        {[&] { client.getJobInfo("2"); }, Retired::LinkedInJobSearch},
        {[&] { client.getConnections(); }, Retired::LinkedInConnections},
    };
    for (const auto& c : cases) EXPECT_EQ(test::messageOf(c.call), retiredMessage(c.op));
    EXPECT_TRUE(fake.requests().isEmpty());
}
