#pragma once
// Google Photos (Photos Library API v1) on a signed-in GoogleService: the albums this application
// created and their photos (every page), new albums, uploads (raw upload streamed from the file,
// then mediaItems:batchCreate), downloads from an item's baseUrl, a whole folder into an album, and
// the signed-in user's profile. Every call throws on failure (HttpError, CancelledError, ...).
//
// The service lists only what this application created, and it offers no deletion of albums or
// photos.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace quillon {

class GoogleService;

struct GooglePhoto {
    QString id;
    QString fileName;
    QString description;  // the item's description (the window's "Summary")
    QString baseUrl;      // the picture's address; valid for about an hour after it was read
    QString mimeType;
    QDateTime readAt;     // when baseUrl was read
    int index = 0;        // position in its album's photo list
    bool isVideo() const { return mimeType.startsWith("video/"); }
    // The description, or "Item <index>" when it is empty.
    QString displayName() const;
};
using GooglePhotoPtr = std::shared_ptr<GooglePhoto>;

struct GoogleAlbum {
    QString id;
    QString title;
    QString coverPhotoBaseUrl;
    int index = 0;
    bool photosLoaded = false;
    QList<GooglePhotoPtr> photos;
    QString displayName() const { return QStringLiteral("Item %1").arg(index); }
};
using GoogleAlbumPtr = std::shared_ptr<GoogleAlbum>;

struct GoogleProfile {
    QString id;
    QString name;
};

class GooglePhotosClient {
public:
    explicit GooglePhotosClient(GoogleService& service) : service_(service) {}

    // The albums of the last getAlbums(), in the service's order.
    const QList<GoogleAlbumPtr>& albums() const { return albums_; }
    void clearAlbums() { albums_.clear(); }
    void getAlbums();
    // Creates an album at the service and appends it to albums(); returns it.
    GoogleAlbumPtr createAlbum(const QString& title);
    // The album's photos refilled from the service.
    void getPhotos(GoogleAlbum& album);
    // Uploads the file into the album with the description; returns the new item.
    GooglePhotoPtr uploadPhoto(const GoogleAlbum& album, const QString& path, const QString& description);
    // Writes the photo (the video, for a video item) to `target`: into a temporary file beside it,
    // renamed when complete, so a failed or cancelled download leaves no file.
    void downloadPhoto(const QString& target, GooglePhoto& photo);
    // Uploads every picture of `folder` (the extensions of the picture filter) into the first album
    // called `title`, created when there is none. Files that fail are passed over. Returns the count
    // of photos added.
    int addFolderToAlbum(const QString& folder, const QString& title);
    // The signed-in user (the profile's id and name); read once and kept until clearProfile().
    GoogleProfile profile();
    void clearProfile() {
        profile_ = {};
        profileRead_ = false;
    }
    // The address of a picture of at most w x h pixels.
    static QString sizedUrl(const QString& baseUrl, int w, int h);

    // Extensions of the picture filter (lower case, no dot).
    static const QStringList kPictureExtensions;
    static constexpr int kBatchSize = 50;
    static constexpr int kBaseUrlLifetimeSeconds = 55 * 60;

private:
    QString uploadBytes(const QString& path, const QString& text);
    QList<GooglePhotoPtr> batchCreate(const QString& albumId, const QList<QPair<QString, QString>>& tokens,
                                      const QStringList& descriptions, bool throwOnItemError);

    GoogleService& service_;
    QList<GoogleAlbumPtr> albums_;
    GoogleProfile profile_;
    bool profileRead_ = false;
};

}  // namespace quillon
