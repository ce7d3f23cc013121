#pragma once
// The current mail account: what receiving and sending use.
#include "platform/data/ClientDataSet.h"

#include <QList>
#include <QString>

extern QString POP_HOST;
extern int POP_PORT;
extern QString POP_USER;
extern QString POP_PASSWORD;
extern QString SMTP_HOST;
extern int SMTP_PORT;
extern QString SMTP_USER;
extern QString SMTP_PASSWORD;
extern int SMTP_AUTHINDEX;  // 0 none, 1 simple login

// The fields of EMailCfg.cds, one record per account. The two password fields hold references
// into the secret store, never a password.
QList<quillon::FieldDef> mailAccountFields();

// Passwords handed to the next post of the accounts by the setup window's Save. Only that post
// stores passwords; every other post (cursor moves, the account combo) leaves them. A blank
// value keeps the stored password. The values are used once and dropped when the object goes.
class PendingMailPasswords {
public:
    PendingMailPasswords(const QString& pop, const QString& smtp);
    ~PendingMailPasswords();
    PendingMailPasswords(const PendingMailPasswords&) = delete;
    PendingMailPasswords& operator=(const PendingMailPasswords&) = delete;
};

// Removes the current account record, writes the accounts file, then removes the passwords the
// record referred to (a new record that was never posted is only cancelled).
void deleteMailAccount(quillon::ClientDataSet& accounts);

// Removes the stored passwords the program made that no account of `accounts` refers to (left by
// a run killed between storing a password and writing the accounts). Moves the cursor.
void removeStaleMailPasswords(quillon::ClientDataSet& accounts);

// True when `text` has the form of a stored-password reference.
bool isMailPasswordRef(const QString& text);
