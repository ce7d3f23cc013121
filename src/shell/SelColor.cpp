#include "shell/SelColor.h"

#include "platform/ui/ErrorGuard.h"
#include "shell/QuillonM.h"

#include <QColorDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace quillon;

TSelColor1* SelColor1 = nullptr;

TSelColor1::TSelColor1(QWidget* parent) : QDialog(parent) {
    setObjectName("SelColor1");
    setWindowTitle(QStringLiteral("Select Color"));
    resize(445, 279);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ColorPanel1 = new QColorDialog(this);
    ColorPanel1->setObjectName("ColorPanel1");
    ColorPanel1->setOptions(QColorDialog::NoButtons | QColorDialog::ShowAlphaChannel |
                            QColorDialog::DontUseNativeDialog);
    ColorPanel1->setWindowFlags(Qt::Widget);
    layout->addWidget(ColorPanel1, 1);

    auto* toolBar = new QWidget(this);
    toolBar->setFixedHeight(40);
    auto* bar = new QHBoxLayout(toolBar);
    SelectBtn = new QPushButton("Select", toolBar);
    SelectBtn->setObjectName("SelectBtn");
    ExitBtn = new QPushButton("Close", toolBar);
    ExitBtn->setObjectName("ExitBtn");
    bar->addWidget(SelectBtn);
    bar->addStretch(1);
    bar->addWidget(ExitBtn);
    layout->addWidget(toolBar);

    connect(SelectBtn, &QPushButton::clicked, this, guarded([this] { SelectBtnClick(); }));
    connect(ExitBtn, &QPushButton::clicked, this, guarded([this] { ExitBtnClick(); }));
}

quint32 TSelColor1::colour() const { return ColorPanel1->currentColor().rgba(); }

void TSelColor1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) runGuarded([this] { FormShow(); });
}

void TSelColor1::FormShow() {
    ColorPanel1->setCurrentColor(QColor::fromRgba(Quillon1->WKCOLOR));
    Quillon1->CANCEL_FLG = true;
}

void TSelColor1::SelectBtnClick() {
    Quillon1->CANCEL_FLG = false;
    close();
}

void TSelColor1::ExitBtnClick() { close(); }
