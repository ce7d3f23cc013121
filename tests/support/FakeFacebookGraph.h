#pragma once
// For tests only: the Graph API (the version of `[facebook] graph_version`) on a FakeHttpServer for
// one signed-in user: /me with the fields asked for (an unknown field is Graph's error #100), the
// feed, comments and reactions, albums, photos, friends and single nodes, with Graph's cursor paging
// (data, paging.cursors.after, paging.next while more remain) and its error shape. Every call must
// carry a token the validator accepts in its Authorization header (else OAuthException 190).
// Pictures are served under /pictures/<name>.
#include "support/FakeHttpServer.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>

#include <functional>

namespace quillon {

class FakeFacebookGraph {
public:
    FakeFacebookGraph(FakeHttpServer& server, std::function<bool(const QString&)> tokenValid);

    QJsonObject me{{"id", "10158000000000001"},
                   {"name", "Quill Tester"},
                   {"first_name", "Quill"},
                   {"last_name", "Tester"},
                   {"birthday", "07/14/1990"},
                   {"location", QJsonObject{{"id", "106078429431815"}, {"name", "Lisbon, Portugal"}}}};
    QList<QJsonObject> feed;                      // newest first, as Graph gives it
    QHash<QString, QList<QJsonObject>> comments;  // post id -> comments
    QHash<QString, QList<QJsonObject>> reactions; // comment id -> people who like it
    QList<QJsonObject> albums;
    QHash<QString, QList<QJsonObject>> photos;    // album id -> photos
    QList<QJsonObject> friends;
    QHash<QString, QByteArray> pictures;          // name -> image bytes
    int pageSize = 0;  // > 0: pages at most this long, whatever the client asks
    // Every page after the first hands back the first page's "after" cursor with a "next" link,
    // so a client that follows cursors blindly pages forever.
    bool repeatCursor = false;
    int tokenInUrl = 0;

    // Adds a feed item (appended: older than those before) with `likers` names; returns its id.
    QString addPost(const QString& author, const QString& message, const QString& story, const QString& created,
                    const QStringList& likers = {});
    // Adds the user's feed items "post 1" (newest) to "post <n>".
    void addPosts(int n);
    QString addComment(const QString& postId, const QString& author, const QString& text, const QString& created);
    // Adds an album with its photos (captions; an image served for each); returns the album id.
    QString addAlbum(const QString& title, const QString& updated, const QStringList& captions);
    // The address the fake serves picture `name` at.
    QString pictureUrl(const QString& name) const;

private:
    FakeResponse list(const FakeRequest& r, const QList<QJsonObject>& items) const;
    FakeResponse error(int code, const QString& message, int status = 400) const;
    bool authorised(const FakeRequest& r);
    FakeHttpServer& server_;
    std::function<bool(const QString&)> tokenValid_;
    int counter_ = 0;
};

}  // namespace quillon
