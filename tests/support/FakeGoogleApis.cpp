/*
 * Serves parts of Google Photos' library API and of the YouTube Data API on a FakeHttpServer. Each
 * class registers its routes in its constructor and checks the bearer token through authorised:
 * acceptToken if set, otherwise equality with `token`. authorised also counts tokens that show up
 * in the query or body. Both classes answer errors in Google's JSON shape and page lists with
 * offset page tokens, through shared helpers. Photo uploads are held under upload tokens until
 * mediaItems:batchCreate turns them into items, which /media then serves. A YouTube upload opens a
 * resumable session with POST and fills it with PUT through uploadPut, which can be made to fail
 * or to confirm late.
 */
#include "support/FakeGoogleApis.h"

#include <utility>

#include <QJsonArray>
#include <QRegularExpression>

namespace quillon {

namespace {
// Both the body's error.code and the HTTP status carry `status`; `state` is Google's textual
// status.
FakeResponse googleError(int status, const QString& message, const QString& state) {
    return FakeResponse::json(
        QJsonObject{{"error", QJsonObject{{"code", status}, {"message", message}, {"status", state}}}}, status);
}
FakeResponse unauthenticated() {
    return googleError(401, "Request had invalid authentication credentials.", "UNAUTHENTICATED");
}
// Looks for the token text in the decoded query and in the body; an empty token never counts.
bool urlCarriesToken(const FakeRequest& r, const QString& token) {
    return !token.isEmpty() && (r.query.toString(QUrl::FullyDecoded).contains(token) || r.body.contains(token.toUtf8()));
}
// Pages `all` from `pageToken` (an offset) with at most `size` entries.
template <typename T>
QList<T> page(const QList<T>& all, const QString& pageToken, int size, QString* next) {
    // The page token is a plain offset; an empty or non-numeric one starts at 0. For 45 entries
    // with size 20, token "20" gives entries 20-39 and next "40"; token "40" gives 5 entries and
    // no next.
    const int from = pageToken.toInt();
    QList<T> out = all.mid(from, size);
    *next = from + size < all.size() ? QString::number(from + size) : QString();
    return out;
}
}  // namespace

// --- Google Photos -------------------------------------------------------------------------------

FakeGooglePhotos::FakeGooglePhotos(FakeHttpServer& server, QString tok) : token(std::move(tok)), server_(server) {
    server.route("GET", "/v1/albums", [this](const FakeRequest& r) {
        if (!authorised(r)) return unauthenticated();
        int size = r.param("pageSize").toInt();
        // A pageSize outside 1-50 becomes 20, and the pageSize member can only lower that.
        if (size <= 0 || size > 50) size = 20;
        if (pageSize > 0) size = qMin(size, pageSize);
        QString next;
        QJsonArray out;
        for (const auto& a : page(albums, r.param("pageToken"), size, &next)) {
            // The count and cover come from scanning items; the cover is the first item filed
            // under the album.
            int count = 0;
            QString cover;
            for (const FakeGoogleItem& i : items)
                if (i.albumId == a.first) {
                    if (cover.isEmpty()) cover = server_.url("/media/" + i.id).toString();
                    ++count;
                }
            QJsonObject o{{"id", a.first}, {"title", a.second}, {"isWriteable", true},
                          {"productUrl", "https://photos.google.com/lr/album/" + a.first},
                          {"mediaItemsCount", QString::number(count)}};
            if (!cover.isEmpty()) o.insert("coverPhotoBaseUrl", cover);
            out.append(o);
        }
        QJsonObject answer;
        // An empty page omits the albums key, and the last page omits nextPageToken, rather than
        // sending empty values.
        if (!out.isEmpty()) answer.insert("albums", out);
        if (!next.isEmpty()) answer.insert("nextPageToken", next);
        return FakeResponse::json(answer);
    });
    server.route("POST", "/v1/albums", [this](const FakeRequest& r) {
        if (!authorised(r)) return unauthenticated();
        const QString title = r.json().value("album").toObject().value("title").toString();
        if (title.isEmpty()) return googleError(400, "Invalid album title.", "INVALID_ARGUMENT");
        // addAlbum shares counter_ with items and upload tokens, so album and item ids interleave.
        const QString id = addAlbum(title);
        return FakeResponse::json(QJsonObject{{"id", id}, {"title", title}, {"isWriteable", true},
                                              {"productUrl", "https://photos.google.com/lr/album/" + id}});
    });
    server.route("POST", "/v1/mediaItems:search", [this](const FakeRequest& r) {
        if (!authorised(r)) return unauthenticated();
        const QJsonObject body = r.json();
        const QString album = body.value("albumId").toString();
        // A missing or out-of-range pageSize (outside 1-100) becomes 25 before the member cap
        // applies.
        int size = body.value("pageSize").toInt(25);
        if (size <= 0 || size > 100) size = 25;
        if (pageSize > 0) size = qMin(size, pageSize);
        QList<FakeGoogleItem> inAlbum;
        // Matches albumId exactly, so a search without albumId lists the items created without an
        // album.
        for (const FakeGoogleItem& i : items)
            if (i.albumId == album) inAlbum.append(i);
        QString next;
        QJsonArray out;
        for (const FakeGoogleItem& i : page(inAlbum, body.value("pageToken").toString(), size, &next))
            out.append(QJsonObject{{"id", i.id}, {"description", i.description},
                                   {"productUrl", "https://photos.google.com/lr/photo/" + i.id},
                                   {"baseUrl", server_.url("/media/" + i.id).toString()}, {"mimeType", i.mimeType},
                                   {"filename", i.fileName}});
        QJsonObject answer;
        if (!out.isEmpty()) answer.insert("mediaItems", out);
        if (!next.isEmpty()) answer.insert("nextPageToken", next);
        return FakeResponse::json(answer);
    });
    server.route("POST", "/v1/uploads", [this](const FakeRequest& r) {
        if (!authorised(r)) return unauthenticated();
        // Only raw uploads carrying a content-type header are accepted.
        if (r.header("X-Goog-Upload-Protocol") != "raw" || r.header("X-Goog-Upload-Content-Type").isEmpty())
            return FakeResponse::text("Bad upload request", 400);
        // A file name in failUploadsOf answers 500 and stores nothing.
        if (failUploadsOf.contains(QString::fromUtf8(r.header("X-Goog-Upload-File-Name"))))
            return FakeResponse::text("Internal error", 500);
        const QString uploadToken = QStringLiteral("upload-token-%1").arg(++counter_);
        uploads_.insert(uploadToken, {QString(), r.body});
        ++uploadsReceived;
        return FakeResponse::text(uploadToken.toUtf8());
    });
    server.route("POST", "/v1/mediaItems:batchCreate", [this](const FakeRequest& r) {
        if (!authorised(r)) return unauthenticated();
        const QJsonObject body = r.json();
        const QJsonArray newItems = body.value("newMediaItems").toArray();
        // An oversized batch is refused whole, before it is recorded in batchSizes.
        if (newItems.size() > 50)
            return googleError(400, "Request must have less than 50 items", "INVALID_ARGUMENT");
        batchSizes.append(int(newItems.size()));
        const QString album = body.value("albumId").toString();
        QJsonArray results;
        for (const QJsonValue& v : newItems) {
            const QJsonObject n = v.toObject();
            const QJsonObject simple = n.value("simpleMediaItem").toObject();
            const QString t = simple.value("uploadToken").toString();
            // An unknown token fails only its own entry, with code 3; the other entries are still
            // created.
            if (!uploads_.contains(t)) {
                results.append(QJsonObject{{"uploadToken", t},
                                           {"status", QJsonObject{{"code", 3}, {"message", "Invalid upload token"}}}});
                continue;
            }
            const QString fileName = simple.value("fileName").toString();
            // take() removes the upload, so the same token in a later batch gets code 3.
            const QString id = addItem(album, fileName, n.value("description").toString(), uploads_.take(t).second);
            results.append(QJsonObject{
                {"uploadToken", t},
                {"status", QJsonObject{{"message", "Success"}}},
                {"mediaItem", QJsonObject{{"id", id}, {"description", n.value("description").toString()},
                                          {"baseUrl", server_.url("/media/" + id).toString()},
                                          {"mimeType", "image/jpeg"}, {"filename", fileName}}}});
        }
        FakeResponse answer = FakeResponse::json(QJsonObject{{"newMediaItemResults", results}});
        // The items already exist when the delayed answer leaves.
        answer.delayMs = createDelayMs;
        return answer;
    });
    server.routePattern("GET", "/v1/mediaItems/([^/]+)", [this](const FakeRequest& r) {
        if (!authorised(r)) return unauthenticated();
        // Counts every authorised read, including those of an unknown id.
        ++itemReads;
        for (const FakeGoogleItem& i : items)
            if (i.id == r.captures.value(0))
                return FakeResponse::json(QJsonObject{{"id", i.id}, {"description", i.description},
                                                      {"baseUrl", server_.url("/media/" + i.id).toString()},
                                                      {"mimeType", i.mimeType}, {"filename", i.fileName}});
        return googleError(404, "Requested entity was not found.", "NOT_FOUND");
    });
    // The pictures: baseUrl + "=d" (the original), "=dv" (a video), "=w<W>-h<H>" (a sized picture).
    server.routePattern("GET", "/media/([^=/]+)(=.*)?", [this](const FakeRequest& r) {
        // The media route needs no token. Any "=..." suffix is ignored and the stored bytes are
        // returned; an id no item has, such as "me", is 404.
        for (const FakeGoogleItem& i : items)
            if (i.id == r.captures.value(0)) return FakeResponse::text(i.bytes, 200, i.mimeType.toUtf8());
        return FakeResponse::text("Not found", 404);
    });
    server.route("GET", "/oauth2/v2/userinfo", [this](const FakeRequest& r) {
        if (!authorised(r)) return unauthenticated();
        // The profile picture points at /media/me.
        return FakeResponse::json(QJsonObject{{"id", userId}, {"name", userName}, {"given_name", "Quill"},
                                              {"family_name", "Tester"}, {"picture", server_.url("/media/me").toString()}});
    });
}

bool FakeGooglePhotos::authorised(const FakeRequest& r) {
    if (urlCarriesToken(r, token)) ++tokenInUrl;
    // Only the bearer token authorises; a token in the query or body is just counted.
    return acceptToken ? acceptToken(r.bearerToken()) : r.bearerToken() == token;
}

QString FakeGooglePhotos::addAlbum(const QString& title) {
    // The counter is zero-padded to four digits: counter 3 gives "AL0003".
    const QString id = QStringLiteral("AL%1").arg(++counter_, 4, 10, QChar('0'));
    albums.append({id, title});
    return id;
}

QString FakeGooglePhotos::addItem(const QString& albumId, const QString& fileName, const QString& description,
                                  const QByteArray& bytes, const QString& mimeType) {
    FakeGoogleItem i;
    // Item ids come from the same counter: the next call after "AL0003" gives "MI0004".
    i.id = QStringLiteral("MI%1").arg(++counter_, 4, 10, QChar('0'));
    i.fileName = fileName;
    i.description = description;
    i.albumId = albumId;
    i.bytes = bytes;
    i.mimeType = mimeType;
    items.append(i);
    return i.id;
}

// --- YouTube -------------------------------------------------------------------------------------

FakeYouTube::FakeYouTube(FakeHttpServer& server, QString tok) : token(std::move(tok)), server_(server) {
    server.route("GET", "/youtube/v3/channels", [this](const FakeRequest& r) {
        if (!authorised(r)) return unauthenticated();
        // Only the caller's own channel with contentDetails is served. Its uploads playlist,
        // UUquill, is the only one playlistItems knows.
        if (r.param("mine") != "true" || !r.param("part").contains("contentDetails"))
            return googleError(400, "Bad channel request", "INVALID_ARGUMENT");
        return FakeResponse::json(QJsonObject{
            {"kind", "youtube#channelListResponse"},
            {"items", QJsonArray{QJsonObject{
                          {"kind", "youtube#channel"},
                          {"id", "UCquill"},
                          {"contentDetails",
                           QJsonObject{{"relatedPlaylists", QJsonObject{{"likes", ""}, {"uploads", "UUquill"}}}}}}}}});
    });
    server.route("GET", "/youtube/v3/playlistItems", [this](const FakeRequest& r) {
        if (!authorised(r)) return unauthenticated();
        if (r.param("playlistId") != "UUquill") return googleError(404, "Playlist not found", "NOT_FOUND");
        // maxResults defaults to 5 and is clamped to 0-50.
        const int size = qBound(0, r.param("maxResults").isEmpty() ? 5 : r.param("maxResults").toInt(), 50);
        QString next;
        QJsonArray out;
        for (const FakeVideo& v : page(videos, r.param("pageToken"), size, &next))
            out.append(QJsonObject{
                {"kind", "youtube#playlistItem"},
                {"snippet",
                 QJsonObject{{"publishedAt", v.publishedAt}, {"title", v.title}, {"description", v.description},
                             {"thumbnails", QJsonObject{{"default", QJsonObject{{"url", server_.url("/vi/" + v.id + "/default.jpg").toString()},
                                                                               {"width", 120}, {"height", 90}}}}},
                             {"resourceId", QJsonObject{{"kind", "youtube#video"}, {"videoId", v.id}}}}},
                {"contentDetails", QJsonObject{{"videoId", v.id}, {"videoPublishedAt", v.publishedAt}}}});
        QJsonObject answer{{"kind", "youtube#playlistItemListResponse"}, {"items", out},
                           {"pageInfo", QJsonObject{{"totalResults", int(videos.size())}, {"resultsPerPage", size}}}};
        if (!next.isEmpty()) answer.insert("nextPageToken", next);
        return FakeResponse::json(answer);
    });
    server.routePattern("GET", "/vi/([^/]+)/default.jpg", [this](const FakeRequest& r) {
        // Thumbnails need no token; a video without thumbnail bytes answers 404.
        for (const FakeVideo& v : videos)
            if (v.id == r.captures.value(0) && !v.thumbnail.isEmpty()) return FakeResponse::text(v.thumbnail, 200, "image/jpeg");
        return FakeResponse::text("Not found", 404);
    });
    server.route("GET", "/youtube/v3/videos/getRating", [this](const FakeRequest& r) {
        if (!authorised(r)) return unauthenticated();
        QJsonArray out;
        for (const FakeVideo& v : videos)
            if (r.param("id").split(',').contains(v.id)) out.append(QJsonObject{{"videoId", v.id}, {"rating", v.rating}});
        return FakeResponse::json(QJsonObject{{"kind", "youtube#videoGetRatingResponse"}, {"items", out}});
    });
    server.route("POST", "/youtube/v3/videos/rate", [this](const FakeRequest& r) {
        if (!authorised(r)) return unauthenticated();
        const QString rating = r.param("rating");
        if (rating != "like" && rating != "dislike" && rating != "none")
            return googleError(400, "Invalid value for rating", "INVALID_ARGUMENT");
        // A valid rating on a known video is stored and answered with an empty 204.
        for (FakeVideo& v : videos)
            if (v.id == r.param("id")) {
                v.rating = rating;
                return FakeResponse::text({}, 204);
            }
        return googleError(404, "Video not found", "NOT_FOUND");
    });
    server.route("GET", "/youtube/v3/videos", [this](const FakeRequest& r) {
        if (!authorised(r)) return unauthenticated();
        QJsonArray out;
        for (const FakeVideo& v : videos)
            if (v.id == r.param("id"))
                out.append(QJsonObject{{"kind", "youtube#video"}, {"id", v.id},
                                       {"snippet", QJsonObject{{"title", v.title}, {"description", v.description},
                                                               {"categoryId", v.categoryId},
                                                               {"tags", QJsonArray::fromStringList(v.tags)},
                                                               {"publishedAt", v.publishedAt}}}});
        return FakeResponse::json(QJsonObject{{"kind", "youtube#videoListResponse"}, {"items", out}});
    });
    server.route("PUT", "/youtube/v3/videos", [this](const FakeRequest& r) {
        if (!authorised(r)) return unauthenticated();
        const QJsonObject body = r.json();
        const QJsonObject s = body.value("snippet").toObject();
        // The update needs part=snippet, a non-empty title and a categoryId, or it is refused
        // before any video is looked up.
        if (r.param("part") != "snippet" || s.value("title").toString().isEmpty() || !s.contains("categoryId"))
            return googleError(400, "The request metadata specifies an invalid video title or category.", "INVALID_ARGUMENT");
        for (FakeVideo& v : videos)
            if (v.id == body.value("id").toString()) {
                v.title = s.value("title").toString();
                v.description = s.value("description").toString();
                v.categoryId = s.value("categoryId").toString();
                // Tags are replaced whole: a snippet without tags clears them, and a missing
                // description becomes empty.
                v.tags.clear();
                for (const QJsonValue& t : s.value("tags").toArray()) v.tags << t.toString();
                return FakeResponse::json(QJsonObject{{"kind", "youtube#video"}, {"id", v.id}, {"snippet", s}});
            }
        return googleError(404, "Video not found", "NOT_FOUND");
    });
    server.route("DELETE", "/youtube/v3/videos", [this](const FakeRequest& r) {
        if (!authorised(r)) return unauthenticated();
        for (int i = 0; i < videos.size(); ++i)
            if (videos[i].id == r.param("id")) {
                videos.removeAt(i);
                return FakeResponse::text({}, 204);
            }
        return googleError(404, "Video not found", "NOT_FOUND");
    });
    server.route("POST", "/upload/youtube/v3/videos", [this](const FakeRequest& r) {
        if (!authorised(r)) return unauthenticated();
        // Only resumable uploads are accepted.
        if (r.param("uploadType") != "resumable") return googleError(400, "Unsupported upload type", "INVALID_ARGUMENT");
        if (refuseInsertStatus > 0) {
            // exchange() resets the status, so only the next insert is refused and the one after
            // succeeds.
            const int status = std::exchange(refuseInsertStatus, 0);
            const QString message = refuseReason == "quotaExceeded"
                                        ? QStringLiteral("The request cannot be completed because you have exceeded your "
                                                         "<a href=\"/youtube/v3/getting-started#quota\">quota</a>.")
                                        : QStringLiteral("The request was refused.");
            return FakeResponse::json(
                QJsonObject{{"error", QJsonObject{{"code", status},
                                                  {"message", message},
                                                  {"errors", QJsonArray{QJsonObject{
                                                                 {"message", message},
                                                                 {"domain", refuseReason == "quotaExceeded" ? "youtube.quota" : "global"},
                                                                 {"reason", refuseReason}}}}}}},
                status);
        }
        const QJsonObject s = r.json().value("snippet").toObject();
        const QString id = QStringLiteral("up%1").arg(++counter_);
        Session session;
        // A missing X-Upload-Content-Length makes the expected total 0.
        session.total = r.header("X-Upload-Content-Length").toLongLong();
        session.title = s.value("title").toString();
        session.description = s.value("description").toString();
        sessions.insert(id, session);
        // sessionHost, when set, replaces this server's address in the session URL.
        const QString base = sessionHost.isEmpty() ? server_.baseUrl().toString() : sessionHost;
        FakeResponse answer = FakeResponse::json({});
        // The session URL goes back in the Location header with an empty JSON body; later PUTs
        // find the session by its upload_id.
        answer.headers.append(
            {"Location", (base + "/upload/youtube/v3/videos?uploadType=resumable&upload_id=" + id).toUtf8()});
        return answer;
    });
    server.route("PUT", "/upload/youtube/v3/videos",
                 [this](const FakeRequest& r) {
                     FakeResponse answer = uploadPut(r);
                     // Only requests with a body are delayed; status queries are answered at once.
                     if (r.bodySize > 0) answer.delayMs = uploadAnswerDelayMs;
                     return answer;
                 },
                 FakeHttpServer::Body::Count);
}

FakeResponse FakeYouTube::uploadPut(const FakeRequest& r) {
    // The bearer token is not checked here: upload_id alone selects the session, and a token in
    // the URL is only counted.
    if (urlCarriesToken(r, token)) ++tokenInUrl;
    auto it = sessions.find(r.param("upload_id"));
    if (it == sessions.end()) return googleError(404, "Upload session not found", "NOT_FOUND");
    Session& s = *it;
    const QString range = QString::fromLatin1(r.header("Content-Range"));
    // The first completion creates the video and puts it at the front of videos, which is newest
    // first. Later completions, such as repeated status queries, return that same video without
    // adding another.
    const auto finished = [&] {
        FakeVideo v;
        if (s.videoId.isEmpty()) {
            v.id = s.videoId = QStringLiteral("vid%1").arg(++counter_);
            v.title = s.title;
            v.description = s.description;
            videos.prepend(v);
        } else {
            for (const FakeVideo& known : videos)
                if (known.id == s.videoId) v = known;
        }
        return FakeResponse::json(QJsonObject{
            {"kind", "youtube#video"}, {"id", v.id},
            {"snippet", QJsonObject{{"title", v.title}, {"description", v.description}, {"publishedAt", v.publishedAt}}},
            {"status", QJsonObject{{"uploadStatus", "uploaded"}, {"privacyStatus", "private"}}}}, 200);
    };
    // Answers 308 with a Range header over the bytes held: 600 bytes received gives "bytes=0-599".
    // No Range is sent while nothing has arrived.
    const auto incomplete = [&] {
        FakeResponse answer = FakeResponse::text({}, 308);
        if (s.received > 0) answer.headers.append({"Range", "bytes=0-" + QByteArray::number(s.received - 1)});
        return answer;
    };
    // For confirmAfterMs after the last byte arrives, chunks and status queries alike get 308 or,
    // with silentWhileMaking, no answer.
    if (s.videoId.isEmpty() && s.wholeSince.isValid() && s.wholeSince.elapsed() < confirmAfterMs) {
        // Still making the video.
        if (silentWhileMaking) return FakeResponse::silent();
        if (range.startsWith("bytes */")) ++statusQueries;
        return incomplete();
    }
    if (range.startsWith("bytes */")) {
        ++statusQueries;
        return !s.videoId.isEmpty() || s.wholeSince.isValid() ? finished() : incomplete();
    }
    qint64 from = 0;
    const QRegularExpressionMatch m = QRegularExpression("bytes (\\d+)-(\\d+)/(\\d+)").match(range);
    // "bytes 600-999/1000" resumes at 600; a header that does not match counts as starting at 0.
    if (m.hasMatch()) from = m.captured(1).toLongLong();
    // A chunk must start exactly where the held bytes end.
    if (from != s.received) return googleError(400, "Invalid Content-Range", "INVALID_ARGUMENT");
    if (failNextUpload > 0) {
        --failNextUpload;
        // Keeps at most keepBytes of the failed chunk: from 0 with a 1000-byte body and keepBytes
        // 300 holds 300, so the client must resume at 300.
        s.received = from + qMin(keepBytes, r.bodySize);
        // When the kept bytes complete the file, the confirmation clock starts even though this
        // chunk is answered with a failure.
        if (s.received >= s.total && confirmAfterMs > 0) s.wholeSince.start();
        // failStatus -1 sends no answer, 0 sends a body cut short of its announced size, and any
        // other value sends that HTTP status.
        if (failStatus == -1) return FakeResponse::silent();
        if (failStatus == 0) {
            FakeResponse cut = FakeResponse::text("{\"kind\"", 200, "application/json");
            cut.announcedSize = 4096;
            return cut;
        }
        return googleError(failStatus, "Backend Error", "UNAVAILABLE");
    }
    // A full chunk moves the mark: for a 1000-byte total, "bytes 0-599/1000" with 600 bytes
    // answers 308 "bytes=0-599".
    s.received = from + r.bodySize;
    if (s.received < s.total) return incomplete();
    // With a confirmation delay, the last chunk only starts the clock; a later status query
    // returns the video.
    if (confirmAfterMs > 0) {
        s.wholeSince.start();
        return silentWhileMaking ? FakeResponse::silent() : incomplete();
    }
    return finished();
}

bool FakeYouTube::authorised(const FakeRequest& r) {
    if (urlCarriesToken(r, token)) ++tokenInUrl;
    return acceptToken ? acceptToken(r.bearerToken()) : r.bearerToken() == token;
}

}  // namespace quillon
