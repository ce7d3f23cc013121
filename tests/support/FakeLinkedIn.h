#pragma once
// For tests only: LinkedIn's OpenID Connect userinfo and its versioned Posts API (/rest/posts) on a
// FakeHttpServer, with the real JSON, headers and error shapes. Every call must carry the valid
// token in its Authorization header (else 401); a post must name the signed-in member as author,
// carry the LinkedIn-Version (YYYYMM) and Rest.li 2.0.0 headers, and is answered 201 with its id in
// x-restli-id.
#include "support/FakeHttpServer.h"

#include <QJsonObject>
#include <QList>

namespace quillon {

class FakeLinkedIn {
public:
    FakeLinkedIn(FakeHttpServer& server, QString token);

    QString token;
    QJsonObject userinfo{{"sub", "782bbtaQ"},
                         {"name", "Quill Tester"},
                         {"given_name", "Quill"},
                         {"family_name", "Tester"},
                         {"picture", "https://media.licdn.com/dms/image/quill.jpg"},
                         {"locale", QJsonObject{{"country", "US"}, {"language", "en"}}},
                         {"email", "quill@example.invalid"},
                         {"email_verified", true}};
    QList<QJsonObject> posts;      // accepted post bodies, in order
    QList<QByteArray> versions;    // the LinkedIn-Version of each accepted post
    int tokenInUrl = 0;

private:
    FakeResponse refused(int status, const QString& message, int code = 0) const;
    FakeHttpServer& server_;
};

}  // namespace quillon
