#include "platform/cloud/FlickrService.h"

#include "platform/core/BlockingWait.h"
#include "platform/net/OAuthCrypto.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <optional>

namespace quillon {

namespace {
const QString kOAuth = QStringLiteral("https://www.flickr.com/services/oauth");
QUrlQuery formAnswer(const QByteArray& body) {
    QString b = QString::fromUtf8(body.trimmed());
    b.replace('+', "%20");
    return QUrlQuery(b);
}
QString content(const QJsonValue& v) {
    return v.isObject() ? v.toObject().value("_content").toString() : v.toString();
}
double number(const QJsonValue& v) { return v.isString() ? v.toString().toDouble() : v.toDouble(); }
int pagesOf(const QJsonObject& o) {
    const QJsonValue v = o.value("pages");
    return v.isString() ? v.toString().toInt() : v.toInt();
}
FlickrPhotoPtr photoFrom(const QJsonObject& o) {
    auto p = std::make_shared<FlickrPhoto>();
    p->id = o.value("id").toString();
    p->title = content(o.value("title"));
    return p;
}
constexpr int kPerPage = 500;

struct UploadAnswer {
    bool ok = false;
    QString photoId;
    QString message;
};
UploadAnswer readUploadAnswer(const QByteArray& xml) {
    UploadAnswer a;
    bool stat = false;
    QXmlStreamReader r(xml);
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement) continue;
        if (r.name() == u"rsp") stat = r.attributes().value(QStringLiteral("stat")) == u"ok";
        else if (r.name() == u"photoid") a.photoId = r.readElementText().trimmed();
        else if (r.name() == u"err") a.message = r.attributes().value(QStringLiteral("msg")).toString();
    }
    a.ok = stat && !a.photoId.isEmpty() && !r.hasError();
    if (a.message.isEmpty() && !a.ok) {
        // An answer cut short (only the start of a long refusal is read) still names its message.
        static const QRegularExpression msg(QStringLiteral("<err\\b[^>]*\\bmsg=\"([^\"]*)"));
        a.message = msg.match(QString::fromUtf8(xml.left(kServiceTextChars * 8))).captured(1);
    }
    a.message = cappedServiceText(a.message);
    return a;
}
}  // namespace

QString flickrRefusal(const QString& what, const QString& message) {
    return message.isEmpty() ? what + QStringLiteral(" (no reason given)") : what + QStringLiteral(": ") + message;
}

QStringList flickrPictureExtensions() { return {"bmp", "ico", "jpg", "jpeg", "png", "gif", "tif", "wmf"}; }

QString flickrTagList(const QStringList& tags) {
    QStringList out;
    for (QString t : tags) {
        t.remove('"');
        out << (t.contains(' ') ? '"' + t + '"' : t);
    }
    return out.join(' ');
}

FlickrService::FlickrService(QObject* parent) : CloudService("flickr", "Flickr", parent) {}

QUrl FlickrService::restUrl() const { return endpoint("https://api.flickr.com/services/rest"); }

HttpHeaders FlickrService::signedHeaders(const QByteArray& verb, const QUrl& url, const FormFields& form) const {
    const OAuth1Credentials c{key(), secret(), tokens_.accessToken, tokens_.accessTokenSecret};
    return {{"Authorization", oauth1Authorization(verb, url, c, {}, encodedQuery(form))}};
}

QString FlickrService::userId() const {
    return QUrlQuery(tokens_.extraData).queryItemValue("user_nsid", QUrl::FullyDecoded);
}

QString FlickrService::userName() const {
    return QUrlQuery(tokens_.extraData).queryItemValue("username", QUrl::FullyDecoded);
}

CloudService::AuthStart FlickrService::beginAuth(const QUrl& callback) {
    const QUrl url = endpoint(kOAuth + "/request_token");
    const OAuth1Credentials c{key(), secret(), {}, {}};
    const HttpResponse r = http().get(
        url, {{"Authorization", oauth1Authorization("GET", url, c, {{"oauth_callback", callback.toString()}})}},
        CallKind::SignIn);
    const QUrlQuery answer = formAnswer(r.body);
    requestToken_ = answer.queryItemValue("oauth_token", QUrl::FullyDecoded);
    requestSecret_ = answer.queryItemValue("oauth_token_secret", QUrl::FullyDecoded);
    if (requestToken_.isEmpty() || answer.queryItemValue("oauth_callback_confirmed") != "true")
        throw std::runtime_error("Flickr did not start the sign-in.");
    QUrl page = endpoint(kOAuth + "/authorize");
    page.setQuery(encodedQuery({{"oauth_token", requestToken_}, {"perms", perms_}}));
    return {page, "oauth_token", requestToken_};
}

Tokens FlickrService::finishAuth(const QUrlQuery& redirect, const QUrl&) {
    const QString verifier = redirect.queryItemValue("oauth_verifier", QUrl::FullyDecoded);
    if (verifier.isEmpty()) throw std::runtime_error("Flickr did not hand over a verifier.");
    const QUrl url = endpoint(kOAuth + "/access_token");
    const OAuth1Credentials c{key(), secret(), requestToken_, requestSecret_};
    const HttpResponse r =
        http().get(url, {{"Authorization", oauth1Authorization("GET", url, c, {{"oauth_verifier", verifier}})}},
                   CallKind::SignIn);
    const QUrlQuery answer = formAnswer(r.body);
    Tokens t;
    t.accessToken = answer.queryItemValue("oauth_token", QUrl::FullyDecoded);
    t.accessTokenSecret = answer.queryItemValue("oauth_token_secret", QUrl::FullyDecoded);
    if (t.accessToken.isEmpty() || t.accessTokenSecret.isEmpty())
        throw std::runtime_error("Flickr gave no access token.");
    t.extraData = encodedQuery({{"user_nsid", answer.queryItemValue("user_nsid", QUrl::FullyDecoded)},
                                {"username", answer.queryItemValue("username", QUrl::FullyDecoded)},
                                {"fullname", answer.queryItemValue("fullname", QUrl::FullyDecoded)}})
                      .toString(QUrl::FullyEncoded);
    requestToken_.clear();
    requestSecret_.clear();
    return t;
}

QJsonObject FlickrService::call(const QString& method, const FormFields& params, bool post) {
    FormFields all{{"method", method}, {"format", "json"}, {"nojsoncallback", "1"}};
    all += params;
    QJsonObject answer;
    if (post) {
        const QUrl url = restUrl();
        answer = http().postForm(url, all, signedHeaders("POST", url, all)).json();
    } else {
        QUrl url = restUrl();
        url.setQuery(encodedQuery(all));
        answer = http().get(url, signedHeaders("GET", url)).json();
    }
    if (answer.value("stat").toString() != "ok") {
        const QString message = cappedServiceText(answer.value("message").toString());
        throw FlickrFailure(flickrRefusal(QStringLiteral("Flickr refused ") + method, message),
                            answer.value("code").toInt(), message);
    }
    return answer;
}

QUrl FlickrService::uploadUrl() const { return endpoint("https://up.flickr.com/services/upload/"); }

void FlickrService::getAccountInfo() {
    accountId_ = userId();
    accountName_ = userName();
}

std::optional<QJsonObject> FlickrService::tryCall(const QString& method, const FormFields& params, bool post) {
    notice_.clear();
    try {
        return call(method, params, post);
    } catch (const FlickrFailure& e) {
        lastError_ = e.message();
        return std::nullopt;
    }
}

bool FlickrService::readPages(const QString& method, const FormFields& params, const QString& listKey,
                              const QString& itemKey, const std::function<void(const QJsonObject&)>& add) {
    QSet<QString> seen;
    for (int page = 1, pages = 1; page <= pages; ++page) {
        FormFields query = params;
        query << FormFields{{"page", QString::number(page)}, {"per_page", QString::number(kPerPage)}};
        const auto a = tryCall(method, query);
        if (!a) return false;
        const QJsonObject list = a->value(listKey).toObject();
        pages = pagesOf(list);
        int fresh = 0;
        for (const QJsonValue& v : list.value(itemKey).toArray()) {
            const QJsonObject o = v.toObject();
            if (seen.contains(o.value("id").toString())) continue;
            seen.insert(o.value("id").toString());
            add(o);
            ++fresh;
        }
        // Flickr repeats its last page past the end: a page with nothing new ends the list, and so
        // does reaching the total it announced.
        if (fresh == 0 && page < pages) {
            notice_ = QStringLiteral("Flickr announced %1 pages, but page %2 brought nothing new: the list stops "
                                     "there.")
                          .arg(pages)
                          .arg(page);
            break;
        }
        const QJsonValue total = list.value("total");
        if (!total.isUndefined() && seen.size() >= qint64(number(total))) break;
    }
    return true;
}

bool FlickrService::getSets() {
    QList<FlickrSetPtr> sets;
    const bool ok = readPages("flickr.photosets.getList", {}, "photosets", "photoset", [&](const QJsonObject& o) {
        auto set = std::make_shared<FlickrSet>();
        set->id = o.value("id").toString();
        set->title = content(o.value("title"));
        set->description = content(o.value("description"));
        set->primaryPhotoId = o.value("primary").toString();
        sets << set;
    });
    if (ok) sets_ = sets;
    return ok;
}

bool FlickrService::getPhotoStream() {
    QList<FlickrPhotoPtr> photos;
    const bool ok = readPages("flickr.people.getPhotos", {{"user_id", "me"}}, "photos", "photo",
                              [&](const QJsonObject& o) { photos << photoFrom(o); });
    if (ok) stream_ = photos;
    return ok;
}

bool FlickrService::getPhotos(FlickrSet& set) {
    QList<FlickrPhotoPtr> photos;
    const bool ok = readPages("flickr.photosets.getPhotos", {{"photoset_id", set.id}}, "photoset", "photo",
                              [&](const QJsonObject& o) { photos << photoFrom(o); });
    if (ok) set.photos = photos;
    return ok;
}

bool FlickrService::getGeoLocation(FlickrPhoto& photo) {
    try {
        const QJsonObject loc = call("flickr.photos.geo.getLocation", {{"photo_id", photo.id}})
                                    .value("photo").toObject().value("location").toObject();
        photo.latitude = number(loc.value("latitude"));
        photo.longitude = number(loc.value("longitude"));
        return true;
    } catch (const FlickrFailure& e) {
        if (e.code() != 2) return false;  // 2: the photo has no location
        photo.latitude = 0;
        photo.longitude = 0;
        return true;
    }
}

bool FlickrService::getInfo(FlickrPhoto& photo) {
    const auto a = tryCall("flickr.photos.getInfo", {{"photo_id", photo.id}});
    if (!a) return false;
    const QJsonObject p = a->value("photo").toObject();
    photo.title = content(p.value("title"));
    photo.description = content(p.value("description"));
    return true;
}

bool FlickrService::getTags(FlickrPhoto& photo) {
    const auto a = tryCall("flickr.tags.getListPhoto", {{"photo_id", photo.id}});
    if (!a) return false;
    QStringList tags;
    for (const QJsonValue& v : a->value("photo").toObject().value("tags").toObject().value("tag").toArray())
        tags << v.toObject().value("raw").toString(content(v));
    photo.tags = tags;
    return true;
}

bool FlickrService::getSizes(FlickrPhoto& photo) {
    const auto a = tryCall("flickr.photos.getSizes", {{"photo_id", photo.id}});
    if (!a) return false;
    QList<FlickrSize> sizes;
    for (const QJsonValue& v : a->value("sizes").toObject().value("size").toArray()) {
        const QJsonObject o = v.toObject();
        sizes << FlickrSize{o.value("label").toString(), int(number(o.value("width"))), int(number(o.value("height"))),
                            QUrl(o.value("source").toString())};
    }
    photo.sizes = sizes;
    return true;
}

bool FlickrService::getComments(FlickrPhoto& photo) {
    const auto a = tryCall("flickr.photos.comments.getList", {{"photo_id", photo.id}});
    if (!a) return false;
    QList<FlickrComment> comments;
    for (const QJsonValue& v : a->value("comments").toObject().value("comment").toArray())
        comments << FlickrComment{v.toObject().value("authorname").toString(), content(v)};
    photo.comments = comments;
    return true;
}

bool FlickrService::setMeta(const FlickrPhoto& photo) {
    return tryCall("flickr.photos.setMeta",
                   {{"photo_id", photo.id}, {"title", photo.title}, {"description", photo.description}}, true)
        .has_value();
}

bool FlickrService::setTags(const FlickrPhoto& photo) {
    return tryCall("flickr.photos.setTags", {{"photo_id", photo.id}, {"tags", flickrTagList(photo.tags)}},
                   true)
        .has_value();
}

bool FlickrService::setGeoLocation(const FlickrPhoto& photo) {
    return tryCall("flickr.photos.geo.setLocation",
                   {{"photo_id", photo.id}, {"lat", QString::number(photo.latitude, 'g', 15)},
                    {"lon", QString::number(photo.longitude, 'g', 15)}},
                   true)
        .has_value();
}

FlickrSetPtr FlickrService::createSet(const QString& title, const QString& description,
                                      const QString& primaryPhotoId) {
    const auto a = tryCall("flickr.photosets.create",
                           {{"title", title}, {"description", description}, {"primary_photo_id", primaryPhotoId}},
                           true);
    if (!a) return {};
    auto set = std::make_shared<FlickrSet>();
    set->id = a->value("photoset").toObject().value("id").toString();
    set->title = title;
    set->description = description;
    set->primaryPhotoId = primaryPhotoId;
    for (const auto& p : std::as_const(stream_))
        if (p->id == primaryPhotoId) set->photos << p;
    sets_ << set;
    return set;
}

bool FlickrService::removeSet(const QString& setId) {
    if (!tryCall("flickr.photosets.delete", {{"photoset_id", setId}}, true)) return false;
    forgetSet(setId);
    return true;
}

void FlickrService::forgetSet(const QString& setId) {
    sets_.removeIf([&](const FlickrSetPtr& s) { return s->id == setId; });
}

bool FlickrService::removePhoto(const QString& photoId) {
    if (!tryCall("flickr.photos.delete", {{"photo_id", photoId}}, true)) return false;
    const auto gone = [&](const FlickrPhotoPtr& p) { return p->id == photoId; };
    stream_.removeIf(gone);
    for (const auto& s : std::as_const(sets_)) s->photos.removeIf(gone);
    return true;
}

bool FlickrService::addPhoto(FlickrSet& set, const FlickrPhotoPtr& photo) {
    if (!photo) return false;
    if (!tryCall("flickr.photosets.addPhoto", {{"photoset_id", set.id}, {"photo_id", photo->id}}, true))
        return false;
    set.photos << photo;
    return true;
}

FlickrPhotoPtr FlickrService::uploadPhotoToStream(const QString& path, const QString& title,
                                                  const QString& description, const ProgressFn& progress) {
    const QUrl url = uploadUrl();
    // Signed over every field but the picture itself.
    const FormFields fields{{"title", title}, {"description", description}};
    QList<MultipartPart> parts;
    for (const auto& f : fields) parts << MultipartPart::text(f.first.toUtf8(), f.second.toUtf8());
    parts << MultipartPart::file("photo", path);
    UploadOptions options;
    options.progress = progress;
    HttpResponse r;
    try {
        r = http().postMultipart(url, parts, signedHeaders("POST", url, fields), options);
    } catch (const HttpError& e) {
        // A refusal with an error status (400 for a picture Flickr does not take) says why in
        // Flickr's XML; an answer without that goes on as the error it is.
        const UploadAnswer refusal = readUploadAnswer(e.body());
        if (refusal.message.isEmpty()) throw;
        lastError_ = refusal.message;
        return {};
    }
    const UploadAnswer a = readUploadAnswer(r.body);
    if (!a.ok) {
        lastError_ = a.message.isEmpty() ? QStringLiteral("Flickr's answer to the upload could not be read.") : a.message;
        return {};
    }
    auto photo = std::make_shared<FlickrPhoto>();
    photo->id = a.photoId;
    photo->title = title.isEmpty() ? QFileInfo(path).completeBaseName() : title;  // as Flickr names it
    photo->description = description;
    stream_ << photo;
    return photo;
}

FlickrPhotoPtr FlickrService::addAndUploadPhoto(FlickrSet& set, const QString& path, const QString& title,
                                                const QString& description, const ProgressFn& progress) {
    const FlickrPhotoPtr photo = uploadPhotoToStream(path, title, description, progress);
    if (!photo || !addPhoto(set, photo)) return {};
    return photo;
}

void FlickrService::downloadLargest(FlickrPhoto& photo, const QString& path, const ProgressFn& progress) {
    if (photo.sizes.isEmpty() && !getSizes(photo))
        throw std::runtime_error("Flickr lists no sizes of this photo.");
    if (photo.sizes.isEmpty()) throw std::runtime_error("Flickr lists no sizes of this photo.");
    const FlickrSize* largest = &photo.sizes.first();
    for (const auto& s : std::as_const(photo.sizes))
        if (qint64(s.width) * s.height >= qint64(largest->width) * largest->height) largest = &s;
    DownloadOptions options;
    options.progress = progress;
    http().download(largest->source, path, {}, options);
}

int FlickrService::addFolderToSet(const QString& folder, const QString& title, const QString& description) {
    QStringList patterns;
    for (const QString& e : flickrPictureExtensions()) patterns << "*." + e;
    const QFileInfoList files =
        QDir(folder).entryInfoList(patterns, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    if (files.isEmpty()) return 0;
    // One progress window for the folder; its Cancel stops after the picture being sent.
    WaitBatch batch(int(files.size()), QStringLiteral("Uploading ") + QDir(folder).dirName());
    FlickrSetPtr set;
    lastError_.clear();
    if (getSets())
        for (const auto& s : std::as_const(sets_))
            if (s->title == title) {
                set = s;
                break;
            }
    int uploaded = 0;
    bool triedCreate = false;
    QStringList refusals;
    for (const QFileInfo& f : files) {
        batch.next(f.fileName());
        const FlickrPhotoPtr photo = uploadPhotoToStream(f.absoluteFilePath(), {}, {});
        if (!photo) {
            refusals << flickrRefusal(f.fileName(), lastError_);
            continue;
        }
        ++uploaded;
        if (set) {
            if (!addPhoto(*set, photo)) refusals << flickrRefusal(f.fileName(), lastError_);
        } else if (!triedCreate) {
            triedCreate = true;
            set = createSet(title, description, photo->id);
            if (!set) refusals << flickrRefusal(title, lastError_);
        }
    }
    lastError_ = refusals.join("; ");
    return uploaded;
}

bool FlickrService::testTokens() {
    if (tokens_.accessToken.isEmpty() || tokens_.accessTokenSecret.isEmpty()) return false;
    try {
        call("flickr.test.login");
        return true;
    } catch (const FlickrFailure& e) {
        if (e.code() == 98 || e.code() == 96 || e.code() == 97) return false;  // invalid token / signature
        throw;
    } catch (const HttpError& e) {
        if (e.status() == 401) return false;
        throw;
    }
}

}  // namespace quillon
