#include "pim/PrmGCalPln.h"

TPrmGCalPln1* PrmGCalPln1 = nullptr;

TPrmGCalPln1::TPrmGCalPln1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmGCalPln1");
    setWindowTitle(QStringLiteral("Google Calendar Planner"));
    resize(723, 611);
}
