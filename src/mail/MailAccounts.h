#pragma once
// The current mail account: what receiving and sending use.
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
