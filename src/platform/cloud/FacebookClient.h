#pragma once
// Facebook on a signed-in FacebookService, through today's Graph API (the version of
// `[facebook] graph_version`): the signed-in user's profile, their feed ten items at a time (the
// window's offsets mapped onto Graph's paging cursors), the comments and likes of a feed item, the
// likes of a comment, the user's albums and their pictures, a picture's address, and the friends
// who use this application. Every call throws on failure (HttpError, CancelledError, ...).
//
// Posting to the feed and uploading photos (to the profile or an album) were withdrawn with
// publish_actions: those calls throw RetiredOperation before anything is sent.
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include "platform/net/HttpClient.h"

#include <memory>
#include <vector>

namespace quillon {

class FacebookService;

struct FacebookProfile {
    QString id;
    QString name;  // the full name
    QString firstName;
    QString lastName;
    QString birthday;
    QString location;
    QString gender;  // "male", "female", or empty when the profile gives none
    QString website;
    QDateTime updated;
    QString pictureUrl;
};
using FacebookProfilePtr = std::shared_ptr<FacebookProfile>;

struct FacebookComment {
    QString id;
    QString text;
    QString author;
    QDateTime created;
    std::vector<FacebookProfilePtr> likers;
};
using FacebookCommentPtr = std::shared_ptr<FacebookComment>;

struct FacebookFeedItem {
    QString id;
    QString author;
    QString message;
    QString story;
    QDateTime created;
    std::vector<FacebookProfilePtr> likers;  // come with the feed
    std::vector<FacebookCommentPtr> comments;
};
using FacebookFeedItemPtr = std::shared_ptr<FacebookFeedItem>;

struct FacebookPicture {
    QString id;
    QString caption;
    QDateTime created;
    QString imageUrl;  // the largest size
};
using FacebookPicturePtr = std::shared_ptr<FacebookPicture>;

struct FacebookAlbum {
    QString id;
    QString title;
    QDateTime created;
    QDateTime updated;
    QString coverPhotoId;
    std::vector<FacebookPicturePtr> pictures;
};
using FacebookAlbumPtr = std::shared_ptr<FacebookAlbum>;

class FacebookClient {
public:
    explicit FacebookClient(FacebookService& service) : service_(service) {}

    // The signed-in user, read again.
    void getUserInfo();
    const FacebookProfile& profile() const { return profile_; }

    // Fetches `count` feed items from position `offset` of the feed: at 0 the feed list starts
    // anew; otherwise the items from `offset` on are replaced by the fetched ones. An offset past
    // the end of what the service has gives nothing.
    void getFeed(int count, int offset);
    const std::vector<FacebookFeedItemPtr>& feed() const { return feed_; }

    // The item's comments, read again (all of them, in order).
    void getComments(FacebookFeedItem& item);
    // The people who like the comment, read again.
    void getLikes(FacebookComment& comment);

    void getAlbums();
    const std::vector<FacebookAlbumPtr>& albums() const { return albums_; }
    // The album's pictures, read again (all of them, in order).
    void getPictures(FacebookAlbum& album);
    // The address of the largest size of the picture `id` (empty for an empty id).
    QString imageUrl(const QString& id);

    // The friends who also use this application.
    void getFriends();
    const std::vector<FacebookProfilePtr>& friends() const { return friends_; }
    FacebookProfilePtr findFriend(const QString& id) const;
    // Fills `profile` with what the service gives of the person `id`.
    void getProfileInfo(const QString& id, FacebookProfile& profile);

    // Withdrawn: each throws RetiredOperation.
    void post(const QString& message, const QString& link, const QString& imageUrl);
    QString postImage(const QString& caption, const QString& path);
    QString postImage(const QString& caption, const QString& path, const FacebookAlbum& album);

    static constexpr int kPageSize = 100;

    // Set by the last list read that stopped at a cursor Facebook had already given (a list that
    // would page forever); empty otherwise.
    QString notice() const { return notice_; }

private:
    // A Graph read; every name and value of `query` is percent-encoded.
    QJsonObject get(const QString& path, const FormFields& query);
    // Every item of a list edge, following its "after" cursor while there is a next page.
    QList<QJsonObject> getAll(const QString& path, FormFields query);

    FacebookService& service_;
    FacebookProfile profile_;
    std::vector<FacebookFeedItemPtr> feed_;
    QHash<int, QString> feedCursors_;  // feed position -> the cursor its page starts after
    std::vector<FacebookAlbumPtr> albums_;
    std::vector<FacebookProfilePtr> friends_;
    QString notice_;
};

// A Graph API time ("2026-07-01T10:20:30+0000").
QDateTime graphTime(const QString& text);

}  // namespace quillon
