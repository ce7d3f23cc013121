#include "shell/HistoryAdders.h"

#include "platform/data/ClientDataSet.h"
#include "shell/QuillonM.h"

#include <QTimeZone>

#include <functional>

namespace quillon {

namespace {

// Append, fill, post and save as one step: a failure anywhere leaves neither a pending record nor
// a posted one that the file does not hold.
void recordOne(ClientDataSet& ds, const std::function<void(ClientDataSet&)>& fill) {
    ds.append();
    try {
        fill(ds);
        ds.post();
    } catch (...) {
        ds.cancel();
        throw;
    }
    try {
        ds.saveToFile();
    } catch (...) {
        ds.deleteRecord();  // the record just posted, still current
        throw;
    }
}

}  // namespace

void addToPhotoHistory(const PhotoHistorySource& from, const PhotoTransfer& photo, const QDateTime& now) {
    TQuillon1& main = *Quillon1;
    const bool up = photo.dir == "U";
    const bool down = photo.dir == "D";
    recordOne(*main.ClientDataSet1, [&](ClientDataSet& ds) {
        ds.fields(1).setAsString(photo.photoName);
        ds.fields(2).setAsString(photo.photoDesc);
        if (up) ds.fields(3).setAsString(photo.openPath);
        if (down) ds.fields(3).setAsString(photo.savePath);
        if (up) ds.fields(4).setAsString("S");
        if (down) ds.fields(4).setAsString("R");
        ds.fields(5).setAsString(from.source);
        ds.fields(6).setAsString(main.FlopDate(now));
        ds.fields(8).setAsString(photo.tags);
        ds.fields(9).setAsString(photo.album);
        ds.fields(10).setAsString(from.userId);
        ds.fields(11).setAsString(from.userName);
        ds.fields(12).setAsString(photo.albFrApp);
        ds.fields(13).setAsDateTime(now);
    });
    if (up) main.AddtoListBox1(photo.openPath, photo.photoName, from.source);
    if (down) main.AddtoListBox2(photo.savePath, photo.photoName, from.source);
}

void addToMediaHistory(const MediaTransfer& media, const QDateTime& now) {
    TQuillon1& main = *Quillon1;
    recordOne(*main.ClientDataSet2, [&](ClientDataSet& ds) {
        ds.fields(1).setAsString(media.name);
        ds.fields(2).setAsString(media.desc);
        ds.fields(3).setAsString(media.path);
        ds.fields(4).setAsString(media.sentRecv);
        ds.fields(5).setAsString(main.FlopDate(now));
        ds.fields(6).setAsString(media.rating);
        ds.fields(7).setAsString(QString());
        ds.fields(8).setAsDateTime(now);
    });
}

void addToCalendarHistory(const CalendarHistoryEvent& event, const QString& sentRecv, const QDateTime& now) {
    TQuillon1& main = *Quillon1;
    recordOne(*main.ClientDataSet3, [&](ClientDataSet& ds) {
        ds.fields(1).setAsString(event.name);
        // An event without readable times has no days: its date keys stay empty.
        auto dateKey = [&](const QDate& day) {
            return day.isValid() ? main.FlopDate(QDateTime(day, QTime(0, 0), QTimeZone::utc())).left(10) : QString();
        };
        ds.fields(2).setAsString(dateKey(event.begDate));
        ds.fields(3).setAsString(dateKey(event.endDate));
        ds.fields(4).setAsString(event.begTime);
        ds.fields(5).setAsString(event.endTime);
        ds.fields(6).setAsBoolean(event.allDay);
        ds.fields(7).setAsString(event.visibility);
        ds.fields(8).setAsString(event.description);
        ds.fields(9).setAsString(event.attendeeLines.join("\n"));
        ds.fields(10).setAsString(sentRecv);
        ds.fields(11).setAsString(main.FlopDate(now));
        ds.fields(12).setAsDateTime(now);
    });
}

void addToContactHistory(const ContactHistoryEntry& c, const QString& source, const QString& sentRecv,
                         const QDateTime& now) {
    TQuillon1& main = *Quillon1;
    recordOne(*main.ClientDataSet5, [&](ClientDataSet& ds) {
        const QString texts[] = {c.lastName + " - " + c.firstName,
                                 c.lastName, c.firstName, c.nickName, c.city, c.zipCode, c.phone1, c.phone2,
                                 c.email1,   c.email2,    c.group,    c.webSite};
        for (int pos = 1; pos <= 12; ++pos) ds.fields(pos).setAsString(texts[pos - 1]);
        if (!c.photoPng.isEmpty()) ds.fields(13).setAsBytes(c.photoPng);
        ds.fields(14).setAsString(c.company);
        ds.fields(15).setAsString(c.jobTitle);
        ds.fields(16).setAsString(sentRecv);
        ds.fields(17).setAsString(source);
        if (c.comments) ds.fields(18).setAsString(*c.comments);
        ds.fields(19).setAsString(main.FlopDate(now));
    });
}

}  // namespace quillon
