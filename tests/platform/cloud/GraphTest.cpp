// The Microsoft Graph contacts and calendar clients against a fake of Graph v1.0.
#include "platform/cloud/CalendarDays.h"
#include "platform/cloud/GraphCalendarClient.h"
#include "platform/cloud/GraphContactsClient.h"
#include "support/FakeMicrosoftGraph.h"
#include "support/ScopedTimeZone.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTimeZone>

using namespace quillon;

namespace {

class Graph : public ::testing::Test {
protected:
    void SetUp() override {
        test::writeTestConfig("[microsoft]\nkey=client-123\nbase_url=" + server.baseUrl().toString() + "\n");
        Tokens t;
        t.accessToken = "graph-token";
        contacts.setTokens(t);
        calendar.setTokens(t);
    }
    void expectTokenOnlyInHeaders() {
        for (const FakeRequest& r : server.requests()) {
            EXPECT_FALSE(r.query.toString().contains("graph-token"));
            EXPECT_FALSE(r.body.contains("graph-token"));
        }
    }
    FakeHttpServer server;
    FakeMicrosoftGraph fake{server};
    GraphContactsClient contacts;
    GraphCalendarClient calendar;
};

QJsonObject timed(const QString& subject, const QString& start, const QString& end, const QString& zone = "UTC") {
    return {{"subject", subject},
            {"start", QJsonObject{{"dateTime", start}, {"timeZone", zone}}},
            {"end", QJsonObject{{"dateTime", end}, {"timeZone", zone}}}};
}

}  // namespace

TEST_F(Graph, ContactsAreReadPageByPageWithBirthdaysAsDayAndMonth) {
    fake.addContact({{"givenName", "Ann"}, {"surname", "Smith"}, {"birthday", "1974-07-22T11:59:00Z"}});
    fake.addContact({{"givenName", "Bo"}, {"surname", "Lee"}});
    fake.addContact({{"givenName", "Cy"}, {"surname", "Ng"}, {"birthday", "2000-07-22T00:00:00Z"}});
    contacts.fetchContacts();
    EXPECT_EQ(server.count("GET", "/v1.0/me/contacts"), 2);  // the second page through @odata.nextLink
    ASSERT_EQ(contacts.items().size(), 3);
    const GraphContact& ann = *contacts.items()[0];
    EXPECT_EQ(ann.firstName, "Ann");
    EXPECT_EQ(ann.lastName, "Smith");
    EXPECT_EQ(ann.birthDay, 22);
    EXPECT_EQ(ann.birthMonth, 7);
    EXPECT_FALSE(ann.id.isEmpty());
    EXPECT_FALSE(ann.etag.isEmpty());
    EXPECT_EQ(contacts.items()[1]->birthDay, 0);
    EXPECT_EQ(contacts.items()[1]->birthMonth, 0);
    EXPECT_EQ(contacts.items()[2]->lastName, "Ng");
    // Neither kept by the service.
    EXPECT_EQ(ann.gender, 0);
    EXPECT_FALSE(ann.favorite);
    expectTokenOnlyInHeaders();

    contacts.setTokens({});
    EXPECT_THROW(contacts.fetchContacts(), HttpError);
    EXPECT_EQ(contacts.items().size(), 3);  // a failed fetch leaves the last list
}

TEST_F(Graph, ABirthdayKeepsItsDayAndMonthInEveryZone) {
    for (const char* zone : {"<+10>-10", "<-08>8"}) {
        SCOPED_TRACE(zone);
        test::ScopedTimeZone tz(zone);
        fake.addContact({{"givenName", "Midnight"}, {"birthday", "2000-07-22T00:00:00Z"}});
        GraphContact born;
        born.firstName = "Eve";
        born.lastName = QString::fromUtf8("Ô");
        born.birthDay = 1;
        born.birthMonth = 3;
        contacts.createContact(born);
        EXPECT_FALSE(born.id.isEmpty());
        const QJsonObject sent = server.requests().last().json();
        EXPECT_EQ(sent.value("birthday").toString(), "2000-03-01T00:00:00Z");
        EXPECT_EQ(sent.value("givenName").toString(), "Eve");
        EXPECT_EQ(sent.value("surname").toString(), QString::fromUtf8("Ô"));

        contacts.fetchContacts();
        bool sawEve = false, sawMidnight = false;
        for (const GraphContactPtr& c : contacts.items()) {
            if (c->id == born.id) {
                sawEve = true;
                EXPECT_EQ(c->birthDay, 1);
                EXPECT_EQ(c->birthMonth, 3);
            }
            if (c->firstName == "Midnight") {
                sawMidnight = true;
                EXPECT_EQ(c->birthDay, 22);
                EXPECT_EQ(c->birthMonth, 7);
            }
        }
        EXPECT_TRUE(sawEve);
        EXPECT_TRUE(sawMidnight);
    }
    // 29 February exists in the year the birthday is sent with; no day or month sends none.
    EXPECT_EQ(GraphContactsClient::birthdayText(29, 2), "2000-02-29T00:00:00Z");
    EXPECT_EQ(GraphContactsClient::birthdayText(0, 5), "");
    GraphContact none;
    none.firstName = "NoDay";
    contacts.createContact(none);
    EXPECT_FALSE(server.requests().last().json().contains("birthday"));
}

TEST_F(Graph, ANextLinkOutsideGraphIsNeverFollowed) {
    server.route("GET", "/v1.0/me/contacts", [](const FakeRequest&) {
        return FakeResponse::json({{"value", QJsonArray{QJsonObject{{"id", "1"}, {"givenName", "A"}}}},
                                   {"@odata.nextLink", "https://elsewhere.invalid/v1.0/me/contacts?%24skip=1"}});
    });
    EXPECT_EQ(test::messageOf([&] { contacts.fetchContacts(); }),
              "Microsoft Graph sent a next page outside its own address");
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(Graph, CalendarsAndTheirEventsInARangeEveryPageInUtc) {
    test::ScopedTimeZone tz("<+10>-10");
    fake.addCalendar("cal-1", "Calendar");
    fake.addCalendar("cal-2", "Birthdays", false);
    fake.addCalendar("cal/3=", "Work");
    const QList<GraphCalendar> cals = calendar.listCalendars();

    ASSERT_EQ(cals.size(), 3);
    EXPECT_EQ(server.count("GET", "/v1.0/me/calendars"), 2);
    EXPECT_FALSE(cals[0].readOnly);
    EXPECT_TRUE(cals[1].readOnly);
    EXPECT_EQ(cals[2].name, "Work");

    const QString work = "cal/3=";
    // 23:00 UTC on 4 May is 09:00 on 5 May at UTC+10.
    fake.addEvent(work, timed("late", "2024-05-05T05:00:00", "2024-05-05T06:00:00"));
    QJsonObject early = timed("early", "2024-05-04T23:00:00.0000000", "2024-05-05T00:30:00.0000000");
    early["sensitivity"] = "confidential";
    early["location"] = QJsonObject{{"displayName", "Room 1"}};
    early["body"] = QJsonObject{{"contentType", "text"}, {"content", "Bring notes"}};
    fake.addEvent(work, early);
    QJsonObject day = timed("holiday", "2024-05-06T00:00:00", "2024-05-07T00:00:00");
    day["isAllDay"] = true;
    day["sensitivity"] = "personal";
    fake.addEvent(work, day);
    fake.addEvent(work, timed("outside", "2024-07-01T10:00:00", "2024-07-01T11:00:00"));
    // Written in a Windows zone: read to the same instant.
    fake.addEvent(work, timed("pacific", "2024-05-20T08:00:00", "2024-05-20T09:00:00", "Pacific Standard Time"));

    calendar.fetchEvents(work, QDate(2024, 5, 1), QDate(2024, 5, 31));
    EXPECT_EQ(server.count("GET", "/v1.0/me/calendars/cal/3=/calendarView"), 2);
    const FakeRequest& first = server.requests()[server.requests().size() - 2];
    EXPECT_EQ(QDateTime::fromString(first.param("startDateTime"), Qt::ISODate), QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    EXPECT_TRUE(first.param("startDateTime").endsWith("Z"));
    EXPECT_EQ(QDateTime::fromString(first.param("endDateTime"), Qt::ISODate), QDateTime(QDate(2024, 6, 1), QTime(0, 0)));
    EXPECT_TRUE(first.header("Prefer").contains("outlook.timezone=\"UTC\""));

    ASSERT_EQ(calendar.items().size(), 4);
    const GraphEvent& e = *calendar.items()[0];
    EXPECT_EQ(e.subject, "early");
    EXPECT_EQ(e.start, QDateTime(QDate(2024, 5, 5), QTime(9, 0)));
    EXPECT_EQ(e.end, QDateTime(QDate(2024, 5, 5), QTime(10, 30)));
    EXPECT_EQ(e.description, "Bring notes");
    EXPECT_EQ(e.location, "Room 1");
    EXPECT_EQ(e.visibility(), 1);
    EXPECT_EQ(e.calendarId, work);
    EXPECT_FALSE(e.allDay);
    EXPECT_EQ(calendar.items()[1]->subject, "late");
    const GraphEvent& holiday = *calendar.items()[2];
    EXPECT_TRUE(holiday.allDay);
    // All-day events are days, whatever the local zone.
    EXPECT_EQ(holiday.start, eventDay(QDate(2024, 5, 6)));
    EXPECT_EQ(holiday.end, eventDay(QDate(2024, 5, 7)));
    EXPECT_EQ(holiday.visibility(), 1);
    EXPECT_EQ(calendar.items()[3]->start.toUTC(), QDateTime(QDate(2024, 5, 20), QTime(15, 0), QTimeZone::utc()));
    EXPECT_EQ(calendar.find(e.id).get(), &e);
    EXPECT_EQ(calendar.find("nope"), nullptr);
    expectTokenOnlyInHeaders();
}

TEST_F(Graph, CreateChangeAndDeleteSendTheModelledFieldsInUtc) {
    test::ScopedTimeZone tz("<-08>8");
    fake.addCalendar("cal-1", "Calendar");
    fake.addCalendar("ro", "Holidays", false);

    GraphEvent fresh;
    fresh.calendarId = "cal-1";
    fresh.subject = "Dentist";
    fresh.description = "Bring the card";
    fresh.location = "Main St";
    fresh.start = QDateTime(QDate(2024, 5, 5), QTime(17, 0));  // 01:00 UTC the next day
    fresh.end = QDateTime(QDate(2024, 5, 5), QTime(17, 30));
    fresh.setVisibility(1);
    calendar.insertEvent(fresh);
    EXPECT_FALSE(fresh.id.isEmpty());
    const QJsonObject sent = server.requests().last().json();
    EXPECT_EQ(sent["start"].toObject(), (QJsonObject{{"dateTime", "2024-05-06T01:00:00"}, {"timeZone", "UTC"}}));
    EXPECT_EQ(sent["end"].toObject(), (QJsonObject{{"dateTime", "2024-05-06T01:30:00"}, {"timeZone", "UTC"}}));
    EXPECT_EQ(sent["sensitivity"].toString(), "private");
    EXPECT_EQ(sent["body"].toObject()["content"].toString(), "Bring the card");
    EXPECT_EQ(sent["location"].toObject()["displayName"].toString(), "Main St");
    EXPECT_FALSE(sent["isAllDay"].toBool());
    EXPECT_EQ(fake.eventCount("cal-1"), 1);

    // Fields the program does not model survive a change; a sensitivity that already means
    // "private" is sent back as it was.
    QJsonObject stored = fake.event(fresh.id);
    stored["sensitivity"] = "confidential";
    stored["reminderMinutesBeforeStart"] = 15;
    stored["categories"] = QJsonArray{"Red category"};
    fake.addEvent("cal-1", stored);
    calendar.fetchEvents("cal-1", QDate(2024, 5, 1), QDate(2024, 5, 31));
    ASSERT_EQ(calendar.items().size(), 1);
    const GraphEventPtr held = calendar.items()[0];  // a new fetch replaces the items
    GraphEvent& e = *held;
    EXPECT_EQ(e.start, fresh.start);
    e.subject = "Dentist moved";
    e.setVisibility(1);
    // All day, the end not after the start: the next day, both at 00:00 UTC, never converted.
    e.allDay = true;
    e.start = QDateTime(QDate(2024, 5, 8), QTime(0, 0));
    e.end = e.start;
    const QString oldEtag = e.etag;
    calendar.updateEvent(e);
    const FakeRequest& patch = server.requests().last();
    EXPECT_EQ(patch.method, "PATCH");
    EXPECT_EQ(patch.path, "/v1.0/me/events/" + e.id);
    const QStringList modelled{"subject", "body", "location", "isAllDay", "start", "end", "sensitivity"};
    for (const QString& key : patch.json().keys()) EXPECT_TRUE(modelled.contains(key)) << key.toStdString();
    EXPECT_EQ(patch.json()["start"].toObject()["dateTime"].toString(), "2024-05-08T00:00:00");
    EXPECT_EQ(patch.json()["end"].toObject()["dateTime"].toString(), "2024-05-09T00:00:00");
    EXPECT_NE(e.etag, oldEtag);
    const QJsonObject after = fake.event(e.id);
    EXPECT_EQ(after["subject"].toString(), "Dentist moved");
    EXPECT_EQ(after["sensitivity"].toString(), "confidential");
    EXPECT_EQ(after["reminderMinutesBeforeStart"].toInt(), 15);
    EXPECT_EQ(after["categories"].toArray().size(), 1);
    e.setVisibility(0);
    calendar.updateEvent(e);
    EXPECT_EQ(fake.event(e.id)["sensitivity"].toString(), "normal");

    calendar.fetchEvents("cal-1", QDate(2024, 5, 1), QDate(2024, 5, 31));
    ASSERT_EQ(calendar.items().size(), 1);
    EXPECT_TRUE(calendar.items()[0]->allDay);
    EXPECT_EQ(calendar.items()[0]->start, eventDay(QDate(2024, 5, 8)));
    EXPECT_EQ(calendar.items()[0]->end, eventDay(QDate(2024, 5, 9)));

    calendar.deleteEvent(e);
    EXPECT_EQ(fake.eventCount("cal-1"), 0);
    try {
        calendar.deleteEvent(e);
        ADD_FAILURE() << "a second delete must fail";
    } catch (const HttpError& err) {
        EXPECT_EQ(err.status(), 404);
        EXPECT_EQ(err.serviceMessage(), "The specified object was not found in the store.");
    }

    GraphEvent refused = fresh;
    refused.calendarId = "ro";
    EXPECT_THROW(calendar.insertEvent(refused), HttpError);
    EXPECT_EQ(fake.eventCount("ro"), 0);
}
