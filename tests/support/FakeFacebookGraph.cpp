/*
 * Serves a Graph API for one user on a FakeHttpServer. The constructor registers routes for /me,
 * its feed, album and friend lists, the comments, reactions and photos edges of any node, single
 * nodes, and the picture files. Each Graph route first calls authorised, which counts tokens sent
 * in the query and asks the validator about the bearer token. Failures come back in Graph's error
 * JSON through error, and every list is paged by list with position cursors. The add* helpers fill
 * the public lists and share counter_ for ids; addAlbum also stores the images that /pictures
 * serves.
 */
#include "support/FakeFacebookGraph.h"

#include "platform/cloud/FacebookService.h"
#include "support/DataSetFiles.h"

#include <QSet>

namespace quillon {

namespace {

// The top-level names of a Graph "fields" parameter ("a,b.limit(1){c,d},e" -> a, b, e).
QStringList topFields(const QString& fields) {
    // Brackets and parentheses raise the depth, so commas inside a nested list or a modifier do
    // not split names. For "picture{url,width},id" the names are "picture" and "id"; "id," yields
    // "id" and an empty name.
    QStringList names;
    QString current;
    int depth = 0;
    // The extra trailing comma flushes the last name, which has no comma after it.
    for (const QChar c : fields + ",") {
        if (c == '{' || c == '(') ++depth;
        if (c == '}' || c == ')') --depth;
        if (c == ',' && depth == 0) {
            // Cuts off ".limit(...)" style modifiers first, then any "{...}" sub-field list,
            // leaving the top-level name.
            names << current.section('.', 0, 0).section('{', 0, 0).trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    return names;
}

}  // namespace

FakeFacebookGraph::FakeFacebookGraph(FakeHttpServer& server, std::function<bool(const QString&)> tokenValid)
    : server_(server), tokenValid_(std::move(tokenValid)) {
    // Every Graph route is prefixed with the configured version, so a client built for another
    // version gets no matching route.
    const QString v = "/" + facebookGraphVersion();
    // `me` starts out with a 100x100 picture whose url points back at this fake's /pictures/me.
    pictures.insert("me", solidPng(QColor(70, 110, 180), {100, 100}));
    me.insert("picture", QJsonObject{{"data", QJsonObject{{"height", 100}, {"width", 100}, {"is_silhouette", false},
                                                          {"url", pictureUrl("me")}}}});

    server_.route("GET", v + "/me", [this](const FakeRequest& r) {
        // The token is checked before the fields, so a bad token and a bad field together answer
        // 190.
        if (!authorised(r)) return error(190, "Invalid OAuth access token - Cannot parse access token");
        static const QSet<QString> known{"id", "name", "first_name", "last_name", "middle_name", "birthday", "location",
                                         "gender", "picture", "link", "email", "hometown", "short_name"};
        QJsonObject answer;
        // With no fields parameter the answer is limited to id and name.
        const QString fields = r.param("fields").isEmpty() ? "id,name" : r.param("fields");
        for (const QString& f : topFields(fields)) {
            // One unknown name fails the whole request. A known name that `me` lacks (email, say)
            // is left out of the answer without an error.
            if (!known.contains(f))
                return error(100, QStringLiteral("(#100) Tried accessing nonexisting field (%1) on node type (User)").arg(f));
            if (me.contains(f)) answer.insert(f, me.value(f));
        }
        return FakeResponse::json(answer);
    });
    server_.route("GET", v + "/me/feed", [this](const FakeRequest& r) {
        return authorised(r) ? list(r, feed) : error(190, "Invalid OAuth access token - Cannot parse access token");
    });
    server_.route("GET", v + "/me/albums", [this](const FakeRequest& r) {
        return authorised(r) ? list(r, albums) : error(190, "Invalid OAuth access token - Cannot parse access token");
    });
    server_.route("GET", v + "/me/friends", [this](const FakeRequest& r) {
        return authorised(r) ? list(r, friends) : error(190, "Invalid OAuth access token - Cannot parse access token");
    });
    // An id with no entries gets an empty list. Reactions are served only for type=LIKE; any other
    // type, or none, answers #100.
    server_.routePattern("GET", v + "/([^/]+)/(comments|reactions|photos)", [this](const FakeRequest& r) {
        if (!authorised(r)) return error(190, "Invalid OAuth access token - Cannot parse access token");
        const QString id = r.captures.value(0), edge = r.captures.value(1);
        if (edge == "comments") return list(r, comments.value(id));
        if (edge == "photos") return list(r, photos.value(id));
        if (r.param("type") != "LIKE") return error(100, "(#100) This test fake serves LIKE reactions only");
        return list(r, reactions.value(id));
    });
    server_.routePattern("GET", v + "/([^/]+)", [this](const FakeRequest& r) {
        if (!authorised(r)) return error(190, "Invalid OAuth access token - Cannot parse access token");
        const QString id = r.captures.value(0);
        // Looks through every album's photos, then the friends. Posts, albums and comments are not
        // found here and answer #100.
        for (const auto& album : photos)
            for (const QJsonObject& p : album)
                if (p.value("id").toString() == id) return FakeResponse::json(p);
        for (const QJsonObject& f : friends)
            if (f.value("id").toString() == id) return FakeResponse::json(f);
        return error(100, QStringLiteral("(#100) Object with ID '%1' does not exist").arg(id));
    });
    server_.routePattern("GET", "/pictures/([^/]+)", [this](const FakeRequest& r) {
        // A picture request that carries an Authorization header is added to the same tokenInUrl
        // tally that authorised uses.
        if (!r.header("Authorization").isEmpty()) ++tokenInUrl;  // pictures never need the token
        const QString name = r.captures.value(0);
        if (!pictures.contains(name)) return FakeResponse::text("not found", 404);
        return FakeResponse::text(pictures.value(name), 200, "image/png");
    });
}

QString FakeFacebookGraph::pictureUrl(const QString& name) const { return server_.url("/pictures/" + name).toString(); }

bool FakeFacebookGraph::authorised(const FakeRequest& r) {
    // A token in the query is only counted. Only the bearer token from the Authorization header is
    // passed to the validator.
    if (r.query.hasQueryItem("access_token")) ++tokenInUrl;
    return tokenValid_(r.bearerToken());
}

FakeResponse FakeFacebookGraph::error(int code, const QString& message, int status) const {
    // The status defaults to 400, even for code 190.
    return FakeResponse::json({{"error", QJsonObject{{"message", message},
                                                     {"type", "OAuthException"},
                                                     {"code", code},
                                                     {"fbtrace_id", "AQ7test"}}}},
                              status);
}

FakeResponse FakeFacebookGraph::list(const FakeRequest& r, const QList<QJsonObject>& items) const {
    // A missing limit means 25; pageSize caps it. A limit of 0 or one that is not a number gives
    // an empty page with no paging.
    int limit = r.param("limit").isEmpty() ? 25 : r.param("limit").toInt();
    if (pageSize > 0) limit = std::min(limit, pageSize);
    // Cursors are opaque and hold "+", "/" and "=", as Graph's do; one that does not come back
    // as it was given is refused.
    const auto cursorOf = [](int position) { return "+/" + QString::fromLatin1(QByteArray::number(position).toBase64()); };
    const QString after = r.param("after");
    int start = 0;
    if (!after.isEmpty()) {
        bool ok = false;
        // Decodes the cursor and resumes after it: "+/MjQ=" gives start 25. Re-encoding and
        // comparing refuses any cursor not returned exactly as issued, such as one whose "+" came
        // back as a space.
        start = QByteArray::fromBase64(after.mid(2).toLatin1()).toInt(&ok) + 1;
        if (!after.startsWith("+/") || !ok || cursorOf(start - 1) != after)
            return error(100, "Invalid parameter: the cursor is not valid", 400);
    }
    QJsonArray data;
    for (int i = start; i < items.size() && i < start + limit; ++i) data.append(items[i]);
    QJsonObject answer{{"data", data}};
    // An empty page has no paging object at all.
    if (!data.isEmpty()) {
        const int last = start + int(data.size()) - 1;
        // With repeatCursor, each page reached through a cursor hands that same cursor back, so
        // following it fetches the same page again. The first page still gets its real cursor.
        const QString afterCursor = repeatCursor && !after.isEmpty()
                                        ? after
                                        : cursorOf(last);
        QJsonObject paging{{"cursors", QJsonObject{{"before", cursorOf(start)},
                                                   {"after", afterCursor}}}};
        // "next" appears only while items remain past this page, or always under repeatCursor.
        if (last + 1 < items.size() || repeatCursor) {
            QUrl next = server_.url(r.path);
            QUrlQuery q = r.query;
            q.removeAllQueryItems("after");
            // The cursor is percent-encoded by hand so that its "+", "/" and "=" survive the query
            // string and come back unchanged.
            q.addQueryItem("after", QString::fromLatin1(QUrl::toPercentEncoding(afterCursor)));
            next.setQuery(q);
            paging.insert("next", next.toString());
        }
        answer.insert("paging", paging);
    }
    return FakeResponse::json(answer);
}

QString FakeFacebookGraph::addPost(const QString& author, const QString& message, const QString& story,
                                   const QString& created, const QStringList& likers) {
    // The counter is shared with every add*, so on a fresh fake the first post is
    // "10158000000000001_700001".
    const QString id = QStringLiteral("10158000000000001_%1").arg(++counter_ + 700000);
    // The author id cycles through ten values with the counter.
    QJsonObject o{{"id", id}, {"created_time", created}, {"from", QJsonObject{{"id", "1015800000000000" + QString::number(counter_ % 10)}, {"name", author}}}};
    // Message and story are added only when non-empty, so a post may carry neither.
    if (!message.isEmpty()) o.insert("message", message);
    if (!story.isEmpty()) o.insert("story", story);
    QJsonArray people;
    // Each liker takes a counter value, so the ids of later posts skip ahead by the number of
    // likers.
    for (const QString& l : likers) people.append(QJsonObject{{"id", QString::number(++counter_ + 900000)}, {"name", l}});
    o.insert("reactions", QJsonObject{{"data", people}});
    feed.append(o);
    return id;
}

void FakeFacebookGraph::addPosts(int n) {
    // Every post gets the same created time. "post 1" is appended first, so it heads the feed.
    for (int i = 1; i <= n; ++i) addPost("Quill Tester", QStringLiteral("post %1").arg(i), {}, "2026-07-01T10:20:30+0000");
}

QString FakeFacebookGraph::addComment(const QString& postId, const QString& author, const QString& text,
                                      const QString& created) {
    // Takes everything after the post id's first underscore: on a fresh fake, the first comment on
    // post "..._700001" gets id "700001_800002".
    const QString id = QStringLiteral("%1_%2").arg(postId.section('_', 1)).arg(++counter_ + 800000);
    // operator[] creates the post's comment list on first use.
    comments[postId].append(QJsonObject{{"id", id}, {"message", text}, {"created_time", created},
                                        {"from", QJsonObject{{"id", QString::number(counter_ + 500000)}, {"name", author}}}});
    return id;
}

QString FakeFacebookGraph::addAlbum(const QString& title, const QString& updated, const QStringList& captions) {
    const QString albumId = QString::number(++counter_ + 300000000);
    static const QColor colours[] = {QColor(200, 80, 60), QColor(60, 160, 90), QColor(230, 190, 40), QColor(90, 90, 200)};
    for (int i = 0; i < captions.size(); ++i) {
        const QString photoId = QString::number(++counter_ + 400000000);
        // Each photo gets a large and a small PNG, whose colour cycles through the four by
        // (counter + index) mod 4.
        pictures.insert(photoId + "_big", solidPng(colours[(counter_ + i) % 4], {480, 360}));
        pictures.insert(photoId + "_small", solidPng(colours[(counter_ + i) % 4], {130, 98}));
        // images lists the small size before the large one.
        QJsonObject p{{"id", photoId}, {"created_time", updated},
                      {"images", QJsonArray{QJsonObject{{"height", 98}, {"width", 130}, {"source", pictureUrl(photoId + "_small")}},
                                            QJsonObject{{"height", 360}, {"width", 480}, {"source", pictureUrl(photoId + "_big")}}}}};
        // An empty caption leaves the photo without a name.
        if (!captions[i].isEmpty()) p.insert("name", captions[i]);
        photos[albumId].append(p);
    }
    QJsonObject album{{"id", albumId}, {"name", title}, {"created_time", updated}, {"updated_time", updated}};
    // Only an album with at least one photo gets a cover_photo, which is its first photo.
    if (!photos[albumId].isEmpty())
        album.insert("cover_photo", QJsonObject{{"id", photos[albumId].first().value("id")}, {"created_time", updated}});
    albums.append(album);
    return albumId;
}

}  // namespace quillon
