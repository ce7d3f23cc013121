#pragma once
// Flickr sign-in (OAuth 1.0a, HMAC-SHA1) and signed calls. The request token's oauth_token is the
// state of the sign-in: a redirect carrying another one is refused. Flickr tokens neither expire
// nor can be revoked through the API: refreshAccess does nothing and logout is local.
// Tokens: ACCESS_TOKEN/ACCESS_TOKEN_SECRET hold the OAuth token pair; EXTRA_DATA the account
// ("user_nsid=...&username=...&fullname=...").
#include "platform/cloud/CloudService.h"

#include <functional>
#include <memory>
#include <optional>

namespace quillon {

struct FlickrSize {
    QString label;
    int width = 0;
    int height = 0;
    QUrl source;  // the picture's address
};

struct FlickrComment {
    QString author;
    QString text;
};

struct FlickrPhoto {
    QString id;
    QString title;
    QString description;
    double latitude = 0;
    double longitude = 0;
    QStringList tags;
    QList<FlickrSize> sizes;  // smallest first, as Flickr lists them
    QList<FlickrComment> comments;
};
using FlickrPhotoPtr = std::shared_ptr<FlickrPhoto>;

struct FlickrSet {
    QString id;
    QString title;
    QString description;
    QString primaryPhotoId;
    QList<FlickrPhotoPtr> photos;
};
using FlickrSetPtr = std::shared_ptr<FlickrSet>;

// The extensions of the picture files a folder upload sends.
QStringList flickrPictureExtensions();
// "<what>: <Flickr's message>", or "<what> (no reason given)" for a refusal that gave none.
QString flickrRefusal(const QString& what, const QString& message);
// Tags as Flickr's "tags" parameter takes them: blank-separated, a tag with a blank in quotes.
QString flickrTagList(const QStringList& tags);

class FlickrService : public CloudService {
    Q_OBJECT
public:
    explicit FlickrService(QObject* parent = nullptr);
    bool testTokens() override;

    // The permission asked for at sign-in: read, write or delete (the default).
    void setPermission(const QString& perms) { perms_ = perms; }

    // A signed REST call ("flickr.photosets.getList", ...) with format=json; returns the answer.
    // A stat=fail answer throws FlickrFailure.
    QJsonObject call(const QString& method, const FormFields& params = {}, bool post = false);

    // The signed "Authorization" header for a request with these form fields (uploads).
    HttpHeaders signedHeaders(const QByteArray& verb, const QUrl& url, const FormFields& form = {}) const;
    QUrl restUrl() const;

    QString userId() const;
    QString userName() const;

    // --- The account's sets, photostream and photos. Lists are replaced by each fetch; items are
    // shared, so a list row keeps its item alive. A fetch the service refuses (stat=fail) returns
    // false; a transport failure throws.
    // Takes the account's ID and name from the sign-in's answer.
    void getAccountInfo();
    QString accountId() const { return accountId_; }
    QString accountName() const { return accountName_; }

    bool getSets();
    const QList<FlickrSetPtr>& sets() const { return sets_; }
    bool getPhotoStream();
    const QList<FlickrPhotoPtr>& photoStream() const { return stream_; }
    bool getPhotos(FlickrSet& set);

    bool getGeoLocation(FlickrPhoto& photo);  // no location: 0 0 and true
    bool getInfo(FlickrPhoto& photo);
    bool getTags(FlickrPhoto& photo);
    bool getSizes(FlickrPhoto& photo);
    bool getComments(FlickrPhoto& photo);
    bool setMeta(const FlickrPhoto& photo);
    bool setTags(const FlickrPhoto& photo);
    bool setGeoLocation(const FlickrPhoto& photo);

    // The new set (also appended to sets()), or none when Flickr refuses.
    FlickrSetPtr createSet(const QString& title, const QString& description, const QString& primaryPhotoId);
    bool removeSet(const QString& setId);
    // Drops a set from sets() without a request (Flickr removed it with its last photo).
    void forgetSet(const QString& setId);
    // Deletes the photo from the account and drops it from the stream and every set.
    bool removePhoto(const QString& photoId);
    bool addPhoto(FlickrSet& set, const FlickrPhotoPtr& photo);

    // Uploads a picture; the new photo is appended to the photostream. None when Flickr refuses it.
    FlickrPhotoPtr uploadPhotoToStream(const QString& path, const QString& title, const QString& description,
                                       const ProgressFn& progress = {});
    // Uploads a picture and adds it to the set; none when either step fails.
    FlickrPhotoPtr addAndUploadPhoto(FlickrSet& set, const QString& path, const QString& title,
                                     const QString& description, const ProgressFn& progress = {});
    // Writes the photo's largest size to `path`.
    void downloadLargest(FlickrPhoto& photo, const QString& path, const ProgressFn& progress = {});
    // Uploads the folder's picture files (sorted by name) into the set of that exact title (the
    // first one), else into a new set whose primary photo is the first uploaded one. Returns the
    // number of photos uploaded. A cancel stops after the picture being sent (CancelledError).
    int addFolderToSet(const QString& folder, const QString& title, const QString& description);

    QUrl uploadUrl() const;

    // Flickr's own message for the last call it refused (its stat=fail message, cut to
    // kServiceTextChars, or that an upload's answer could not be read; empty when Flickr gave
    // none); after addFolderToSet, every refusal of the folder, else empty.
    QString lastError() const { return lastError_; }
    // Set by the last list fetch that stopped early because Flickr's pages never ended; else empty.
    QString notice() const { return notice_; }

protected:
    AuthStart beginAuth(const QUrl& callback) override;
    Tokens finishAuth(const QUrlQuery& redirect, const QUrl& callback) override;

private:
    // A call whose stat=fail answer is a false result (lastError() keeps Flickr's message).
    std::optional<QJsonObject> tryCall(const QString& method, const FormFields& params, bool post = false);
    // Every page of a list (`listKey`.`itemKey` of the answer) handed to `add` item by item.
    bool readPages(const QString& method, const FormFields& params, const QString& listKey, const QString& itemKey,
                   const std::function<void(const QJsonObject&)>& add);

    QString perms_ = QStringLiteral("delete");
    QString lastError_;
    QString notice_;
    QString requestToken_;
    QString requestSecret_;
    QString accountId_;
    QString accountName_;
    QList<FlickrSetPtr> sets_;
    QList<FlickrPhotoPtr> stream_;
};

// Flickr answered stat=fail.
class FlickrFailure : public std::runtime_error {
public:
    FlickrFailure(const QString& text, int code, QString message = {})
        : std::runtime_error(text.toStdString()), code_(code), message_(std::move(message)) {}
    int code() const { return code_; }
    // Flickr's own words.
    QString message() const { return message_; }

private:
    int code_;
    QString message_;
};

}  // namespace quillon
