#include "shell/HelpWin.h"

#include "pim/SelContct.h"
#include "platform/ui/ErrorGuard.h"
#include "shell/HelpText.h"
#include "shell/QuillonM.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QListWidget>
#include <QTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace quillon;

THelpWin1* HelpWin1 = nullptr;

namespace {
const QStringList kContents = {"Photo Transfer",          "Multimedia Transfer",
                               "Calendar Event Transfer", "Options",
                               "Google Plus Photo",       "flickr Photo",
                               "Lumaret Album Selection", "Kestrova Album Selection",
                               "You Tube",                " ",
                               "About Quillon"};
}  // namespace

THelpWin1::THelpWin1(QWidget* parent) : QDialog(parent) {
    setObjectName("HelpWin1");
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    setWindowTitle(QStringLiteral("Quillon Help"));
    resize(448, 495);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* toolBar = new QWidget(this);
    toolBar->setObjectName("ToolBar1");
    toolBar->setFixedHeight(40);
    auto* bar = new QHBoxLayout(toolBar);
    PreviousBtn = new QPushButton("Previous", toolBar);
    PreviousBtn->setObjectName("PreviousBtn");
    NextBtn = new QPushButton("Next", toolBar);
    NextBtn->setObjectName("NextBtn");
    ContentBtn = new QPushButton("Contents", toolBar);
    ContentBtn->setObjectName("ContentBtn");
    bar->addWidget(PreviousBtn);
    bar->addStretch(1);
    bar->addWidget(NextBtn);
    bar->addStretch(1);
    bar->addWidget(ContentBtn);
    layout->addWidget(toolBar);

    Memo1 = new QTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setAccessibleName("Help text");
    Memo1->setReadOnly(true);
    Memo1->viewport()->installEventFilter(this);
    layout->addWidget(Memo1, 1);

    ListBox1 = new QListWidget(Memo1);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setAccessibleName("Contents");
    ListBox1->setGeometry(0, 0, 169, 209);
    ListBox1->addItems(kContents);
    ListBox1->hide();

    connect(ContentBtn, &QPushButton::clicked, this, guarded([this] { ContentBtnClick(); }));
    connect(PreviousBtn, &QPushButton::clicked, this, guarded([this] { PreviousBtnClick(); }));
    connect(NextBtn, &QPushButton::clicked, this, guarded([this] { NextBtnClick(); }));
    connect(ListBox1, &QListWidget::itemClicked, this,
            guarded([this](QListWidgetItem* item) { ListBox1ItemClick(item); }));
    FormCreate();
}

void THelpWin1::FormCreate() {
    if (Quillon1) {
        Quillon1->HELPWIN_FLG = true;
        move(Quillon1->x() - 100, Quillon1->y() - 100);
    }
    ListBox1->setCurrentRow(0);
}

int THelpWin1::topicForCode(const QString& code, int mainTabIndex) {
    if (code == "M") {
        static const int byTab[] = {1, 2, 3, 12, 4};  // Photos, MultiMedia, Calendar, Contacts, Options
        return mainTabIndex >= 0 && mainTabIndex < 5 ? byTab[mainTabIndex] : 0;
    }
    if (code == "CP") return 3;
    if (code == "GP") return 5;
    if (code == "FP") return 6;
    if (code == "LM") return 7;
    if (code == "KS") return 8;
    if (code == "U") return 9;
    if (code == "FB" || code == "LT" || code == "GT") return 12;
    return 0;
}

QString THelpWin1::topicText(int topic) {
    if (topic == 11) topic = 12;
    return helpTopicText(topic);
}

void THelpWin1::ShowTopic(int topic) {
    Memo1->setPlainText(topicText(topic));
    QTextCursor all(Memo1->document());
    all.select(QTextCursor::Document);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    all.mergeBlockFormat(centred);
}

void THelpWin1::ShowContextTopic() {
    if (!Quillon1) return;
    ShowTopic(topicForCode(Quillon1->FROM_WIN, Quillon1->TabControl1->currentIndex()));
}

void THelpWin1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    runGuarded([this] { ShowContextTopic(); });
}

void THelpWin1::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The topic follows the code last set every time the window becomes active.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        runGuarded([this] { ShowContextTopic(); });
}

void THelpWin1::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
    // Help opened from the contact picker takes the picker with it.
    if (SelContct1 && SelContct1->isVisible() && Quillon1 && Quillon1->FROM_WIN == "LT")
        SelContct1->close();
}

bool THelpWin1::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Memo1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        runGuarded([this] { Memo1DblClick(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void THelpWin1::ContentBtnClick() {
    if (ListBox1->isVisible()) {
        ListBox1->hide();
        ContentBtn->setText("Contents");
    } else {
        ContentBtn->setText("Contents Off");
        ListBox1->show();
        ListBox1->raise();
    }
}

void THelpWin1::showEntryTopic(int entry) {
    if (entry >= 0 && entry <= 8) ShowTopic(entry + 1);
    else if (entry == 10) ShowTopic(10);
}

void THelpWin1::ListBox1ItemClick(QListWidgetItem* item) { showEntryTopic(ListBox1->row(item)); }

void THelpWin1::NextBtnClick() {
    const int row = ListBox1->currentRow();
    if (row < ListBox1->count() - 1) ListBox1->setCurrentRow(row + 1);
    showEntryTopic(ListBox1->currentRow());
}

void THelpWin1::PreviousBtnClick() {
    const int row = ListBox1->currentRow();
    if (row > 0) {
        ListBox1->setCurrentRow(row - 1);
        showEntryTopic(row - 1);
    }
}

void THelpWin1::Memo1DblClick() {
    QFont f = Memo1->font();
    f.setPointSizeF(f.pointSizeF() + 1);
    Memo1->setFont(f);
}
