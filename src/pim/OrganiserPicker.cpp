#include "pim/OrganiserPicker.h"

#include "platform/data/ClientDataSet.h"
#include "platform/ui/WindowShow.h"
#include "shell/HelpWin.h"
#include "shell/QuillonM.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using namespace quillon;

OrganiserPicker::OrganiserPicker(const QString& objectName, const QString& caption, const QSize& size,
                                 const QString& helpCode, ClientDataSet* data, QWidget* parent)
    : QDialog(parent), ClientDataSet1(data), helpCode_(helpCode) {
    setObjectName(objectName);
    setWindowTitle(caption);
    resize(size);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setFixedHeight(40);
    auto* bar = new QHBoxLayout(ToolBar1);
    SelectBtn = new QPushButton("Select", ToolBar1);
    SelectBtn->setObjectName("SelectBtn");
    HelpBtn = new QPushButton("Help", ToolBar1);
    HelpBtn->setObjectName("HelpBtn");
    bar->addWidget(SelectBtn);
    bar->addStretch();
    bar->addWidget(HelpBtn);
    layout->addWidget(ToolBar1);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    layout->addWidget(ListBox1, 1);
    StatusBar1 = new QWidget(this);
    StatusBar1->setObjectName("StatusBar1");
    StatusBar1->setFixedHeight(26);
    auto* status = new QHBoxLayout(StatusBar1);
    status->setContentsMargins(8, 0, 8, 0);
    Label2 = new QLabel(".", StatusBar1);
    Label2->setObjectName("Label2");
    Label1 = new QLabel(StatusBar1);
    Label1->setObjectName("Label1");
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    status->addWidget(Label2, 1);
    status->addWidget(Label1);
    layout->addWidget(StatusBar1);
    connect(SelectBtn, &QPushButton::clicked, this, &OrganiserPicker::SelectBtnClick);
    connect(HelpBtn, &QPushButton::clicked, this, &OrganiserPicker::HelpBtnClick);
}

OrganiserPicker::~OrganiserPicker() { delete ClientDataSet1; }

void OrganiserPicker::SelectBtnClick() {
    CANCEL_FLG = false;
    close();
}

void OrganiserPicker::HelpBtnClick() {
    Quillon1->FROM_WIN = helpCode_;
    if (HelpWin1) showModeless(HelpWin1);
}
