#include "platform/cloud/LinkedInClient.h"

#include "platform/cloud/LinkedInService.h"
#include "platform/cloud/RetiredOperations.h"
#include "platform/core/Settings.h"
#include "platform/net/ServiceSettings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <stdexcept>

namespace quillon {

namespace {
QUrl api(const QString& path) { return serviceUrl("linkedin", "https://api.linkedin.com" + path); }

// The country of a userinfo locale: "en-US", "en_US" or {"country":"US","language":"en"}.
QString localeCountry(const QJsonValue& locale) {
    if (locale.isObject()) return locale.toObject().value("country").toString();
    const QString text = locale.toString();
    const qsizetype cut = text.indexOf(QRegularExpression("[-_]"));
    return cut < 0 ? QString() : text.mid(cut + 1).toUpper();
}
}  // namespace

QString linkedInApiVersion() {
    const QString v = Settings::instance().value("linkedin", "api_version").trimmed();
    return v.isEmpty() ? QString::fromLatin1(kLinkedInApiVersion) : v;
}

QString littleText(const QString& text) {
    static const QString reserved = QStringLiteral("\\|{}@[]()<>#*_~");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (reserved.contains(c)) out += '\\';
        out += c;
    }
    return out;
}

void LinkedInClient::getDefaultProfile() {
    const QJsonObject o = service_.http().get(api("/v2/userinfo"), bearer(service_.tokens().accessToken)).json();
    LinkedInProfile p;
    p.id = o.value("sub").toString();
    p.formattedName = o.value("name").toString();
    p.firstName = o.value("given_name").toString();
    p.lastName = o.value("family_name").toString();
    p.email = o.value("email").toString();
    p.countryCode = localeCountry(o.value("locale"));
    p.pictureUrl = o.value("picture").toString();
    if (p.id.isEmpty()) throw std::runtime_error("LinkedIn did not say who is signed in.");
    profile_ = p;
}

QString LinkedInClient::authorUrn() {
    if (profile_.id.isEmpty()) getDefaultProfile();
    return "urn:li:person:" + profile_.id;
}

QString LinkedInClient::post(const QJsonObject& content) {
    QJsonObject body = content;
    body.insert("author", authorUrn());
    body.insert("visibility", "PUBLIC");
    body.insert("distribution", QJsonObject{{"feedDistribution", "MAIN_FEED"},
                                            {"targetEntities", QJsonArray()},
                                            {"thirdPartyDistributionChannels", QJsonArray()}});
    body.insert("lifecycleState", "PUBLISHED");
    body.insert("isReshareDisabledByAuthor", false);
    HttpHeaders headers = bearer(service_.tokens().accessToken);
    headers.append({QByteArray("LinkedIn-Version"), linkedInApiVersion().toLatin1()});
    headers.append({QByteArray("X-Restli-Protocol-Version"), QByteArray("2.0.0")});
    const HttpResponse r = service_.http().postJson(api("/rest/posts"), QJsonDocument(body), headers);
    return QString::fromUtf8(r.header("x-restli-id"));
}

QString LinkedInClient::share(const QString& title, const QString& description, const QString& link,
                              const QString& /*imageUrl*/) {
    if (link.trimmed().isEmpty()) throw std::runtime_error("A share needs the link it shares.");
    const QJsonObject article{{"source", link.trimmed()}, {"title", title}, {"description", description}};
    return post({{"commentary", littleText(title)}, {"content", QJsonObject{{"article", article}}}});
}

QString LinkedInClient::activity(const QString& text) { return post({{"commentary", littleText(text)}}); }

QList<LinkedInSearchHitPtr> LinkedInClient::searchPeople(const QString&, const QString&, const QString&,
                                                         const QString&, int, int&, int) {
    refuseRetired(Retired::LinkedInPeopleSearch);
}
QList<LinkedInSearchHitPtr> LinkedInClient::searchCompany(const QString&, int, int, int&, int) {
    refuseRetired(Retired::LinkedInCompanySearch);
}
QList<LinkedInSearchHitPtr> LinkedInClient::searchJob(const QString&, const QString&, const QString&, int, int&,
                                                      int) {
    refuseRetired(Retired::LinkedInJobSearch);
}
LinkedInProfile LinkedInClient::getProfile(const QString&) { refuseRetired(Retired::LinkedInMemberProfile); }
LinkedInCompany LinkedInClient::getCompanyInfo(const QString&) { refuseRetired(Retired::LinkedInCompanySearch); }
LinkedInJob LinkedInClient::getJobInfo(const QString&) { refuseRetired(Retired::LinkedInJobSearch); }
QList<LinkedInProfilePtr> LinkedInClient::getConnections() { refuseRetired(Retired::LinkedInConnections); }

}  // namespace quillon
