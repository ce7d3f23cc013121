// The mail accounts of the mail panel (EMailCfg.cds), the account combo and the current account.
#include "mail/MailAccounts.h"

#include "mail/EMailAddr.h"
#include "mail/EMailSetup.h"
#include "platform/secrets/SecretStore.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/WindowShow.h"
#include "shell/QuillonM.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

#include <optional>
#include <utility>

using namespace quillon;

QString POP_HOST;
int POP_PORT = 0;
QString POP_USER;
QString POP_PASSWORD;
QString SMTP_HOST;
int SMTP_PORT = 0;
QString SMTP_USER;
QString SMTP_PASSWORD;
int SMTP_AUTHINDEX = 0;

namespace {

// A reference is "pw:" and 16 hex digits: it fits the 20-character password fields.
const QString kRefPrefix = QStringLiteral("pw:");

QString secretKey(const QString& ref) { return QStringLiteral("mail/") + ref; }

// Every reference the program made, kept in the store itself, so that a secret whose account was
// never written (the program was killed between the two) can be found and removed later.
const QString kRefList = QStringLiteral("mail/refs");

QStringList madeRefs() { return SecretStore::instance().readOr(kRefList).split(' ', Qt::SkipEmptyParts); }

void setMadeRefs(const QStringList& refs) {
    if (refs.isEmpty())
        SecretStore::instance().remove(kRefList);
    else
        SecretStore::instance().write(kRefList, refs.join(' '));
}

QString newRef() {
    const quint64 n = QRandomGenerator::system()->generate64();
    return kRefPrefix + QString::number(n, 16).rightJustified(16, '0');
}

std::optional<QString> pendingPop;
std::optional<QString> pendingSmtp;

// Stores `password` for the account field `field`: the secret the field refers to is replaced,
// or a new one is made when the field holds no reference yet.
void storePassword(Field field, const QString& password) {
    const QString ref = field.asString();
    if (isMailPasswordRef(ref)) {
        SecretStore::instance().write(secretKey(ref), password);
        return;
    }
    field.setAsString(Quillon1 ? Quillon1->ConvertPassword(password) : QString());
}

// The date and time of a post as the system shows them: short date, long time (without the
// time zone, which would not fit the field).
QString stampText(const QDateTime& when) {
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QRegularExpression(QStringLiteral("\\s*t+")));
    return locale.toString(when.date(), QLocale::ShortFormat) + ' ' + locale.toString(when.time(), timeFormat.trimmed());
}

}  // namespace

QList<FieldDef> mailAccountFields() {
    return {
        {"ID", FieldType::AutoInc, 0},
        {"AccountName", FieldType::String, 20},
        {"POPServer", FieldType::String, 50},
        {"POPPort", FieldType::Integer, 0},
        {"POPAccount", FieldType::String, 50},
        {"POPPassword", FieldType::String, 20},
        {"EMailAddress", FieldType::String, 50},
        {"SMTPServer", FieldType::String, 50},
        {"SMTPPort", FieldType::Integer, 0},
        {"SMTPType", FieldType::String, 12},
        {"SMTPAccount", FieldType::String, 50},
        {"SMTPPassword", FieldType::String, 20},
        {"LastUpdated", FieldType::String, 24},
    };
}

PendingMailPasswords::PendingMailPasswords(const QString& pop, const QString& smtp) {
    pendingPop = pop;
    pendingSmtp = smtp;
}

PendingMailPasswords::~PendingMailPasswords() {
    pendingPop.reset();
    pendingSmtp.reset();
}

bool isMailPasswordRef(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^pw:[0-9a-f]{16}$"));
    return form.match(text).hasMatch();
}

void deleteMailAccount(ClientDataSet& accounts) {
    if (accounts.state() == DataSetState::Insert) {
        accounts.deleteRecord();
        return;
    }
    const QStringList refs = {accounts.fieldByName("POPPassword").asString(),
                              accounts.fieldByName("SMTPPassword").asString()};
    accounts.deleteRecord();
    // Written at once (one transaction), and only then are the passwords removed: a crash
    // between the two leaves stray secrets, which the next start removes, never an account
    // without its passwords.
    accounts.saveToFile();
    QStringList made = madeRefs();
    const qsizetype before = made.size();
    for (const QString& ref : refs) {
        if (!isMailPasswordRef(ref)) continue;
        SecretStore::instance().remove(secretKey(ref));
        made.removeAll(ref);
    }
    if (made.size() != before) setMadeRefs(made);
}

void removeStaleMailPasswords(ClientDataSet& accounts) {
    QStringList made = madeRefs();
    if (made.isEmpty()) return;
    QSet<QString> used;
    for (accounts.first(); !accounts.eof(); accounts.next()) {
        used << accounts.fieldByName("POPPassword").asString() << accounts.fieldByName("SMTPPassword").asString();
    }
    const qsizetype before = made.size();
    for (const QString& ref : QStringList(made)) {
        if (used.contains(ref)) continue;
        SecretStore::instance().remove(secretKey(ref));
        made.removeAll(ref);
    }
    if (made.size() != before) setMadeRefs(made);
}

// --- TQuillon1 ------------------------------------------------------------------------------

// Passwords are kept in the secret store; there is no substitution table to fill any more.
void TQuillon1::InitPasswordTables() {
    ALPHA_ARR.clear();
    ALPHCNV_ARR.clear();
}

QString TQuillon1::ConvertPassword(const QString& password) {
    if (password.isEmpty()) return {};
    const QString ref = newRef();
    // Listed first: a kill before the account is written leaves a secret that the next start removes.
    setMadeRefs(madeRefs() << ref);
    SecretStore::instance().write(secretKey(ref), password);
    return ref;
}

QString TQuillon1::UnConvertPassword(const QString& stored) {
    if (!isMailPasswordRef(stored)) return {};
    return SecretStore::instance().readOr(secretKey(stored));
}

void TQuillon1::OpenAddressBook() {
    ClientDataSet* ds = ClientDataSet8;
    const QString path = ROOTPATH + FILE_DELIM + "EMailAddr.cds";
    ds->setFileName(path);
    if (QFile::exists(path)) {
        ds->open();
        ds->setIndexFieldNames("ID");
    } else {
        ds->setFieldDefs(TEMailAddr1::addressFields());
        ds->createDataSet();
    }
}

void TQuillon1::OpenMailAccounts() {
    ClientDataSet* ds = ClientDataSet6;
    ds->onNewRecord = [this](ClientDataSet&) { ClientDataSet6NewRecord(); };
    ds->beforePost = [this](ClientDataSet&) { ClientDataSet6BeforePost(); };
    const QString path = ROOTPATH + FILE_DELIM + "EMailCfg.cds";
    ds->setFileName(path);
    // The file refers to stored passwords: only its owner reads it, from its creation on.
    ds->setOwnerOnly(true);
    if (!QFile::exists(path)) {
        ds->setFieldDefs(mailAccountFields());
        ds->createDataSet();
    } else {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        if (!ds->active()) ds->open();
    }
    // Secrets left by a run that ended between storing them and writing the accounts. Only where the
    // store answers (the start has told the user when it does not); what fails is tried at the next start.
    if (ds->active() && SecretStore::instance().unavailableReason().isEmpty()) {
        try {
            removeStaleMailPasswords(*ds);
        } catch (const std::exception&) {
        }
    }
    ds->setIndexFieldNames("AccountName");
    if (ds->recordCount() > 0) {
        FillAccountCombo();
        ApplyMailAccount();
    }
}

void TQuillon1::FillAccountCombo() {
    SMTP_AUTHINDEX = 1;
    ClientDataSet* ds = ClientDataSet6;
    const QSignalBlocker quiet(CMBEMADDR);
    CMBEMADDR->clear();
    if (ds->active()) {
        ds->first();
        while (!ds->eof()) {
            CMBEMADDR->addItem(ds->fieldByName("AccountName").asString());
            ds->next();
        }
    }
    CMBEMADDR->setCurrentIndex(-1);
}

void TQuillon1::ApplyMailAccount() {
    ClientDataSet* ds = ClientDataSet6;
    if (!ds->active()) return;
    POP_HOST = ds->fieldByName("POPServer").asString();
    POP_PORT = ds->fieldByName("POPPort").asInteger();
    POP_USER = ds->fieldByName("POPAccount").asString();
    // An account without a stored password leaves none: another account's is never kept.
    POP_PASSWORD = UnConvertPassword(ds->fieldByName("POPPassword").asString());
    SMTP_HOST = ds->fieldByName("SMTPServer").asString();
    SMTP_PORT = ds->fieldByName("SMTPPort").asInteger();
    SMTP_USER = ds->fieldByName("SMTPAccount").asString();
    SMTP_PASSWORD = UnConvertPassword(ds->fieldByName("SMTPPassword").asString());
    const QString type = ds->fieldByName("SMTPType").asString();
    if (type == "None") SMTP_AUTHINDEX = 0;
    else if (type == "Simple Login") SMTP_AUTHINDEX = 1;
    FROM_EMAIL = ds->fieldByName("EMailAddress").asString();
}

void TQuillon1::ClientDataSet6NewRecord() {
    ClientDataSet* ds = ClientDataSet6;
    ds->fieldByName("POPPort").setAsInteger(110);
    ds->fieldByName("SMTPPort").setAsInteger(25);
    ds->fieldByName("SMTPType").setAsString("Simple Login");
}

void TQuillon1::ClientDataSet6BeforePost() {
    ClientDataSet* ds = ClientDataSet6;
    // Only the post that Save started carries passwords; they are used once.
    const std::optional<QString> pop = std::exchange(pendingPop, std::nullopt);
    const std::optional<QString> smtp = std::exchange(pendingSmtp, std::nullopt);
    if (pop && !pop->trimmed().isEmpty()) storePassword(ds->fieldByName("POPPassword"), *pop);
    if (smtp && !smtp->trimmed().isEmpty()) storePassword(ds->fieldByName("SMTPPassword"), *smtp);
    ds->fieldByName("LastUpdated").setAsString(stampText(QDateTime::currentDateTime()));
}

void TQuillon1::CMBEMADDRChange() {
    if (CMBEMADDR->count() == 0 || CMBEMADDR->currentIndex() < 0) return;
    ClientDataSet* ds = ClientDataSet6;
    if (!ds->active()) return;
    if (ds->locate("AccountName", CMBEMADDR->currentText())) {
        ApplyMailAccount();
        Edit16->setText(ds->fieldByName("EMailAddress").asString());
    }
}

void TQuillon1::EMSetupBtnClick() {
    showModalFrom(EMailSet1, this);
    FillAccountCombo();
    USEGMAIL_FLG = false;
}
