#pragma once
// YouTube (Data API v3) on a signed-in GoogleService: the channel's uploads page by page, ratings,
// title and description changes, deletion, and resumable uploads streamed from the file.
// Every call throws on failure, except uploadVideo (see there).
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace quillon {

class GoogleService;

struct YouTubeVideo {
    // The ratings in the order the window shows them.
    enum Rating { Dislike = 0, Like = 1, None = 2, Unspecified = 3, Unknown = -1 };

    QString id;
    QString title;
    QString description;
    QString imageUrl;
    QDateTime publishedAt;
    int rating = Unknown;
    QString ratingText;  // the service's word, also when it is one we do not know
    QString link() const { return id.isEmpty() ? QString() : "https://www.youtube.com/watch?v=" + id; }
};
using YouTubeVideoPtr = std::shared_ptr<YouTubeVideo>;

class YouTubeClient {
public:
    explicit YouTubeClient(GoogleService& service) : service_(service) {}

    // The page last fetched.
    const QList<YouTubeVideoPtr>& videos() const { return videos_; }
    void getFirstVideos(int pageSize);
    // The page after the last one fetched; an empty list when there is none.
    void getNextVideos(int pageSize);
    void getRating(YouTubeVideo& video);
    // 0..3 as YouTubeVideo::Rating; Unspecified is sent as "none".
    void setRating(const YouTubeVideo& video, int rating);
    // Stores the video's title and description, keeping its category and tags.
    void updateVideo(const YouTubeVideo& video);
    // Removes the video at the service and from videos().
    void deleteVideo(const YouTubeVideo& video);

    // A resumable upload streamed from the file, with the title and description (private). After a
    // transport failure or a 5xx, asks the session how much it received and sends the rest, again
    // and again while each attempt moves the session on (a short pause between attempts; a few
    // attempts in a row without progress end it). A session that holds every byte is making the
    // video: it is asked (at growing intervals) until it confirms, for as long as an upload's answer
    // may take after its last byte ([net] upload_answer_seconds). Once the last byte is out, a
    // Cancel asks the session and the video is returned when it exists. Returns the new video, or
    // null when the upload failed in any way (uploadError() says why; uploadMayStillAppear() when
    // YouTube held the whole video unconfirmed); a cancel throws CancelledError.
    YouTubeVideoPtr uploadVideo(const QString& path, const QString& title, const QString& description);
    // Why the last uploadVideo failed: a quota, a refused sign-in, the network, the service's message.
    QString uploadError() const { return uploadError_; }
    // True when the last uploadVideo ended with every byte at YouTube but no video confirmed: the
    // video may still appear, and sending it again could make it twice.
    bool uploadMayStillAppear() const { return mayStillAppear_; }

    static QString ratingWord(int rating);
    static int ratingFromWord(const QString& word);

private:
    void loadPage(int pageSize, const QString& pageToken);
    QString uploadsPlaylist();
    YouTubeVideoPtr sendUpload(const QString& path, const QString& title, const QString& description);
    // Waits `ms` (the window stays responsive); throws CancelledError when the user cancels.
    static void pause(int ms);

    GoogleService& service_;
    QList<YouTubeVideoPtr> videos_;
    QString playlist_;
    QString nextPageToken_;
    QString uploadError_;
    bool mayStillAppear_ = false;
};

}  // namespace quillon
