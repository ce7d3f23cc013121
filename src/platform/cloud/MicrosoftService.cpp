#include "platform/cloud/MicrosoftService.h"

#include <QJsonArray>
#include <QSet>
#include <QUrlQuery>

#include <stdexcept>

namespace quillon {

namespace {
const QString kGraphBase = QStringLiteral("https://graph.microsoft.com/v1.0");
// More pages than any account holds: a service that keeps linking to itself is stopped.
constexpr int kMaxPages = 10000;
}  // namespace

QString graphPathId(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

MicrosoftService::MicrosoftService(QObject* parent)
    : OAuth2Service("microsoft", "Microsoft",
                    Flow{"https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
                         "https://login.microsoftonline.com/common/oauth2/v2.0/token",
                         true,
                         ' ',
                         {{"response_mode", "query"}},
                         true,
                         true},
                    parent) {}

QStringList MicrosoftService::requestedScopes() const {
    QStringList s = scopes();
    if (!s.contains("offline_access")) s.append("offline_access");
    return s;
}

bool MicrosoftService::testTokens() {
    if (accessTokenUnusable()) return false;
    const HoldRenewal hold(*this);  // the test asks about this token, not a renewed one
    try {
        http().get(graphUrl("/me"), bearer(tokens_.accessToken));
        return true;
    } catch (const HttpError& e) {
        if (e.status() == 401) return false;
        throw;
    }
}

QUrl MicrosoftService::graphUrl(const QString& encodedPath, const FormFields& query) const {
    QUrl u = endpoint(kGraphBase);
    u.setPath(u.path(QUrl::FullyEncoded) + encodedPath, QUrl::TolerantMode);
    if (!query.isEmpty()) u.setQuery(encodedQuery(query).query(QUrl::FullyEncoded), QUrl::StrictMode);
    return u;
}

HttpHeaders MicrosoftService::graphHeaders(const HttpHeaders& extra) const {
    HttpHeaders h = bearer(tokens_.accessToken);
    h.append(extra);
    return h;
}

void MicrosoftService::readAllPages(const QUrl& first, const std::function<void(const QJsonObject&)>& each,
                                    const HttpHeaders& extra) {
    const QUrl base = graphUrl({});
    QUrl next = first;
    pagingNotice_.clear();
    QSet<QString> followed;
    qsizetype read = 0;
    for (int page = 0; !next.isEmpty(); ++page) {
        if (page >= kMaxPages) throw std::runtime_error("Microsoft Graph kept sending more pages");
        const QJsonObject json = http().get(next, graphHeaders(extra)).json();
        for (const QJsonValue& v : json.value("value").toArray()) {
            each(v.toObject());
            ++read;
        }
        const QString link = json.value("@odata.nextLink").toString();
        if (link.isEmpty()) break;
        // A page linked to again would only bring the same pages round: the list ends here.
        if (followed.contains(link)) {
            pagingNotice_ =
                QStringLiteral("Microsoft Graph sent a page it had sent before: the list stops after %1 entries.").arg(read);
            break;
        }
        followed.insert(link);
        next = QUrl(link, QUrl::StrictMode);
        const bool sameService = next.isValid() && next.scheme() == base.scheme() && next.host() == base.host() &&
                                 next.port(-1) == base.port(-1) && next.path().startsWith(base.path());
        if (!sameService) throw std::runtime_error("Microsoft Graph sent a next page outside its own address");
    }
}

}  // namespace quillon
