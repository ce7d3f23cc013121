#pragma once
// LinkedIn on a signed-in LinkedInService, as open applications may use it today: the signed-in
// member's own profile (OpenID Connect userinfo) and posts by that member through the versioned
// Posts API (/rest/posts): an article (link, title, description) or a text. Every call throws on
// failure (HttpError, CancelledError, ...).
//
// The searches (people, companies, jobs), the connections and other members' profiles were
// withdrawn from open applications: those calls throw RetiredOperation before anything is sent.
#include <QJsonObject>
#include <QList>
#include <QString>

#include <memory>

namespace quillon {

class LinkedInService;

struct LinkedInProfile {
    QString id;  // the member's subject identifier
    QString formattedName;
    QString firstName;
    QString lastName;
    QString headline;
    QString summary;
    QString email;
    QString publicProfileUrl;
    QString location;
    QString countryCode;  // the country of the member's locale ("US")
    QString pictureUrl;
};
using LinkedInProfilePtr = std::shared_ptr<LinkedInProfile>;

// One result of a search: its id and the text the result list shows.
struct LinkedInSearchHit {
    QString id;
    QString text;
};
using LinkedInSearchHitPtr = std::shared_ptr<LinkedInSearchHit>;

struct LinkedInCompany {
    QString id, name, size, website, description, logoUrl;
    QList<QString> industries;
};
struct LinkedInJob {
    QString id, position, companyName, location, description;
};

// The Posts API version sent with every call: `[linkedin] api_version`, else kLinkedInApiVersion.
QString linkedInApiVersion();
inline constexpr const char* kLinkedInApiVersion = "202605";

// A text in the Posts API's "little text" format: its reserved characters escaped, so that the
// post shows exactly the text typed.
QString littleText(const QString& text);

class LinkedInClient {
public:
    explicit LinkedInClient(LinkedInService& service) : service_(service) {}

    // The signed-in member, read again from the service.
    void getDefaultProfile();
    const LinkedInProfile& defaultProfile() const { return profile_; }

    // Posts an article: `link` with `title` and `description`, the title also as the post's text.
    // `imageUrl` is not sent: the API takes only images uploaded to LinkedIn. Returns the post's id.
    QString share(const QString& title, const QString& description, const QString& link,
                  const QString& imageUrl);
    // Posts `text` as a text-only post. Returns the post's id.
    QString activity(const QString& text);

    // Withdrawn: each throws RetiredOperation.
    QList<LinkedInSearchHitPtr> searchPeople(const QString& keywords, const QString& firstName,
                                             const QString& lastName, const QString& company, int country,
                                             int& resultCount, int page);
    QList<LinkedInSearchHitPtr> searchCompany(const QString& keywords, int industry, int country, int& resultCount,
                                              int page);
    QList<LinkedInSearchHitPtr> searchJob(const QString& keywords, const QString& title, const QString& company,
                                          int country, int& resultCount, int page);
    LinkedInProfile getProfile(const QString& id);
    LinkedInCompany getCompanyInfo(const QString& id);
    LinkedInJob getJobInfo(const QString& id);
    QList<LinkedInProfilePtr> getConnections();

private:
    QString post(const QJsonObject& body);
    QString authorUrn();

    LinkedInService& service_;
    LinkedInProfile profile_;
};

}  // namespace quillon
