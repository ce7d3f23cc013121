// The Google Calendar client against a fake of the Calendar API v3.
#include "platform/cloud/GoogleCalendarClient.h"
#include "support/FakeGoogleCalendar.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace quillon;

namespace {

class GoogleCalendar : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeTestConfig("[google]\nkey=client-123\nbase_url=" + server.baseUrl().toString() + "\n");
        Tokens t;
        t.accessToken = "cal-token";
        client.setTokens(t);
        fake.addCalendar("primary@example.com", "Main");
        fake.addCalendar("team#holiday@group.v.calendar.google.com", "Holidays");
        fake.addCalendar("c3", "Third");
    }
    const QString holidays = "team#holiday@group.v.calendar.google.com";
    FakeHttpServer server;
    FakeGoogleCalendar fake{server};
    GoogleCalendarClient client;
};

QJsonObject timed(const QString& summary, const QString& start, const QString& end) {
    return {{"summary", summary},
            {"start", QJsonObject{{"dateTime", start}}},
            {"end", QJsonObject{{"dateTime", end}}}};
}

}  // namespace

TEST_F(GoogleCalendar, ListsEveryPageOfCalendarsWithTheTokenInTheHeaderOnly) {
    const QList<CalendarInfo> cals = client.listCalendars();
    ASSERT_EQ(cals.size(), 3);
    EXPECT_EQ(cals[1].id, holidays);
    EXPECT_EQ(cals[2].summary, "Third");
    EXPECT_EQ(server.count("GET", "/calendar/v3/users/me/calendarList"), 2);
    for (const FakeRequest& r : server.requests()) EXPECT_FALSE(r.query.toString().contains("cal-token"));

    client.setTokens({});
    EXPECT_THROW(client.listCalendars(), std::runtime_error);
}

TEST_F(GoogleCalendar, FetchesTheRangeInStartOrderOnePageAndReadsTheFields) {
    fake.addEvent(holidays, timed("late", "2024-01-05T15:00:00Z", "2024-01-05T16:00:00Z"));
    QJsonObject early = timed("early", QDateTime(QDate(2024, 1, 5), QTime(14, 30)).toOffsetFromUtc(3600).toString(Qt::ISODate),
                              QDateTime(QDate(2024, 1, 5), QTime(15, 0)).toOffsetFromUtc(3600).toString(Qt::ISODate));
    early["visibility"] = "confidential";
    early["attendees"] = QJsonArray{QJsonObject{{"email", "ann@example.com"}, {"displayName", "Ann"}, {"responseStatus", "accepted"}},
                                    QJsonObject{{"email", "bo@example.com"}}};
    fake.addEvent(holidays, early);
    fake.addEvent(holidays, {{"summary", "day"}, {"start", QJsonObject{{"date", "2024-01-06"}}}, {"end", QJsonObject{{"date", "2024-01-07"}}}});
    fake.addEvent(holidays, timed("outside", "2024-03-01T10:00:00Z", "2024-03-01T11:00:00Z"));
    // The last day of the range counts up to its end: an event at 23:00 local on the end day is in.
    fake.addEvent(holidays, timed("endday", QDateTime(QDate(2024, 1, 31), QTime(23, 0)).toOffsetFromUtc(0).toString(Qt::ISODate),
                                  QDateTime(QDate(2024, 1, 31), QTime(23, 30)).toOffsetFromUtc(0).toString(Qt::ISODate)));

    client.fetchEvents(holidays, QDate(2024, 1, 1), QDate(2024, 1, 31));
    const FakeRequest& r = server.requests().last();
    EXPECT_EQ(r.param("singleEvents"), "true");
    EXPECT_EQ(r.param("orderBy"), "startTime");
    EXPECT_EQ(r.param("maxResults"), "250");
    EXPECT_EQ(QDateTime::fromString(r.param("timeMin"), Qt::ISODate), QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    EXPECT_EQ(QDateTime::fromString(r.param("timeMax"), Qt::ISODate), QDateTime(QDate(2024, 2, 1), QTime(0, 0)));

    ASSERT_EQ(client.items().size(), 4);
    const CalendarEvent& e = *client.items()[0];
    EXPECT_EQ(e.summary, "early");
    EXPECT_EQ(e.start, QDateTime(QDate(2024, 1, 5), QTime(14, 30)));
    EXPECT_EQ(e.visibility, 2);
    EXPECT_EQ(e.calendarId, holidays);
    ASSERT_EQ(e.attendees.size(), 2);
    EXPECT_EQ(attendeeStatusText(e.attendees[0].status()), "accepted");
    EXPECT_EQ(attendeeStatusText(e.attendees[1].status()), "needs action");
    EXPECT_EQ(client.items()[1]->summary, "late");
    EXPECT_TRUE(client.items()[2]->allDay);
    EXPECT_EQ(client.items()[2]->start, QDateTime(QDate(2024, 1, 6), QTime(0, 0)));
    EXPECT_EQ(client.items()[3]->summary, "endday");
    EXPECT_EQ(client.find(e.id).get(), &e);
    EXPECT_EQ(client.find("nope"), nullptr);

    // Only the first page: at most `max` events, the first by start.
    client.fetchEvents(holidays, QDate(2024, 1, 1), QDate(2024, 1, 31), 2);
    ASSERT_EQ(client.items().size(), 2);
    EXPECT_EQ(client.items()[1]->summary, "late");
}

TEST_F(GoogleCalendar, InsertPatchAndDeleteSendOnlyTheModelledFields) {
    QJsonObject kept = timed("old", "2024-01-05T09:00:00Z", "2024-01-05T10:00:00Z");
    kept["reminders"] = QJsonObject{{"useDefault", false},
                                    {"overrides", QJsonArray{QJsonObject{{"method", "popup"}, {"minutes", 15}}}}};
    kept["recurrence"] = QJsonArray{"RRULE:FREQ=WEEKLY;COUNT=3"};
    kept["attendees"] = QJsonArray{QJsonObject{{"email", "ann@example.com"}, {"responseStatus", "tentative"}}};
    const QString id = fake.addEvent(holidays, kept);
    client.fetchEvents(holidays, QDate(2024, 1, 1), QDate(2024, 1, 31));
    ASSERT_EQ(client.items().size(), 1);

    CalendarEvent& e = *client.items()[0];
    e.summary = "new";
    e.start = QDateTime(QDate(2024, 1, 5), QTime(14, 30));
    e.end = QDateTime(QDate(2024, 1, 5), QTime(15, 0));
    e.attendees.append({"Bo", "bo@example.com", "needsAction", {}});
    client.updateEvent(e);
    const FakeRequest& patch = server.requests().last();
    EXPECT_EQ(patch.method, "PATCH");
    EXPECT_FALSE(patch.json().contains("reminders"));
    EXPECT_FALSE(patch.json().contains("recurrence"));
    const QJsonObject stored = fake.event(holidays, id);
    EXPECT_EQ(stored.value("summary").toString(), "new");
    EXPECT_EQ(stored.value("reminders").toObject().value("overrides").toArray().size(), 1);
    EXPECT_EQ(stored.value("recurrence").toArray().size(), 1);
    EXPECT_EQ(QDateTime::fromString(stored["start"].toObject()["dateTime"].toString(), Qt::ISODate),
              QDateTime(QDate(2024, 1, 5), QTime(14, 30)));
    EXPECT_EQ(stored["attendees"].toArray()[0].toObject()["responseStatus"].toString(), "tentative");
    EXPECT_EQ(stored["attendees"].toArray()[1].toObject()["displayName"].toString(), "Bo");

    // All day: dates, the end exclusive (the next day when the end is not after the start).
    e.allDay = true;
    e.start = QDateTime(QDate(2024, 1, 8), QTime(0, 0));
    e.end = e.start;
    client.updateEvent(e);
    EXPECT_EQ(fake.event(holidays, id)["start"].toObject(), (QJsonObject{{"date", "2024-01-08"}}));
    EXPECT_EQ(fake.event(holidays, id)["end"].toObject(), (QJsonObject{{"date", "2024-01-09"}}));

    CalendarEvent fresh;
    fresh.calendarId = holidays;
    fresh.summary = "created";
    fresh.visibility = 1;
    fresh.start = QDateTime(QDate(2024, 1, 10), QTime(8, 0));
    fresh.end = QDateTime(QDate(2024, 1, 10), QTime(9, 0));
    client.insertEvent(fresh);
    EXPECT_FALSE(fresh.id.isEmpty());
    EXPECT_EQ(fake.event(holidays, fresh.id)["visibility"].toString(), "public");
    EXPECT_EQ(fake.eventCount(holidays), 2);

    client.deleteEvent(fresh);
    EXPECT_EQ(fake.eventCount(holidays), 1);
    EXPECT_THROW(client.deleteEvent(fresh), HttpError);  // already gone: the service's 404
}
