#pragma once
// For tests only: Google Photos (Photos Library API v1) and YouTube (Data API v3) on a
// FakeHttpServer, with the real paths, JSON, paging (pageToken / nextPageToken) and error shapes,
// and YouTube's resumable upload (session address, 308 with Range, status query). Every API call
// must carry the valid token in its Authorization header, or it gets Google's 401 answer; a token in
// an address is counted in tokenInUrl.
#include "support/FakeHttpServer.h"

#include <QElapsedTimer>
#include <QHash>
#include <QStringList>

#include <functional>

namespace quillon {

struct FakeGoogleItem {
    QString id;
    QString fileName;
    QString description;
    QString mimeType = "image/jpeg";
    QString albumId;
    QByteArray bytes;
};

class FakeGooglePhotos {
public:
    FakeGooglePhotos(FakeHttpServer& server, QString token);

    QString addAlbum(const QString& title);  // returns its id
    QString addItem(const QString& albumId, const QString& fileName, const QString& description,
                    const QByteArray& bytes, const QString& mimeType = "image/jpeg");

    QList<QPair<QString, QString>> albums;  // id, title
    QList<FakeGoogleItem> items;
    QString userId = QStringLiteral("108012345678901234567");
    QString userName = QStringLiteral("Quill Tester");
    int pageSize = 0;          // > 0: pages at most this long, whatever the client asks
    QStringList failUploadsOf;  // file names (X-Goog-Upload-File-Name) whose raw upload answers 500
    int tokenInUrl = 0;
    int uploadsReceived = 0;
    QList<int> batchSizes;
    int itemReads = 0;  // mediaItems.get
    int createDelayMs = 0;  // mediaItems:batchCreate answers this late (the items exist at once)

    QString token;
    // When set, decides which bearer tokens are valid instead of `token` (a fake sign-in's tokens).
    std::function<bool(const QString&)> acceptToken;

private:
    bool authorised(const FakeRequest& r);
    FakeHttpServer& server_;
    QHash<QString, QPair<QString, QByteArray>> uploads_;  // upload token -> file name, bytes
    int counter_ = 0;
};

struct FakeVideo {
    QString id;
    QString title;
    QString description;
    QString categoryId = "22";
    QStringList tags;
    QString publishedAt = "2026-03-04T05:06:07Z";
    QString rating = "none";
    QByteArray thumbnail;  // served at the snippet's default thumbnail address (empty: 404)
};

class FakeYouTube {
public:
    FakeYouTube(FakeHttpServer& server, QString token);

    QList<FakeVideo> videos;  // the uploads list, newest first
    QString token;
    // When set, decides which bearer tokens are valid instead of `token` (a fake sign-in's tokens).
    std::function<bool(const QString&)> acceptToken;
    int tokenInUrl = 0;

    // Upload behaviour: after the next `failNextUpload` uploads' bodies, answer with `failStatus`
    // (e.g. 503) having kept only `keepBytes` of each, cut the answer (a broken connection) when
    // failStatus is 0, or give none at all when it is -1.
    int failNextUpload = 0;
    int failStatus = 503;
    qint64 keepBytes = 0;
    // The answer to an upload's last byte waits this long, as YouTube's does while it takes the
    // video in; the video exists (and a status query returns it) from the last byte on.
    int uploadAnswerDelayMs = 0;
    // > 0: a session makes its video this long after it holds every byte (else at once). Until
    // then every request to the session (a status query, an empty resume) is answered 308 with the
    // whole range, or not at all with `silentWhileMaking`.
    int confirmAfterMs = 0;
    bool silentWhileMaking = false;
    // > 0: the next videos.insert (the session's opening) is refused with this status and, in the
    // answer's errors[0].reason, `refuseReason` ("quotaExceeded" from domain youtube.quota).
    int refuseInsertStatus = 0;
    QString refuseReason;
    // Upload sessions: id -> bytes received, total.
    struct Session {
        qint64 received = 0;
        qint64 total = 0;
        QString title;
        QString description;
        QString videoId;  // set once the whole file arrived
        QElapsedTimer wholeSince;  // started when the session holds every byte
    };
    QHash<QString, Session> sessions;
    int statusQueries = 0;
    QString sessionHost;  // empty: the server's own address; else the session address's base

private:
    bool authorised(const FakeRequest& r);
    FakeResponse uploadPut(const FakeRequest& r);
    FakeHttpServer& server_;
    int counter_ = 0;
};

}  // namespace quillon
