#include "mail/EMailSetup.h"

TEMailSet1* EMailSet1 = nullptr;

TEMailSet1::TEMailSet1(QWidget* parent) : QDialog(parent) {
    setObjectName("EMailSet1");
    setWindowTitle(QStringLiteral("EMail Setup"));
    resize(376, 348);
}
