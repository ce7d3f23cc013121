/*
 * Connects the Photos Library API to the HTTP client and access token of the given GoogleService.
 * Album and photo lists are read page by page into albums_ and each album's photos. An upload
 * takes two steps: the raw bytes are sent for an upload token, then batchCreate turns tokens into
 * media items. A download first refreshes an aged baseUrl, then writes through a temporary file.
 * addFolderToAlbum chains getAlbums, createAlbum, uploadBytes and batchCreate, and depends on
 * albums_ being current, since createAlbum appends to it and getAlbums replaces it; the profile is
 * read once and cached.
 */
#include "platform/cloud/GooglePhotosClient.h"

#include "platform/cloud/GoogleService.h"
#include "platform/net/ServiceSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMimeDatabase>

#include <stdexcept>

namespace quillon {

namespace {
const QString kApi = QStringLiteral("https://photoslibrary.googleapis.com/v1/");

// Paths such as "albums" or "mediaItems:search" are appended to kApi, and a query is set only when
// there are fields, so a bare path gets no trailing "?".
QUrl api(const QString& path, const FormFields& query = {}) {
    QUrl url = serviceUrl("google", kApi + path);
    if (!query.isEmpty()) url.setQuery(encodedQuery(query));
    return url;
}

// readAt stamps the moment baseUrl was read, which downloadPhoto compares against
// kBaseUrlLifetimeSeconds; index is whatever position the caller passes, 0 for items made by
// batchCreate.
GooglePhotoPtr photoFrom(const QJsonObject& item, int index) {
    auto p = std::make_shared<GooglePhoto>();
    p->id = item.value("id").toString();
    p->fileName = item.value("filename").toString();
    p->description = item.value("description").toString();
    p->baseUrl = item.value("baseUrl").toString();
    p->mimeType = item.value("mimeType").toString();
    p->readAt = QDateTime::currentDateTimeUtc();
    p->index = index;
    return p;
}
}  // namespace

// addFolderToAlbum turns each entry into a "*.ext" name filter.
const QStringList GooglePhotosClient::kPictureExtensions = {"bmp", "ico", "jpg", "jpeg", "png", "gif", "tif", "wmf"};

QString GooglePhoto::displayName() const {
    // For example, a photo at index 3 with no description shows as "Item 3".
    return description.isEmpty() ? QStringLiteral("Item %1").arg(index) : description;
}

QString GooglePhotosClient::sizedUrl(const QString& baseUrl, int w, int h) {
    // For example, base "…/abc" with 200 and 150 gives "…/abc=w200-h150"; an empty base gives an
    // empty address, never a bare suffix.
    return baseUrl.isEmpty() ? QString() : QStringLiteral("%1=w%2-h%3").arg(baseUrl).arg(w).arg(h);
}

// The list is built locally and assigned to albums_ only after the last page, so an exception on
// any page leaves the previous albums intact. Each index counts across pages: the first album of
// the second page gets 50.
void GooglePhotosClient::getAlbums() {
    QList<GoogleAlbumPtr> albums;
    QString pageToken;
    do {
        FormFields q{{"pageSize", "50"}, {"excludeNonAppCreatedData", "true"}};
        // The first request carries no token; each later one carries the token of the page before,
        // and the loop ends on a page without nextPageToken.
        if (!pageToken.isEmpty()) q.append({"pageToken", pageToken});
        const QJsonObject page = service_.http().get(api("albums", q), bearer(service_.tokens().accessToken)).json();
        for (const QJsonValue& v : page.value("albums").toArray()) {
            const QJsonObject o = v.toObject();
            auto a = std::make_shared<GoogleAlbum>();
            a->id = o.value("id").toString();
            a->title = o.value("title").toString();
            a->coverPhotoBaseUrl = o.value("coverPhotoBaseUrl").toString();
            a->index = int(albums.size());
            albums.append(a);
        }
        pageToken = page.value("nextPageToken").toString();
    } while (!pageToken.isEmpty());
    albums_ = albums;
}

GoogleAlbumPtr GooglePhotosClient::createAlbum(const QString& title) {
    const QJsonObject o = service_.http()
                              .postJson(api("albums"), QJsonDocument(QJsonObject{{"album", QJsonObject{{"title", title}}}}),
                                        bearer(service_.tokens().accessToken))
                              .json();
    auto a = std::make_shared<GoogleAlbum>();
    a->id = o.value("id").toString();
    // The title falls back to the requested one when the answer lacks it; index is taken before
    // the append, so it equals the album's position in albums_.
    a->title = o.value("title").toString(title);
    a->coverPhotoBaseUrl = o.value("coverPhotoBaseUrl").toString();
    a->index = int(albums_.size());
    // The check comes before the append, so a failed creation adds nothing to albums_.
    if (a->id.isEmpty()) throw std::runtime_error("Google Photos created no album.");
    albums_.append(a);
    return a;
}

// Items are searched by album id at 100 per page; photos and photosLoaded are set only once every
// page has been read, so a failure leaves the album as it was.
void GooglePhotosClient::getPhotos(GoogleAlbum& album) {
    QList<GooglePhotoPtr> photos;
    QString pageToken;
    do {
        QJsonObject body{{"albumId", album.id}, {"pageSize", 100}};
        if (!pageToken.isEmpty()) body.insert("pageToken", pageToken);
        const QJsonObject page = service_.http()
                                     .postJson(api("mediaItems:search"), QJsonDocument(body),
                                               bearer(service_.tokens().accessToken))
                                     .json();
        for (const QJsonValue& v : page.value("mediaItems").toArray())
            photos.append(photoFrom(v.toObject(), int(photos.size())));
        pageToken = page.value("nextPageToken").toString();
    } while (!pageToken.isEmpty());
    album.photos = photos;
    album.photosLoaded = true;
}

// The MIME type is guessed from the file, and the body of the answer, trimmed, is the upload token
// that batchCreate needs; an empty answer throws rather than passing on an empty token.
QString GooglePhotosClient::uploadBytes(const QString& path, const QString& text) {
    if (!QFileInfo(path).isFile())
        throw std::runtime_error(QStringLiteral("The file %1 does not exist.").arg(path).toStdString());
    const QByteArray mime = QMimeDatabase().mimeTypeForFile(path).name().toUtf8();
    HttpHeaders headers = bearer(service_.tokens().accessToken);
    headers.append({QByteArray("X-Goog-Upload-Content-Type"), mime});
    headers.append({QByteArray("X-Goog-Upload-Protocol"), QByteArray("raw")});
    headers.append({QByteArray("X-Goog-Upload-File-Name"), QFileInfo(path).fileName().toUtf8()});
    UploadOptions options;
    options.text = text;
    // Nothing exists at Google Photos until the create call: a Cancel may still abort here.
    options.afterLastByte = UploadOptions::AfterLastByte::Abort;
    options.finishingText = QStringLiteral("Waiting for Google Photos to take %1").arg(QFileInfo(path).fileName());
    const HttpResponse r =
        service_.http().uploadFile("POST", api("uploads"), path, "application/octet-stream", headers, options);
    const QString token = QString::fromUtf8(r.body).trimmed();
    if (token.isEmpty()) throw std::runtime_error("Google Photos returned no upload token.");
    return token;
}

// Each pair is (file name, upload token). descriptions.value(i) gives an empty description where
// the list is shorter, as it is when addFolderToAlbum passes none, and an empty albumId leaves the
// key out of the body.
QList<GooglePhotoPtr> GooglePhotosClient::batchCreate(const QString& albumId,
                                                      const QList<QPair<QString, QString>>& tokens,
                                                      const QStringList& descriptions, bool throwOnItemError) {
    QJsonArray items;
    for (int i = 0; i < tokens.size(); ++i)
        items.append(QJsonObject{
            {"description", descriptions.value(i)},
            {"simpleMediaItem", QJsonObject{{"uploadToken", tokens[i].second}, {"fileName", tokens[i].first}}}});
    QJsonObject body{{"newMediaItems", items}};
    if (!albumId.isEmpty()) body.insert("albumId", albumId);
    // Once asked, Google Photos makes the items: a Cancel waits for the answer, so what it made is known.
    FinishingStep step(tokens.size() == 1 ? QStringLiteral("Adding %1 to Google Photos").arg(tokens.first().first)
                                          : QStringLiteral("Adding %1 photos to Google Photos").arg(tokens.size()));
    const QJsonObject answer =
        service_.http().postJson(api("mediaItems:batchCreate"), QJsonDocument(body), bearer(service_.tokens().accessToken))
            .json();
    QList<GooglePhotoPtr> created;
    for (const QJsonValue& v : answer.value("newMediaItemResults").toArray()) {
        const QJsonObject r = v.toObject();
        const QJsonObject status = r.value("status").toObject();
        // A result fails when its status code is non-zero or it carries no mediaItem. With
        // throwOnItemError the first failure throws the capped service message; otherwise it is
        // skipped, so the list returned may be shorter than tokens.
        if (status.value("code").toInt() != 0 || !r.contains("mediaItem")) {
            if (throwOnItemError) {
                const QString message = cappedServiceText(status.value("message").toString());
                throw std::runtime_error((message.isEmpty() ? QStringLiteral("Google Photos did not add the photo "
                                                                             "(no reason given).")
                                                            : QStringLiteral("Google Photos did not add the photo: ") +
                                                                  message)
                                             .toStdString());
            }
            continue;
        }
        created.append(photoFrom(r.value("mediaItem").toObject(), 0));
    }
    return created;
}

GooglePhotoPtr GooglePhotosClient::uploadPhoto(const GoogleAlbum& album, const QString& path,
                                               const QString& description) {
    const QString name = QFileInfo(path).fileName();
    // The task's text goes to uploadBytes as its progress text; throwOnItemError is true so a
    // refused item reports its reason, and the empty check covers an answer with no results at
    // all.
    WaitTask task(QStringLiteral("Uploading %1").arg(name));
    const QString token = uploadBytes(path, task.text());
    const QList<GooglePhotoPtr> created = batchCreate(album.id, {{name, token}}, {description}, true);
    if (created.isEmpty()) throw std::runtime_error("Google Photos did not add the photo.");
    return created.first();
}

void GooglePhotosClient::downloadPhoto(const QString& target, GooglePhoto& photo) {
    // The item is read again when readAt is invalid or older than 3300 seconds: read 56 minutes
    // ago is 3360 seconds, so the address is refreshed. An empty mimeType in the fresh item keeps
    // the old one.
    if (!photo.readAt.isValid() || photo.readAt.secsTo(QDateTime::currentDateTimeUtc()) > kBaseUrlLifetimeSeconds) {
        const QJsonObject item =
            service_.http().get(api("mediaItems/" + QString::fromUtf8(QUrl::toPercentEncoding(photo.id))),
                                bearer(service_.tokens().accessToken))
                .json();
        const GooglePhotoPtr fresh = photoFrom(item, photo.index);
        photo.baseUrl = fresh->baseUrl;
        photo.mimeType = fresh->mimeType.isEmpty() ? photo.mimeType : fresh->mimeType;
        photo.readAt = fresh->readAt;
    }
    if (photo.baseUrl.isEmpty()) throw std::runtime_error("Google Photos gave no address for the photo.");
    const QFileInfo info(target);
    // For example, target /x/a.jpg downloads into /x/.a.jpg.part; any leftover of that name is
    // removed first.
    const QString temp = info.dir().filePath("." + info.fileName() + ".part");
    QFile::remove(temp);
    DownloadOptions options;
    options.text = QStringLiteral("Downloading %1").arg(photo.fileName);
    try {
        // The picture's address needs no token, so none is sent there.
        service_.http().download(QUrl(photo.baseUrl + (photo.isVideo() ? "=dv" : "=d")), temp, {}, options);
    } catch (...) {
        QFile::remove(temp);
        throw;
    }
    // QFile::rename fails when the new name exists, so an existing target is removed first; each
    // failure also removes the temporary file.
    if (QFile::exists(target) && !QFile::remove(target)) {
        QFile::remove(temp);
        throw std::runtime_error(QStringLiteral("Cannot replace %1.").arg(target).toStdString());
    }
    if (!QFile::rename(temp, target)) {
        QFile::remove(temp);
        throw std::runtime_error(QStringLiteral("Cannot write %1.").arg(target).toStdString());
    }
}

// The files taken are the readable ones, sorted by name ignoring case. Albums are reread before
// matching the title, and the first match wins. A failed upload passes its file over, while a
// cancel stops the run. Tokens go to batchCreate in groups of kBatchSize, e.g. 120 files make
// batches of 50, 50 and 20.
int GooglePhotosClient::addFolderToAlbum(const QString& folder, const QString& title) {
    QStringList filters;
    for (const QString& e : kPictureExtensions) filters << "*." + e;
    const QFileInfoList files =
        QDir(folder).entryInfoList(filters, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    getAlbums();
    GoogleAlbumPtr album;
    for (const GoogleAlbumPtr& a : albums_)
        if (a->title == title) {
            album = a;
            break;
        }
    if (!album) album = createAlbum(title);
    int added = 0;
    QList<QPair<QString, QString>> batch;
    // A batch that fails as a whole is dropped and adds nothing to the count, but a cancel is
    // rethrown; added counts only the items the service actually made.
    const auto flush = [&] {
        if (batch.isEmpty()) return;
        try {
            added += int(batchCreate(album->id, batch, {}, false).size());
        } catch (const CancelledError&) {
            throw;
        } catch (const std::exception&) {
        }
        batch.clear();
    };
    for (int i = 0; i < files.size(); ++i) {
        try {
            batch.append({files[i].fileName(),
                          uploadBytes(files[i].filePath(),
                                      QStringLiteral("%1 of %2: %3").arg(i + 1).arg(files.size()).arg(files[i].fileName()))});
        } catch (const CancelledError&) {
            // Tokens already uploaded are turned into items before the cancel propagates, so those
            // bytes are not lost.
            flush();
            throw;
        } catch (const std::exception&) {
        }
        // A batch is flushed as soon as it is full; the flush after the loop sends the remainder.
        if (batch.size() == kBatchSize) flush();
    }
    flush();
    return added;
}

GoogleProfile GooglePhotosClient::profile() {
    // profileRead_ is set only after a successful read, so a failed read is retried on the next
    // call.
    if (!profileRead_) {
        const QJsonObject o = service_.http()
                                  .get(serviceUrl("google", "https://www.googleapis.com/oauth2/v2/userinfo"),
                                       bearer(service_.tokens().accessToken))
                                  .json();
        profile_ = {o.value("id").toString(), o.value("name").toString()};
        profileRead_ = true;
    }
    return profile_;
}

}  // namespace quillon
