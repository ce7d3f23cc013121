#include "support/FakeLinkedIn.h"

#include <QRegularExpression>

namespace quillon {

FakeLinkedIn::FakeLinkedIn(FakeHttpServer& server, QString t) : token(std::move(t)), server_(server) {
    server_.route("GET", "/v2/userinfo", [this](const FakeRequest& r) {
        if (r.query.hasQueryItem("oauth2_access_token") || r.query.hasQueryItem("access_token")) ++tokenInUrl;
        if (r.bearerToken() != token) return refused(401, "Invalid access token", 65600);
        return FakeResponse::json(userinfo);
    });
    server_.route("POST", "/rest/posts", [this](const FakeRequest& r) {
        if (!r.query.isEmpty()) ++tokenInUrl;
        if (r.bearerToken() != token) return refused(401, "Invalid access token", 65600);
        const QByteArray version = r.header("LinkedIn-Version");
        if (!QRegularExpression("^20\\d{4}$").match(QString::fromLatin1(version)).hasMatch())
            return refused(400, "A version must be present. Please specify a version by adding the LinkedIn-Version header.");
        if (r.header("X-Restli-Protocol-Version") != "2.0.0") return refused(400, "Rest.li protocol 2.0.0 expected");
        const QJsonObject b = r.json();
        if (b.value("author").toString() != "urn:li:person:" + userinfo.value("sub").toString())
            return refused(403, "Not enough permissions to post as this author", 100);
        if (b.value("lifecycleState").toString() != "PUBLISHED" || b.value("visibility").toString().isEmpty() ||
            !b.value("distribution").isObject())
            return refused(422, "/lifecycleState, /visibility and /distribution are required");
        const QJsonObject content = b.value("content").toObject();
        if (content.contains("article") && content.value("article").toObject().value("source").toString().isEmpty())
            return refused(422, "/content/article/source is required");
        if (!content.isEmpty() && !content.contains("article"))
            return refused(422, "Unsupported content in this fake");
        posts.append(b);
        versions.append(version);
        FakeResponse ok = FakeResponse::text("", 201);
        ok.headers.append({"x-restli-id", QStringLiteral("urn:li:share:68447855235931%1").arg(posts.size(), 5, 10, QChar('0')).toLatin1()});
        return ok;
    });
}

FakeResponse FakeLinkedIn::refused(int status, const QString& message, int code) const {
    QJsonObject o{{"message", message}, {"status", status}};
    if (code) o.insert("serviceErrorCode", code);
    return FakeResponse::json(o, status);
}

}  // namespace quillon
