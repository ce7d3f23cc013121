#include "platform/cloud/YouTubeClient.h"

#include "platform/cloud/GoogleService.h"
#include "platform/net/ServiceSettings.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QMimeDatabase>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace quillon {

namespace {
const QString kApi = QStringLiteral("https://www.googleapis.com/youtube/v3/");
const QString kUpload = QStringLiteral("https://www.googleapis.com/upload/youtube/v3/videos");

QUrl api(const QString& path, const FormFields& query) {
    QUrl url = serviceUrl("google", kApi + path);
    url.setQuery(encodedQuery(query));
    return url;
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == "https" ? 443 : 80) == b.port(b.scheme() == "https" ? 443 : 80);
}

YouTubeVideoPtr videoFromResource(const QJsonObject& o) {
    auto v = std::make_shared<YouTubeVideo>();
    const QJsonObject snippet = o.value("snippet").toObject();
    v->id = o.value("id").toString();
    v->title = snippet.value("title").toString();
    v->description = snippet.value("description").toString();
    v->publishedAt = QDateTime::fromString(snippet.value("publishedAt").toString(), Qt::ISODate);
    v->imageUrl = snippet.value("thumbnails").toObject().value("default").toObject().value("url").toString();
    return v;
}
}  // namespace

QString YouTubeClient::ratingWord(int rating) {
    switch (rating) {
    case YouTubeVideo::Dislike: return "dislike";
    case YouTubeVideo::Like: return "like";
    default: return "none";  // the service takes no other word for "no rating"
    }
}

int YouTubeClient::ratingFromWord(const QString& word) {
    if (word == "dislike") return YouTubeVideo::Dislike;
    if (word == "like") return YouTubeVideo::Like;
    if (word == "none") return YouTubeVideo::None;
    if (word == "unspecified") return YouTubeVideo::Unspecified;
    return YouTubeVideo::Unknown;
}

QString YouTubeClient::uploadsPlaylist() {
    if (playlist_.isEmpty()) {
        const QJsonObject answer =
            service_.http()
                .get(api("channels", {{"part", "contentDetails"}, {"mine", "true"}}), bearer(service_.tokens().accessToken))
                .json();
        const QJsonArray items = answer.value("items").toArray();
        if (items.isEmpty()) throw std::runtime_error("This YouTube account has no channel.");
        playlist_ = items.first()
                        .toObject()
                        .value("contentDetails")
                        .toObject()
                        .value("relatedPlaylists")
                        .toObject()
                        .value("uploads")
                        .toString();
        if (playlist_.isEmpty()) throw std::runtime_error("The YouTube channel has no uploads list.");
    }
    return playlist_;
}

void YouTubeClient::loadPage(int pageSize, const QString& pageToken) {
    FormFields q{{"part", "snippet,contentDetails"},
                 {"playlistId", uploadsPlaylist()},
                 {"maxResults", QString::number(pageSize)}};
    if (!pageToken.isEmpty()) q.append({"pageToken", pageToken});
    const QJsonObject answer = service_.http().get(api("playlistItems", q), bearer(service_.tokens().accessToken)).json();
    QList<YouTubeVideoPtr> videos;
    for (const QJsonValue& item : answer.value("items").toArray()) {
        const QJsonObject o = item.toObject();
        YouTubeVideoPtr v = videoFromResource(o);
        const QJsonObject details = o.value("contentDetails").toObject();
        v->id = details.value("videoId").toString(
            o.value("snippet").toObject().value("resourceId").toObject().value("videoId").toString());
        const QDateTime published = QDateTime::fromString(details.value("videoPublishedAt").toString(), Qt::ISODate);
        if (published.isValid()) v->publishedAt = published;
        videos.append(v);
    }
    videos_ = videos;
    nextPageToken_ = answer.value("nextPageToken").toString();
}

void YouTubeClient::getFirstVideos(int pageSize) { loadPage(pageSize, {}); }

void YouTubeClient::getNextVideos(int pageSize) {
    if (nextPageToken_.isEmpty()) {
        videos_.clear();
        return;
    }
    loadPage(pageSize, nextPageToken_);
}

void YouTubeClient::getRating(YouTubeVideo& video) {
    const QJsonObject answer =
        service_.http().get(api("videos/getRating", {{"id", video.id}}), bearer(service_.tokens().accessToken)).json();
    for (const QJsonValue& item : answer.value("items").toArray()) {
        const QJsonObject o = item.toObject();
        if (o.value("videoId").toString() != video.id) continue;
        video.ratingText = o.value("rating").toString();
        video.rating = ratingFromWord(video.ratingText);
    }
}

void YouTubeClient::setRating(const YouTubeVideo& video, int rating) {
    service_.http().sendBytes("POST", api("videos/rate", {{"id", video.id}, {"rating", ratingWord(rating)}}), {}, {},
                              bearer(service_.tokens().accessToken));
}

void YouTubeClient::updateVideo(const YouTubeVideo& video) {
    // The update replaces the whole snippet: read it first so the category and tags stay.
    const QJsonObject answer =
        service_.http()
            .get(api("videos", {{"part", "snippet"}, {"id", video.id}}), bearer(service_.tokens().accessToken))
            .json();
    const QJsonArray items = answer.value("items").toArray();
    if (items.isEmpty()) throw std::runtime_error("YouTube does not know this video any more.");
    QJsonObject snippet = items.first().toObject().value("snippet").toObject();
    QJsonObject sent{{"title", video.title}, {"description", video.description},
                     {"categoryId", snippet.value("categoryId")}};
    if (snippet.contains("tags")) sent.insert("tags", snippet.value("tags"));
    if (snippet.contains("defaultLanguage")) sent.insert("defaultLanguage", snippet.value("defaultLanguage"));
    service_.http().sendJson("PUT", api("videos", {{"part", "snippet"}}),
                             QJsonDocument(QJsonObject{{"id", video.id}, {"snippet", sent}}),
                             bearer(service_.tokens().accessToken));
}

void YouTubeClient::deleteVideo(const YouTubeVideo& video) {
    service_.http().deleteResource(api("videos", {{"id", video.id}}), bearer(service_.tokens().accessToken));
    for (int i = 0; i < videos_.size(); ++i)
        if (videos_[i].get() == &video) {
            videos_.removeAt(i);
            break;
        }
}

namespace {

// YouTube holds every byte of the video but has not confirmed it: it may still make it.
class Unconfirmed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace

YouTubeVideoPtr YouTubeClient::uploadVideo(const QString& path, const QString& title, const QString& description) {
    uploadError_.clear();
    mayStillAppear_ = false;
    try {
        return sendUpload(path, title, description);
    } catch (const CancelledError&) {
        throw;
    } catch (const Unconfirmed& e) {
        uploadError_ = QString::fromStdString(e.what());
        mayStillAppear_ = true;
        return nullptr;
    } catch (const std::exception& e) {
        uploadError_ = QString::fromStdString(e.what());
        return nullptr;
    }
}

namespace {

// The answer that says the video is made.
bool videoMade(const HttpResponse& answer) { return answer.status == 200 || answer.status == 201; }

// Why YouTube refused an upload call, in words: its quota, the sign-in, or its own message.
QString refusalReason(const HttpError& e) {
    QStringList reasons;
    for (const QJsonValue& v : e.json().value("error").toObject().value("errors").toArray())
        reasons << v.toObject().value("reason").toString();
    if (reasons.contains("quotaExceeded") || reasons.contains("uploadLimitExceeded"))
        return QStringLiteral("YouTube's quota is exceeded; try again tomorrow.");
    if (e.status() == 401) return QStringLiteral("YouTube refused the sign-in; connect again.");
    return QString::fromStdString(e.what());
}

// A refusal that another attempt would not change.
class Refusal : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void refused(const HttpError& e) { throw Refusal(refusalReason(e).toStdString()); }

// Where the session stands: the video when it is made, else the bytes it holds.
struct SessionState {
    HttpResponse done;  // status 200/201 once the video exists
    qint64 received = 0;
};

// How many times in a row an attempt may leave the session where it was before the upload gives up.
constexpr int kAttemptsWithoutProgress = 3;
// The first pause before a resume; it doubles after each attempt without progress.
constexpr int kFirstPauseMs = 250;
// How often a session that holds every byte is asked again for its video after a Cancel.
constexpr int kConfirmQueries = 4;
// The pauses between the status queries that wait for YouTube to confirm a video it holds whole:
// the first, and the longest they grow to.
constexpr int kFirstConfirmPauseMs = 500;
constexpr int kLongestConfirmPauseMs = 5000;

}  // namespace

YouTubeVideoPtr YouTubeClient::sendUpload(const QString& path, const QString& title, const QString& description) {
    const QFileInfo info(path);
    if (!info.isFile()) throw std::runtime_error(QStringLiteral("The file %1 does not exist.").arg(path).toStdString());
    const qint64 size = info.size();
    const QByteArray mime = QMimeDatabase().mimeTypeForFile(path).name().toUtf8();
    // One progress window for the whole upload: the session's opening, the body, the resumes.
    WaitTask task(QStringLiteral("Uploading %1").arg(info.fileName()));
    QUrl start = serviceUrl("google", kUpload);
    start.setQuery(encodedQuery({{"uploadType", "resumable"}, {"part", "snippet,status"}}));
    HttpHeaders headers = bearer(service_.tokens().accessToken);
    headers.append({QByteArray("X-Upload-Content-Length"), QByteArray::number(size)});
    headers.append({QByteArray("X-Upload-Content-Type"), mime});
    const QJsonObject metadata{{"snippet", QJsonObject{{"title", title}, {"description", description}}},
                               {"status", QJsonObject{{"privacyStatus", "private"}}}};
    HttpResponse opened;
    try {
        opened = service_.http().postJson(start, QJsonDocument(metadata), headers);
    } catch (const HttpError& e) {
        if (e.status() < 500) refused(e);
        throw;
    }
    if (opened.header("Location").isEmpty())
        throw std::runtime_error("YouTube did not open an upload session.");
    const QUrl session = start.resolved(QUrl::fromEncoded(opened.header("Location")));
    // The session address gets the token only when it is on the API's own host.
    const HttpHeaders sessionHeaders =
        sameOrigin(session, start) ? bearer(service_.tokens().accessToken) : HttpHeaders{};

    // Asks the session what it holds (Content-Range: bytes */size).
    const auto askSession = [&]() -> SessionState {
        HttpHeaders query = sessionHeaders;
        query.append({QByteArray("Content-Range"), "bytes */" + QByteArray::number(size)});
        SessionState state;
        try {
            const HttpResponse status = service_.http().sendBytes("PUT", session, {}, mime, query);
            if (videoMade(status)) {
                state.done = status;
            } else if (status.status == 308) {
                const QRegularExpressionMatch m =
                    QRegularExpression("bytes=0-(\\d+)").match(QString::fromLatin1(status.header("Range")));
                if (m.hasMatch()) state.received = m.captured(1).toLongLong() + 1;
            }
        } catch (const HttpError& e) {
            if (e.status() < 500) refused(e);  // the session is gone or the sign-in refused
            throw;
        }
        return state;
    };

    // YouTube's confirmation of the video may take upload_answer_seconds from the last byte on.
    QElapsedTimer sinceLastByte;
    const int answerMs = service_.http().uploadAnswerMs();
    const auto confirmationDue = [&] { return sinceLastByte.isValid() && sinceLastByte.elapsed() >= answerMs; };
    // Asks the session until it names the video or the confirmation is overdue; used once the
    // session holds every byte (`state`), or did not answer (`answered` false) after the last byte
    // went out. Returns the session's last answer: the video, or fewer bytes than the whole file
    // (bytes to send again). Throws Unconfirmed when the time is up (or the wait is cancelled)
    // without a video: YouTube may still make it. A query that gets no answer is repeated while
    // the time allows.
    const auto awaitConfirmation = [&](SessionState state, bool answered) -> SessionState {
        if (!sinceLastByte.isValid()) sinceLastByte.start();
        bool heldWhole = answered && state.received >= size;
        for (int pauseMs = kFirstConfirmPauseMs; !videoMade(state.done) && !confirmationDue();
             pauseMs = std::min(pauseMs * 2, kLongestConfirmPauseMs)) {
            try {
                pause(int(std::min<qint64>(pauseMs, std::max<qint64>(answerMs - sinceLastByte.elapsed(), 1))));
            } catch (const CancelledError&) {
                // Every byte is out: the video may still be made, which a plain "Cancelled" would hide.
                throw Unconfirmed("YouTube had not confirmed the video when the wait was cancelled.");
            }
            try {
                state = askSession();
                answered = true;
            } catch (const Refusal&) {
                throw;
            } catch (const std::exception&) {
                answered = false;  // asked again while the time allows
                continue;
            }
            if (!videoMade(state.done) && state.received < size) return state;
            heldWhole = heldWhole || state.received >= size;
        }
        if (videoMade(state.done)) return state;
        const QString seconds = QString::number((answerMs + 999) / 1000);
        if (heldWhole)
            throw Unconfirmed(QStringLiteral("YouTube holds the whole video but did not confirm it within %1 s.")
                                  .arg(seconds)
                                  .toStdString());
        throw Unconfirmed(QStringLiteral("YouTube did not answer within %1 s.").arg(seconds).toStdString());
    };

    UploadOptions options;
    options.progress = [&](qint64 sent, qint64 total) {
        if (total > 0 && sent >= total && !sinceLastByte.isValid()) sinceLastByte.start();
    };
    options.text = task.text();
    options.large = true;
    options.finishingText = QStringLiteral("Waiting for YouTube to finish the upload");
    options.afterLastByte = UploadOptions::AfterLastByte::StopWaiting;
    HttpResponse done;
    qint64 offset = 0;
    QString lastFailure;
    for (int stalled = 0; !videoMade(done);) {
        try {
            done = service_.http().uploadFile("PUT", session, path, mime, sessionHeaders, options);
            if (videoMade(done)) break;
            lastFailure = QStringLiteral("YouTube answered the upload with HTTP %1.").arg(done.status);
        } catch (const UploadUnconfirmed&) {
            // Every byte is out: the video exists when the session says so. A session that holds
            // every byte is still making it: it is asked a few more times.
            SessionState state = askSession();
            for (int i = 0; i < kConfirmQueries && state.done.status == 0 && state.received >= size; ++i) {
                waitUntil([] { return false; }, kFirstPauseMs * 2);
                state = askSession();
            }
            if (videoMade(state.done)) {
                done = state.done;
                break;
            }
            if (state.received >= size)
                throw Unconfirmed("YouTube holds the whole video but had not confirmed it when the wait was "
                                  "cancelled.");
            throw CancelledError();
        } catch (const CancelledError&) {
            throw;
        } catch (const HttpError& e) {
            if (e.status() < 500 && e.status() != 408 && e.status() != 429) refused(e);
            lastFailure = QString::fromStdString(e.what());
        } catch (const std::exception& e) {
            lastFailure = QString::fromStdString(e.what());
        }
        // Resume from what the session acknowledges, as long as each attempt moves it on.
        SessionState state;
        bool sessionAnswered = true;
        try {
            state = askSession();
        } catch (const CancelledError&) {
            throw;
        } catch (const Refusal&) {
            throw;
        } catch (const std::exception& e) {
            lastFailure = QString::fromStdString(e.what());
            state.received = offset;
            sessionAnswered = false;
        }
        // A session that holds every byte is making the video: nothing is sent again, YouTube is
        // asked until it confirms (or the time for its answer is up). So is one that did not
        // answer once the last byte was out.
        if (!videoMade(state.done) && (state.received >= size || (!sessionAnswered && sinceLastByte.isValid())))
            state = awaitConfirmation(state, sessionAnswered);
        if (videoMade(state.done)) {
            done = state.done;
            break;
        }
        stalled = state.received > offset ? 0 : stalled + 1;
        if (stalled >= kAttemptsWithoutProgress) throw std::runtime_error(lastFailure.toStdString());
        offset = state.received;
        options.offset = offset;
        options.contentRange = true;
        pause(kFirstPauseMs << stalled);
    }
    YouTubeVideoPtr video = videoFromResource(done.json());
    if (video->id.isEmpty()) throw std::runtime_error("YouTube's answer named no video.");
    return video;
}

void YouTubeClient::pause(int ms) {
    WaitTask* task = WaitTask::current();
    waitUntil([task] { return task && task->cancelRequested(); }, ms);
    if (task) task->throwIfCancelled();
}

}  // namespace quillon
