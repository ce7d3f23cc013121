/*
 * Builds a LinkedIn dialog that connects through OAuth, searches people, companies and jobs a page
 * at a time, shows the details of a picked hit or connection, and posts shares and activities.
 * Button and list signals go through guarded wrappers to handler methods, which call a
 * LinkedInClient built on the service. The three search tabs share one set of paging fields
 * (resultpage, resultcount, pagesize) and keep the hits of their shown page in hits_, indexed
 * people 0, companies 1, jobs 2. ToggleControls resets that state and enables controls by
 * Connected; it runs on connect, on disconnect and on every tab change.
 */
#include "sharing/PrmptLinkdIn.h"

#include "platform/cloud/LinkedInCountries.h"
#include "platform/cloud/LinkedInService.h"
#include "platform/core/BlockingWait.h"
#include "platform/core/Settings.h"
#include "platform/ui/ErrorGuard.h"
#include "platform/ui/PlainText.h"
#include "platform/ui/WebImage.h"
#include "sharing/CloudWindow.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace quillon;

TPrmptLinkdIn1* PrmptLinkdIn1 = nullptr;

namespace quillon {

// Derives a tab's paging display from a zero-based page number. Prev is on past page 0, and Next
// only while results remain beyond this page. With pagesize 10 and 57 results, page 0 gives Prev
// off, Next on and "Results: 0 to 10 of 57". Page 5 gives last = 60, which is past 57, so Next is
// off, last drops to 57 and the label reads "Results: 50 to 57 of 57".
LinkedInPageState linkedInPageState(int pagesize, int resultpage, int resultcount) {
    LinkedInPageState s;
    s.prevEnabled = resultpage != 0;
    int last = pagesize * (resultpage + 1);
    s.nextEnabled = resultcount > last;
    if (!s.nextEnabled) last = resultcount;
    s.label = QStringLiteral("Results: %1 to %2 of %3").arg(pagesize * resultpage).arg(last).arg(resultcount);
    return s;
}

// The table is built on the first call and then shared. Each combo item carries its code as data,
// and the company search sends 0 instead of the -1 of "Any".
const std::vector<std::pair<QString, int>>& linkedInIndustries() {
    static const std::vector<std::pair<QString, int>> table{
        {"Any", -1},
        {"Computer & Network Security", 118},
        {"Computer Games", 109},
        {"Computer Software", 4},
        {"Computer Hardware", 3},
        {"Computer Networking", 5},
        {"Consumer Electronics", 24},
        {"Information Technology & Services", 96},
        {"Internet", 6},
        {"Online Media", 113},
        {"Semiconductors", 7},
        {"Telecommunications", 8},
        {"Wireless", 119},
    };
    return table;
}

}  // namespace quillon

// Object names that setEnabledByName turns on while connected and off otherwise. btConnect is left
// out because it follows the opposite state.
const QStringList TPrmptLinkdIn1::kWorkingControls = {
    "btRemove", "DefProf", "btPeopleSearch", "btConnections", "btPostActivity", "btShare", "pSearch",
    "lbConnections", "Memo1", "edActivity", "Title", "Hyperlink", "Descr", "ImageLink", "edKeywords",
    "edFirstName", "edLastName", "edCompany", "cbCountries"};

namespace {

// Sets the object name and returns the same widget, so creating, naming and assigning fit in one
// expression. These names are what kWorkingControls matches.
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(name);
    return w;
}

// A button made without a parent is reparented once a layout placing it is installed on a widget.
QPushButton* button(const char* name, const QString& text, QWidget* parent = nullptr) {
    return named(new QPushButton(text, parent), name);
}

QLineEdit* edit(const char* name, const QString& text = {}) {
    auto* e = named(new QLineEdit, name);
    e->setText(text);
    e->setCursorPosition(0);  // a text longer than the field shows its start
    return e;
}

// A search tab: its terms, then the "Search", "Prev" and "Next" buttons with the result label,
// then the result list.
QWidget* searchTab(const char* name, const QList<QPair<QString, QWidget*>>& terms, QPushButton* search,
                   QPushButton* prev, QPushButton* next, QLabel* total, QListWidget* list) {
    auto* tab = named(new QWidget, name);
    auto* form = new QFormLayout;
    for (const auto& [label, w] : terms) form->addRow(label, w);
    auto* row = new QHBoxLayout;
    row->addWidget(search);
    row->addWidget(prev);
    row->addWidget(next);
    // The result label takes the spare width of the row, after the three buttons.
    row->addWidget(total, 1);
    auto* v = new QVBoxLayout(tab);
    v->addLayout(form);
    v->addLayout(row);
    v->addWidget(list, 1);
    return tab;
}

}  // namespace

TPrmptLinkdIn1::TPrmptLinkdIn1(QWidget* parent) : QDialog(parent) {
    setObjectName("PrmptLinkdIn1");
    setWindowTitle(QStringLiteral("Quillon - LinkedIn"));
    resize(702, 714);

    auto* topPanel = named(new QWidget(this), "Panel1");
    btConnect = button("btConnect", "Connect", topPanel);
    btRemove = button("btRemove", "Remove access", topPanel);
    auto* bar = new QHBoxLayout(topPanel);
    bar->setContentsMargins(6, 6, 6, 0);
    bar->addWidget(btConnect);
    bar->addWidget(btRemove);
    bar->addStretch();

    // "Lookup"
    pSearch = named(new QTabWidget, "pSearch");
    btConnections = button("btConnections", "Get my connections");
    DefProf = button("DefProf", "Get my default profile");
    lbConnections = named(new QListWidget, "lbConnections");
    lbConnections->setAccessibleName("Connections");
    auto* profiles = named(new QWidget, "tsProfiles");
    {
        auto* row = new QHBoxLayout;
        row->addWidget(btConnections);
        row->addWidget(DefProf);
        row->addStretch();
        auto* v = new QVBoxLayout(profiles);
        v->addLayout(row);
        v->addWidget(lbConnections, 1);
    }
    edKeywords = edit("edKeywords");
    edFirstName = edit("edFirstName");
    edLastName = edit("edLastName");
    edCompany = edit("edCompany");
    cbCountries = named(new QComboBox, "cbCountries");
    btPeopleSearch = button("btPeopleSearch", "Search");
    btPrevPeople = button("btPrevPeople", "Prev");
    btNextPeople = button("btNextPeople", "Next");
    lbTotalPeople = named(new QLabel("Results:"), "lbTotalPeople");
    lbPeople = named(new QListWidget, "lbPeople");
    lbPeople->setAccessibleName("People");
    edCompKeywords = edit("edCompKeywords");
    cbIndustryCode = named(new QComboBox, "cbIndustryCode");
    cbCompanyCountries = named(new QComboBox, "cbCompanyCountries");
    btSearchCompanies = button("btSearchCompanies", "Search");
    btPrevCompanies = button("btPrevCompanies", "Prev");
    btNextCompanies = button("btNextCompanies", "Next");
    lbTotalCompanies = named(new QLabel("Results:"), "lbTotalCompanies");
    lbCompanies = named(new QListWidget, "lbCompanies");
    lbCompanies->setAccessibleName("Companies");
    edJobKeywords = edit("edJobKeywords");
    edJobTitle = edit("edJobTitle");
    edJobCompany = edit("edJobCompany");
    cbJobCountries = named(new QComboBox, "cbJobCountries");
    btSearchJobs = button("btSearchJobs", "Search");
    btPrevJobs = button("btPrevJobs", "Prev");
    btNextJobs = button("btNextJobs", "Next");
    lbJobResults = named(new QLabel("Results:"), "lbJobResults");
    lbJobs = named(new QListWidget, "lbJobs");
    lbJobs->setAccessibleName("Jobs");
    pSearch->addTab(profiles, "Profiles");
    pSearch->addTab(searchTab("tsPeople",
                              {{"Keywords:", edKeywords}, {"First name:", edFirstName}, {"Last name:", edLastName},
                               {"Company:", edCompany}, {"Country:", cbCountries}},
                              btPeopleSearch, btPrevPeople, btNextPeople, lbTotalPeople, lbPeople),
                    "People");
    pSearch->addTab(searchTab("tsCompanies",
                              {{"Keywords:", edCompKeywords}, {"Industry:", cbIndustryCode},
                               {"Country:", cbCompanyCountries}},
                              btSearchCompanies, btPrevCompanies, btNextCompanies, lbTotalCompanies, lbCompanies),
                    "Companies");
    pSearch->addTab(searchTab("tsJobs",
                              {{"Keywords:", edJobKeywords}, {"Job title:", edJobTitle}, {"Company:", edJobCompany},
                               {"Country:", cbJobCountries}},
                              btSearchJobs, btPrevJobs, btNextJobs, lbJobResults, lbJobs),
                    "Jobs");
    pSearch->setCurrentIndex(2);  // "Companies"
    auto* lookup = named(new QGroupBox("Lookup"), "GroupBox1");
    (new QVBoxLayout(lookup))->addWidget(pSearch);

    // "Details"
    Memo1 = named(new QPlainTextEdit, "Memo1");
    CloudImage1 = named(new WebImage, "CloudImage1");
    CloudImage1->setFixedSize(120, 120);
    CloudImage1->setAccessibleName("Picture");
    Memo1->setAccessibleName("Details");
    auto* details = named(new QGroupBox("Details"), "GroupBox2");
    {
        auto* pic = new QVBoxLayout;
        pic->addWidget(new QLabel("Picture:"));
        pic->addWidget(CloudImage1);
        pic->addStretch();
        auto* h = new QHBoxLayout(details);
        h->addWidget(Memo1, 1);
        h->addLayout(pic);
    }

    // "Activity" and "Share"
    edActivity = edit("edActivity", "Automated LinkedIn message");
    btPostActivity = button("btPostActivity", "Post activity");
    auto* activity = named(new QGroupBox("Activity"), "GroupBox3");
    {
        auto* f = new QFormLayout(activity);
        f->addRow("Activity:", edActivity);
        f->addRow(QString(), btPostActivity);
    }
    Title = edit("Title", "Automated LinkedIn message");
    Descr = edit("Descr", "Automated LinkedIn message");
    // The share link and image start from the linkedin section of the settings rather than fixed
    // text.
    Hyperlink = edit("Hyperlink", Settings::instance().value("linkedin", "default_link"));
    ImageLink = edit("ImageLink", Settings::instance().value("linkedin", "default_image"));
    btShare = button("btShare", "Post share");
    auto* share = named(new QGroupBox("Share"), "GroupBox4");
    {
        auto* f = new QFormLayout(share);
        f->addRow("Title:", Title);
        f->addRow("Description:", Descr);
        f->addRow("Hyperlink:", Hyperlink);
        f->addRow("Image:", ImageLink);
        f->addRow(QString(), btShare);
    }
    auto* posting = new QHBoxLayout;
    posting->addWidget(activity, 2);
    posting->addWidget(share, 3);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(topPanel);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(6, 0, 6, 0);
    body->addWidget(lookup, 5);
    body->addWidget(details, 3);
    body->addLayout(posting);
    layout->addLayout(body, 1);
    usePlainText(this);

    LinkedIn1 = new LinkedInService(this);
    LinkedIn1->setCallback(callbackPortSetting("linkedin", "callback_port", 8888), false);
    // LinkedIn retired r_basicprofile, r_emailaddress and w_share for these.
    LinkedIn1->setScopes({"openid", "profile", "email", "w_member_social"});
    // Client is a member, so it is destroyed before Qt deletes the child service it was built on.
    Client = std::make_unique<LinkedInClient>(*LinkedIn1);
    attachClient(*LinkedIn1, this);
    // When the service needs a new sign-in, the dialog drops the tokens and returns to the
    // disconnected state.
    whenSignInNeeded(*LinkedIn1, this, [this] { btRemoveClick(); });
    connect(LinkedIn1, &CloudService::receivedAccessToken, this,
            guarded([this] { LinkedIn1ReceivedAccessToken(); }));

    // Binds a handler member pointer to a button's click through guarded, so every handler gets
    // the same wrapper with one line each.
    const auto on = [this](QPushButton* b, void (TPrmptLinkdIn1::*handler)()) {
        connect(b, &QPushButton::clicked, this, guarded([this, handler] { (this->*handler)(); }));
    };
    on(btConnect, &TPrmptLinkdIn1::btConnectClick);
    on(btRemove, &TPrmptLinkdIn1::btRemoveClick);
    on(btPeopleSearch, &TPrmptLinkdIn1::btPeopleSearchClick);
    on(btSearchCompanies, &TPrmptLinkdIn1::btSearchCompaniesClick);
    on(btSearchJobs, &TPrmptLinkdIn1::btSearchJobsClick);
    on(btNextPeople, &TPrmptLinkdIn1::btNextPeopleClick);
    on(btNextCompanies, &TPrmptLinkdIn1::btNextCompaniesClick);
    on(btNextJobs, &TPrmptLinkdIn1::btNextJobsClick);
    on(btPrevPeople, &TPrmptLinkdIn1::btPrevPeopleClick);
    on(btPrevCompanies, &TPrmptLinkdIn1::btPrevCompaniesClick);
    on(btPrevJobs, &TPrmptLinkdIn1::btPrevJobsClick);
    on(DefProf, &TPrmptLinkdIn1::DefProfClick);
    on(btConnections, &TPrmptLinkdIn1::btConnectionsClick);
    on(btShare, &TPrmptLinkdIn1::btShareClick);
    on(btPostActivity, &TPrmptLinkdIn1::btPostActivityClick);
    const auto onList = [this](QListWidget* l, void (TPrmptLinkdIn1::*handler)()) {
        connect(l, &QListWidget::itemClicked, this, guarded([this, handler] { (this->*handler)(); }));
    };
    onList(lbPeople, &TPrmptLinkdIn1::lbPeopleClick);
    onList(lbCompanies, &TPrmptLinkdIn1::lbCompaniesClick);
    onList(lbJobs, &TPrmptLinkdIn1::lbJobsClick);
    onList(lbConnections, &TPrmptLinkdIn1::lbConnectionsClick);
    // Any tab switch resets paging and clears every result list, because the three tabs share one
    // set of paging fields.
    connect(pSearch, &QTabWidget::currentChanged, this, guarded([this] { pSearchChange(); }));

    // FormCreate: the three country lists filled alike, entry by entry; the industries.
    for (QComboBox* c : {cbCountries, cbCompanyCountries, cbJobCountries}) c->clear();
    const QStringList& countries = linkedInCountries();
    // Each item's data is its index in linkedInCountries, and countryOf sends that index. The
    // three combos therefore hold identical lists in the same order.
    for (int i = 0; i < countries.size(); ++i)
        for (QComboBox* c : {cbCountries, cbCompanyCountries, cbJobCountries}) c->addItem(countries[i], i);
    cbIndustryCode->clear();
    for (const auto& [text, code] : linkedInIndustries()) cbIndustryCode->addItem(text, code);
    // Nothing is selected at start, so the searches send kLinkedInNoCountry and industry 0 until
    // the user picks an entry.
    for (QComboBox* c : {cbCountries, cbCompanyCountries, cbJobCountries, cbIndustryCode}) c->setCurrentIndex(-1);
    // Starts disconnected: ToggleControls disables the working controls and leaves only Connect
    // usable.
    Connected = false;
    ToggleControls();
}

void TPrmptLinkdIn1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only a show asked for by the program moves the window to (200, 10). A spontaneous show from
    // the window system, such as a restore, keeps the window where it was.
    if (!event->spontaneous()) move(200, 10);
}

// Resets the shared paging to page 1, no results and 10 per page. It then disables every Prev and
// Next, clears the three lists with their hits and labels, and sets Connect and the working
// controls from Connected.
void TPrmptLinkdIn1::ToggleControls() {
    resultpage = 1;
    resultcount = 0;
    pagesize = 10;
    for (QPushButton* b : {btPrevPeople, btNextPeople, btPrevCompanies, btNextCompanies, btPrevJobs, btNextJobs})
        b->setEnabled(false);
    for (QListWidget* l : {lbPeople, lbCompanies, lbJobs}) l->clear();
    for (auto& hits : hits_) hits.clear();
    for (QLabel* l : {lbTotalPeople, lbTotalCompanies, lbJobResults}) l->clear();
    btConnect->setEnabled(!Connected);
    setEnabledByName(this, kWorkingControls, Connected);
}

void TPrmptLinkdIn1::btConnectClick() {
    ConnectPlan plan;
    // The connect steps use linkedin.ini in the working folder as their token file.
    plan.steps.tokenFile = workingFolderFile("linkedin.ini");
    plan.steps.testAfterRefresh = false;  // a refreshed token is not tested again: the sign-in follows
    // Runs once the connect succeeds: the dialog becomes connected and the tabs are reset.
    plan.whenConnected = [this] {
        Connected = true;
        ToggleControls();
    };
    startConnect(*LinkedIn1, plan, this);
}

void TPrmptLinkdIn1::LinkedIn1ReceivedAccessToken() {
    // Saves the new tokens, then enables the working controls and resets the tabs.
    LinkedIn1->saveTokens();
    Connected = true;
    ToggleControls();
}

void TPrmptLinkdIn1::btRemoveClick() {
    LinkedIn1->clearTokens();
    Connected = false;
    ToggleControls();
}

void TPrmptLinkdIn1::pSearchChange() { ToggleControls(); }

// --- searches ---------------------------------------------------------------------------------

int TPrmptLinkdIn1::countryOf(const QComboBox* combo) const {
    // No selection (-1) maps to kLinkedInNoCountry. Otherwise the result is the item's data, which
    // is its position in linkedInCountries.
    return combo->currentIndex() < 0 ? kLinkedInNoCountry : combo->currentData().toInt();
}

// Sets Prev, Next and the label from the shared paging fields, then lists one row per hit. A null
// hit still gets an empty row, so row numbers keep matching positions in hits_, which selectedHit
// relies on.
void TPrmptLinkdIn1::showPage(QPushButton* prev, QPushButton* next, QLabel* label, QListWidget* list,
                              const QList<LinkedInSearchHitPtr>& hits) {
    const LinkedInPageState s = linkedInPageState(pagesize, resultpage, resultcount);
    prev->setEnabled(s.prevEnabled);
    next->setEnabled(s.nextEnabled);
    label->setText(s.label);
    list->clear();
    for (const LinkedInSearchHitPtr& h : hits) list->addItem(h ? h->text : QString());
}

void TPrmptLinkdIn1::SearchPeople() {
    WaitTask task("Searching people");
    // The hits are kept in hits_[0] so a later click on lbPeople can map its row back to a hit.
    // resultcount and resultpage are passed to the client, and showPage reads them afterwards.
    hits_[0] = Client->searchPeople(edKeywords->text(), edFirstName->text(), edLastName->text(), edCompany->text(),
                                    countryOf(cbCountries), resultcount, resultpage);
    showPage(btPrevPeople, btNextPeople, lbTotalPeople, lbPeople, hits_[0]);
}

void TPrmptLinkdIn1::SearchCompanies() {
    WaitTask task("Searching companies");
    // "Any" (or nothing) sends 0; its own code -1 is never sent.
    const int industry = cbIndustryCode->currentIndex() > 0 ? cbIndustryCode->currentData().toInt() : 0;
    // hits_[1] backs the rows of lbCompanies.
    hits_[1] = Client->searchCompany(edCompKeywords->text(), industry, countryOf(cbCompanyCountries), resultcount,
                                     resultpage);
    showPage(btPrevCompanies, btNextCompanies, lbTotalCompanies, lbCompanies, hits_[1]);
}

void TPrmptLinkdIn1::SearchJobs() {
    WaitTask task("Searching jobs");
    // hits_[2] backs the rows of lbJobs.
    hits_[2] = Client->searchJob(edJobKeywords->text(), edJobTitle->text(), edJobCompany->text(),
                                 countryOf(cbJobCountries), resultcount, resultpage);
    showPage(btPrevJobs, btNextJobs, lbJobResults, lbJobs, hits_[2]);
}

// Every new search starts at page 0 with the count cleared, replacing the page 1 that
// ToggleControls leaves behind.
void TPrmptLinkdIn1::firstPage(void (TPrmptLinkdIn1::*search)()) {
    resultpage = 0;
    resultcount = 0;
    (this->*search)();
}

void TPrmptLinkdIn1::nextPage(void (TPrmptLinkdIn1::*search)()) {
    // Declines only when the count is below the first result of the current page. For example, a
    // count of 5 with pagesize 10 on page 1 (start 10) stops here. On page 0 the start is 0, so
    // any non-negative count goes on.
    if (resultcount < pagesize * resultpage) return;
    ++resultpage;
    (this->*search)();
}

void TPrmptLinkdIn1::prevPage(void (TPrmptLinkdIn1::*search)()) {
    // Page 0 is the first page, so there is nothing before it.
    if (resultpage <= 0) return;
    --resultpage;
    (this->*search)();
}

void TPrmptLinkdIn1::btPeopleSearchClick() { firstPage(&TPrmptLinkdIn1::SearchPeople); }
void TPrmptLinkdIn1::btSearchCompaniesClick() { firstPage(&TPrmptLinkdIn1::SearchCompanies); }
void TPrmptLinkdIn1::btSearchJobsClick() { firstPage(&TPrmptLinkdIn1::SearchJobs); }

void TPrmptLinkdIn1::btNextPeopleClick() { nextPage(&TPrmptLinkdIn1::SearchPeople); }
void TPrmptLinkdIn1::btNextCompaniesClick() {
    // Turns Prev on under the same test nextPage uses to move ahead, before the search runs.
    // showPage then sets Prev again for the new page.
    if (resultcount >= pagesize * resultpage) btPrevCompanies->setEnabled(true);
    nextPage(&TPrmptLinkdIn1::SearchCompanies);
}
void TPrmptLinkdIn1::btNextJobsClick() { nextPage(&TPrmptLinkdIn1::SearchJobs); }
void TPrmptLinkdIn1::btPrevPeopleClick() { prevPage(&TPrmptLinkdIn1::SearchPeople); }
void TPrmptLinkdIn1::btPrevCompaniesClick() { prevPage(&TPrmptLinkdIn1::SearchCompanies); }
void TPrmptLinkdIn1::btPrevJobsClick() { prevPage(&TPrmptLinkdIn1::SearchJobs); }

// --- details ----------------------------------------------------------------------------------

LinkedInSearchHitPtr TPrmptLinkdIn1::selectedHit(const QListWidget* list) const {
    const int row = list->currentRow();
    // The list is matched to its hits by identity: people 0, companies 1, and any other list 2.
    // With no current row, or a row past the stored hits, the result is null, because QList::value
    // returns a default pointer for an index out of range.
    const int tab = list == lbPeople ? 0 : list == lbCompanies ? 1 : 2;
    return row < 0 ? nullptr : hits_[tab].value(row);
}

void TPrmptLinkdIn1::DisplayProfile(const LinkedInProfile& p) {
    // One labelled line per field, joined with newlines. Empty fields still show their label.
    Memo1->setPlainText(QStringList{"FormattedName: " + p.formattedName, "Headline: " + p.headline,
                                    "Summary: " + p.summary, "Email: " + p.email,
                                    "PublicProfileURL: " + p.publicProfileUrl, "Location: " + p.location,
                                    "CountryCode: " + p.countryCode}
                            .join('\n'));
}

void TPrmptLinkdIn1::lbPeopleClick() {
    const LinkedInSearchHitPtr hit = selectedHit(lbPeople);
    // A click that leaves no current row, or no hit behind it, does nothing.
    if (!hit) return;
    WaitTask task("Reading the profile");
    const LinkedInProfile profile = Client->getProfile(hit->id);
    CloudImage1->setUrl(QUrl(profile.pictureUrl));
    DisplayProfile(profile);
}

void TPrmptLinkdIn1::lbCompaniesClick() {
    const LinkedInSearchHitPtr hit = selectedHit(lbCompanies);
    if (!hit) return;
    WaitTask task("Reading the company");
    const LinkedInCompany c = Client->getCompanyInfo(hit->id);
    // Throws before touching the picture or the text, so the previous details stay shown. Only the
    // first industry is displayed.
    if (c.industries.isEmpty()) throw std::runtime_error("The company names no industry.");
    CloudImage1->setUrl(QUrl(c.logoUrl));
    Memo1->setPlainText(QStringList{c.name, "Size: " + c.size, "Industry: " + c.industries.first(),
                                    "Website: " + c.website, c.description}
                            .join('\n'));
}

void TPrmptLinkdIn1::lbJobsClick() {
    const LinkedInSearchHitPtr hit = selectedHit(lbJobs);
    if (!hit) return;
    WaitTask task("Reading the job");
    const LinkedInJob j = Client->getJobInfo(hit->id);
    // Jobs carry no picture, so the previous image is cleared.
    CloudImage1->setUrl(QUrl());
    Memo1->setPlainText(QStringList{j.position, "Company: " + j.companyName, "Location: " + j.location,
                                    "Job description: " + j.description}
                            .join('\n'));
}

void TPrmptLinkdIn1::DefProfClick() {
    WaitTask task("Reading your profile");
    // Fetches into the client first; the text and the picture then both read the client's stored
    // default profile.
    Client->getDefaultProfile();
    DisplayProfile(Client->defaultProfile());
    CloudImage1->setUrl(QUrl(Client->defaultProfile().pictureUrl));
}

void TPrmptLinkdIn1::btConnectionsClick() {
    WaitTask task("Reading your connections");
    connections_ = Client->getConnections();
    // Sorting is off while filling so rows go in in connections_ order. The whole list is then
    // sorted once by name.
    lbConnections->setSortingEnabled(false);
    lbConnections->clear();
    for (int i = 0; i < connections_.size(); ++i) {
        auto* item = new QListWidgetItem(connections_[i]->firstName + " " + connections_[i]->lastName);
        // Stores the index into connections_, which stays valid after sorting reorders the rows.
        item->setData(Qt::UserRole, i);
        lbConnections->addItem(item);
    }
    lbConnections->setSortingEnabled(true);
    lbConnections->sortItems();
}

void TPrmptLinkdIn1::lbConnectionsClick() {
    const QListWidgetItem* item = lbConnections->currentItem();
    if (!item) return;
    const int position = item->data(Qt::UserRole).toInt();
    // An index outside connections_ is ignored.
    if (position < 0 || position >= connections_.size()) return;
    WaitTask task("Reading the profile");
    auto profile = std::make_shared<LinkedInProfile>(Client->getProfile(connections_[position]->id));
    // Replaces the connection's entry with the full profile just fetched, so the list keeps the
    // richer record.
    connections_[position] = profile;
    CloudImage1->setUrl(QUrl(profile->pictureUrl));
    DisplayProfile(*profile);
}

// --- posting ----------------------------------------------------------------------------------

void TPrmptLinkdIn1::btShareClick() {
    WaitTask task("Posting the share");
    // Sends the four fields as they stand in the edits.
    Client->share(Title->text(), Descr->text(), Hyperlink->text(), ImageLink->text());
}

void TPrmptLinkdIn1::btPostActivityClick() {
    WaitTask task("Posting the activity");
    Client->activity(edActivity->text());
}
