#pragma once
// The writers of the photo and media history: every single upload or download of a service window
// becomes one record of Photos.cds, every video upload one of MMedia.cds. A writer appends, posts
// and saves the record at once; a photo record is then listed in "Photos Sent" or "Photos
// Received". On any failure nothing is recorded: the pending record is cancelled (a record posted
// but not saved is taken back) and the error goes on to the caller.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace quillon {

// The window that records a photo: its source text ("Google", "flickr", "Facebook") and the user
// signed in there (empty while unknown).
struct PhotoHistorySource {
    QString source;
    QString userId;
    QString userName;
};

// One photo transfer. `dir` "U" (uploaded: a sent photo, PhotoPath = openPath) or "D" (downloaded:
// a received photo, PhotoPath = savePath); any other value writes neither the path nor the
// direction and lists nothing. `albFrApp`: "N" the window's own transfer, "P" or "F" from the
// photo-album or file-organiser picker.
struct PhotoTransfer {
    QString dir;
    QString photoName;
    QString photoDesc;
    QString openPath;
    QString savePath;
    QString tags;
    QString album;
    QString albFrApp;
};

// Writes the record into the main window's photo history (Photos.cds), saves the file and adds the
// list row, which takes its record ID from the record just written.
void addToPhotoHistory(const PhotoHistorySource& from, const PhotoTransfer& photo,
                       const QDateTime& now = QDateTime::currentDateTime());

// One video transfer: the title, description and file of the upload, "S" for sent, and the
// rating's text.
struct MediaTransfer {
    QString name;
    QString desc;
    QString path;
    QString sentRecv;
    QString rating;
};

// Writes the record into the main window's media history (MMedia.cds) and saves the file. No list
// changes: the video is listed from the next start on.
void addToMediaHistory(const MediaTransfer& media, const QDateTime& now = QDateTime::currentDateTime());

// One calendar event as the calendar windows record it: the name, the first and last day (date
// keys of those days at 0:00, of which the file keeps ten characters; empty for an invalid day, as
// for an event whose times cannot be read), the begin and end texts of the time lists, the
// visibility's text, the description and the attendees (name and e-mail per attendee, each on a
// line of its own).
struct CalendarHistoryEvent {
    QString name;
    QDate begDate;
    QDate endDate;
    QString begTime;
    QString endTime;
    bool allDay = false;
    QString visibility;
    QString description;
    QStringList attendeeLines;
};

// Writes the record into the main window's calendar history (Calndr.cds) with `sentRecv` ("S" an
// event created, "R" one deleted or handed over) and saves the file. The caller refreshes the
// main window's calendar lists.
void addToCalendarHistory(const CalendarHistoryEvent& event, const QString& sentRecv,
                          const QDateTime& now = QDateTime::currentDateTime());

// One contact as the contacts windows record it (a created contact or one handed over). Texts a
// window does not have stay empty; `comments` nullopt and an empty `photoPng` leave those fields
// null.
struct ContactHistoryEntry {
    QString lastName, firstName, nickName, city, zipCode, phone1, phone2, email1, email2, group, webSite,
        company, jobTitle;
    QByteArray photoPng;
    std::optional<QString> comments;
};

// Writes the record into the main window's contact history (Contacts.cds) with the title
// "last - first", `sentRecv` ("S" a contact created at the service, "R" one handed over) and
// `source` ("Google Contacts", "Live Contacts"), and saves the file. The caller refreshes the main
// window's contact lists where it should.
void addToContactHistory(const ContactHistoryEntry& contact, const QString& source, const QString& sentRecv,
                         const QDateTime& now = QDateTime::currentDateTime());

}  // namespace quillon
