#include "mail/EMailAddr.h"

TEMailAddr1* EMailAddr1 = nullptr;

TEMailAddr1::TEMailAddr1(QWidget* parent) : QDialog(parent) {
    setObjectName("EMailAddr1");
    setWindowTitle(QStringLiteral("EMail Contacts"));
    resize(338, 212);
}
