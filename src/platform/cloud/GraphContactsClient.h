#pragma once
// The user's Outlook contacts through Microsoft Graph (/me/contacts): the whole list, every page,
// and creating a contact. A contact keeps its first and last name and its birthday as day and
// month; the birthday goes to the service as 2000-MM-DDT00:00:00Z and only its day and month (in
// UTC) are read back, so no time zone ever moves it by a day. Graph keeps no gender and no
// favourite flag for a contact: fetched contacts have neither. Calls block in the shared wait and
// throw on failure.
#include "platform/cloud/MicrosoftService.h"

#include <QList>
#include <QString>

#include <memory>

namespace quillon {

struct GraphContact {
    QString id;
    QString etag;
    QString firstName;  // givenName
    QString lastName;   // surname
    int birthDay = 0;   // 0: no birthday
    int birthMonth = 0;
    // Not kept by the service: 0 not specified, 1 female, 2 male; and the favourite flag.
    int gender = 0;
    bool favorite = false;
};

using GraphContactPtr = std::shared_ptr<GraphContact>;

class GraphContactsClient : public MicrosoftService {
    Q_OBJECT
public:
    explicit GraphContactsClient(QObject* parent = nullptr);

    // Replaces items() by every contact of the account, in the order the service lists them.
    void fetchContacts();
    QList<GraphContactPtr>& items() { return items_; }

    // Creates the contact at the service; it takes the service's id and etag.
    void createContact(GraphContact& contact);

    // "2000-MM-DDT00:00:00Z" for a day and month (empty when either is 0 or they make no date).
    static QString birthdayText(int day, int month);
    // The day and month of a service birthday, taken in UTC; false when there is none.
    static bool readBirthday(const QString& text, int* day, int* month);
    static GraphContact fromJson(const QJsonObject& json);
    static QJsonObject modelledFields(const GraphContact& contact);

private:
    QList<GraphContactPtr> items_;
};

}  // namespace quillon
