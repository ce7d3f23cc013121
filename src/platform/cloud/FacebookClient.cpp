#include "platform/cloud/FacebookClient.h"

#include "platform/cloud/FacebookService.h"
#include "platform/cloud/RetiredOperations.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>

namespace quillon {

namespace {

QString node(const QString& id) { return "/" + QString::fromUtf8(QUrl::toPercentEncoding(id)); }

FormFields fieldsQuery(const QString& fields) { return {{"fields", fields}}; }

const QString kProfileFields = QStringLiteral("id,name,first_name,last_name,birthday,location,gender,picture.width(100).height(100)");

void readProfile(const QJsonObject& o, FacebookProfile& p) {
    p.id = o.value("id").toString();
    p.name = o.value("name").toString();
    p.firstName = o.value("first_name").toString();
    p.lastName = o.value("last_name").toString();
    p.birthday = o.value("birthday").toString();
    p.location = o.value("location").toObject().value("name").toString();
    p.gender = o.value("gender").toString();
    p.website = o.value("website").toString();
    p.updated = graphTime(o.value("updated_time").toString());
    p.pictureUrl = o.value("picture").toObject().value("data").toObject().value("url").toString();
}

FacebookProfilePtr person(const QJsonObject& o) {
    auto p = std::make_shared<FacebookProfile>();
    readProfile(o, *p);
    return p;
}

std::vector<FacebookProfilePtr> people(const QJsonValue& edge) {
    std::vector<FacebookProfilePtr> list;
    for (const QJsonValue& v : edge.toObject().value("data").toArray()) list.push_back(person(v.toObject()));
    return list;
}

// The cursor after a page of a list edge, or empty when the page is its last one.
QString nextCursor(const QJsonObject& page) {
    const QJsonObject paging = page.value("paging").toObject();
    if (page.value("data").toArray().isEmpty() || !paging.contains("next")) return {};
    return paging.value("cursors").toObject().value("after").toString();
}

// What a list read says when Facebook hands back a cursor it gave before.
QString repeatedCursorNotice(qsizetype read) {
    return QStringLiteral("Facebook sent a page it had sent before: the list stops after %1 entries.").arg(read);
}

// The largest of a photo's sizes.
QString largestImage(const QJsonArray& images) {
    QString best;
    qint64 area = -1;
    for (const QJsonValue& v : images) {
        const QJsonObject i = v.toObject();
        const qint64 a = qint64(i.value("width").toInt()) * i.value("height").toInt();
        if (a > area) {
            area = a;
            best = i.value("source").toString();
        }
    }
    return best;
}

}  // namespace

QDateTime graphTime(const QString& text) {
    if (text.isEmpty()) return {};
    QString t = text;
    // "+0000" as ISO 8601 wants it: "+00:00".
    if (t.size() > 5 && (t[t.size() - 5] == '+' || t[t.size() - 5] == '-') && t[t.size() - 3] != ':')
        t.insert(t.size() - 2, ':');
    return QDateTime::fromString(t, Qt::ISODate);
}

QJsonObject FacebookClient::get(const QString& path, const FormFields& query) {
    QUrl url = service_.graphUrl(path);
    // Every value percent-encoded: a cursor may hold "+", which a server reads as a space.
    url.setQuery(encodedQuery(query));
    return service_.http().get(url, bearer(service_.tokens().accessToken)).json();
}

QList<QJsonObject> FacebookClient::getAll(const QString& path, FormFields query) {
    QList<QJsonObject> all;
    notice_.clear();
    QSet<QString> followed;
    query.append({"limit", QString::number(kPageSize)});
    QString after;
    for (;;) {
        FormFields pageQuery = query;
        if (!after.isEmpty()) pageQuery.append({"after", after});
        const QJsonObject page = get(path, pageQuery);
        for (const QJsonValue& v : page.value("data").toArray()) all.append(v.toObject());
        after = nextCursor(page);
        if (after.isEmpty()) break;
        if (followed.contains(after)) {
            notice_ = repeatedCursorNotice(all.size());
            break;
        }
        followed.insert(after);
    }
    return all;
}

void FacebookClient::getUserInfo() {
    FacebookProfile p;
    readProfile(get("/me", fieldsQuery(kProfileFields)), p);
    profile_ = p;
}

void FacebookClient::getFeed(int count, int offset) {
    QString cursor;
    if (offset <= 0) {
        offset = 0;
        feed_.clear();
        feedCursors_.clear();
    } else {
        if (!feedCursors_.contains(offset)) return;  // the service has nothing past the end
        cursor = feedCursors_.value(offset);
        if (int(feed_.size()) > offset) feed_.resize(offset);
    }
    int got = 0;
    notice_.clear();
    QSet<QString> followed{cursor};
    while (got < count) {
        FormFields q = fieldsQuery("id,message,story,created_time,from{id,name},reactions.type(LIKE).limit(100){id,name}");
        q.append({"limit", QString::number(count - got)});
        if (!cursor.isEmpty()) q.append({"after", cursor});
        const QJsonObject page = get("/me/feed", q);
        for (const QJsonValue& v : page.value("data").toArray()) {
            const QJsonObject o = v.toObject();
            auto item = std::make_shared<FacebookFeedItem>();
            item->id = o.value("id").toString();
            item->author = o.value("from").toObject().value("name").toString();
            item->message = o.value("message").toString();
            item->story = o.value("story").toString();
            item->created = graphTime(o.value("created_time").toString());
            item->likers = people(o.value("reactions"));
            feed_.push_back(item);
            ++got;
        }
        cursor = nextCursor(page);
        if (cursor.isEmpty()) break;
        // A cursor this read or an earlier page of the feed already followed: the feed ends here.
        const auto seenElsewhere = [&] {
            for (auto it = feedCursors_.cbegin(); it != feedCursors_.cend(); ++it)
                if (it.value() == cursor && it.key() != offset + got) return true;
            return false;
        };
        if (followed.contains(cursor) || seenElsewhere()) {
            notice_ = repeatedCursorNotice(qsizetype(feed_.size()));
            break;
        }
        followed.insert(cursor);
        feedCursors_.insert(offset + got, cursor);
    }
}

void FacebookClient::getComments(FacebookFeedItem& item) {
    FormFields q = fieldsQuery("id,message,created_time,from{id,name}");
    q.append(QPair<QString, QString>("order", "chronological"));
    std::vector<FacebookCommentPtr> comments;
    for (const QJsonObject& o : getAll(node(item.id) + "/comments", q)) {
        auto c = std::make_shared<FacebookComment>();
        c->id = o.value("id").toString();
        c->text = o.value("message").toString();
        c->author = o.value("from").toObject().value("name").toString();
        c->created = graphTime(o.value("created_time").toString());
        comments.push_back(c);
    }
    item.comments = comments;
}

void FacebookClient::getLikes(FacebookComment& comment) {
    FormFields q = fieldsQuery("id,name");
    q.append(QPair<QString, QString>("type", "LIKE"));
    std::vector<FacebookProfilePtr> likers;
    for (const QJsonObject& o : getAll(node(comment.id) + "/reactions", q)) likers.push_back(person(o));
    comment.likers = likers;
}

void FacebookClient::getAlbums() {
    std::vector<FacebookAlbumPtr> albums;
    for (const QJsonObject& o : getAll("/me/albums", fieldsQuery("id,name,created_time,updated_time,cover_photo{id}"))) {
        auto a = std::make_shared<FacebookAlbum>();
        a->id = o.value("id").toString();
        a->title = o.value("name").toString();
        a->created = graphTime(o.value("created_time").toString());
        a->updated = graphTime(o.value("updated_time").toString());
        a->coverPhotoId = o.value("cover_photo").toObject().value("id").toString();
        albums.push_back(a);
    }
    albums_ = albums;
}

void FacebookClient::getPictures(FacebookAlbum& album) {
    std::vector<FacebookPicturePtr> pictures;
    for (const QJsonObject& o : getAll(node(album.id) + "/photos", fieldsQuery("id,name,created_time,images"))) {
        auto p = std::make_shared<FacebookPicture>();
        p->id = o.value("id").toString();
        p->caption = o.value("name").toString();
        p->created = graphTime(o.value("created_time").toString());
        p->imageUrl = largestImage(o.value("images").toArray());
        pictures.push_back(p);
    }
    album.pictures = pictures;
}

QString FacebookClient::imageUrl(const QString& id) {
    if (id.isEmpty()) return {};
    return largestImage(get(node(id), fieldsQuery("images")).value("images").toArray());
}

void FacebookClient::getFriends() {
    std::vector<FacebookProfilePtr> friends;
    for (const QJsonObject& o : getAll("/me/friends", fieldsQuery("id,name,first_name,last_name,picture")))
        friends.push_back(person(o));
    friends_ = friends;
}

FacebookProfilePtr FacebookClient::findFriend(const QString& id) const {
    const auto it = std::find_if(friends_.begin(), friends_.end(), [&](const auto& f) { return f->id == id; });
    return it == friends_.end() ? nullptr : *it;
}

void FacebookClient::getProfileInfo(const QString& id, FacebookProfile& profile) {
    readProfile(get(node(id), fieldsQuery("id,name,first_name,last_name,picture")), profile);
}

void FacebookClient::post(const QString&, const QString&, const QString&) { refuseRetired(Retired::FacebookFeedPost); }

QString FacebookClient::postImage(const QString&, const QString&) {
    refuseRetired(Retired::FacebookProfilePhotoUpload);
}

QString FacebookClient::postImage(const QString&, const QString&, const FacebookAlbum&) {
    refuseRetired(Retired::FacebookAlbumPhotoUpload);
}

}  // namespace quillon
