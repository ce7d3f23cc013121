// The mail accounts and the address book of the mail panel.
#include "mail/MailAccounts.h"

#include "shell/QuillonM.h"

QString POP_HOST;
int POP_PORT = 0;
QString POP_USER;
QString POP_PASSWORD;
QString SMTP_HOST;
int SMTP_PORT = 0;
QString SMTP_USER;
QString SMTP_PASSWORD;
int SMTP_AUTHINDEX = 0;

void TQuillon1::InitPasswordTables() {}
void TQuillon1::OpenMailAccounts() {}
void TQuillon1::OpenAddressBook() {}
QString TQuillon1::ConvertPassword(const QString&) { return {}; }
QString TQuillon1::UnConvertPassword(const QString&) { return {}; }
void TQuillon1::FillAccountCombo() {}
void TQuillon1::ApplyMailAccount() {}
void TQuillon1::ClientDataSet6NewRecord() {}
void TQuillon1::ClientDataSet6BeforePost() {}
void TQuillon1::CMBEMADDRChange() {}
void TQuillon1::EMSetupBtnClick() {}
