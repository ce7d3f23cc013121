#include "platform/cloud/GraphContactsClient.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QTimeZone>

namespace quillon {

GraphContactsClient::GraphContactsClient(QObject* parent) : MicrosoftService(parent) {
    setScopes({QStringLiteral("User.Read"), QStringLiteral("Contacts.ReadWrite")});
}

QString GraphContactsClient::birthdayText(int day, int month) {
    if (!QDate(2000, month, day).isValid()) return {};
    return QStringLiteral("2000-%1-%2T00:00:00Z").arg(month, 2, 10, QChar('0')).arg(day, 2, 10, QChar('0'));
}

bool GraphContactsClient::readBirthday(const QString& text, int* day, int* month) {
    if (text.isEmpty()) return false;
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(text.left(19), "yyyy-MM-dd'T'HH:mm:ss");
    // A text without a zone is UTC, as the service writes it.
    if (t.isValid() && t.timeSpec() == Qt::LocalTime) t.setTimeZone(QTimeZone::utc());
    const QDate d = t.isValid() ? t.toUTC().date() : QDate::fromString(text.left(10), Qt::ISODate);
    if (!d.isValid()) return false;
    *day = d.day();
    *month = d.month();
    return true;
}

GraphContact GraphContactsClient::fromJson(const QJsonObject& j) {
    GraphContact c;
    c.id = j.value("id").toString();
    c.etag = j.value("@odata.etag").toString();
    c.firstName = j.value("givenName").toString();
    c.lastName = j.value("surname").toString();
    readBirthday(j.value("birthday").toString(), &c.birthDay, &c.birthMonth);
    return c;
}

QJsonObject GraphContactsClient::modelledFields(const GraphContact& c) {
    QJsonObject o{{"givenName", c.firstName}, {"surname", c.lastName}};
    const QString birthday = birthdayText(c.birthDay, c.birthMonth);
    if (!birthday.isEmpty()) o["birthday"] = birthday;
    return o;
}

void GraphContactsClient::fetchContacts() {
    QList<GraphContactPtr> fetched;
    readAllPages(graphUrl("/me/contacts", {{"$top", "100"}, {"$select", "id,givenName,surname,birthday"}}),
                 [&fetched](const QJsonObject& c) { fetched.append(std::make_shared<GraphContact>(fromJson(c))); });
    items_ = fetched;
}

void GraphContactsClient::createContact(GraphContact& contact) {
    const QJsonObject answer =
        http().postJson(graphUrl("/me/contacts"), QJsonDocument(modelledFields(contact)), graphHeaders()).json();
    contact.id = answer.value("id").toString();
    contact.etag = answer.value("@odata.etag").toString();
}

}  // namespace quillon
