#pragma once
#include "platform/cloud/LinkedInClient.h"

#include <QDialog>
#include <QStringList>

#include <memory>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace quillon {
class LinkedInService;
class WebImage;

// What a search tab shows for a page of results: its "Prev" and "Next" states and its label
// ("Results: 0 to 10 of 57").
struct LinkedInPageState {
    bool prevEnabled;
    bool nextEnabled;
    QString label;
};
LinkedInPageState linkedInPageState(int pagesize, int resultpage, int resultcount);

// The industries of the company search: text and code, "Any" (-1) first.
const std::vector<std::pair<QString, int>>& linkedInIndustries();
}  // namespace quillon

class TPrmptLinkdIn1 : public QDialog {
    Q_OBJECT
public:
    explicit TPrmptLinkdIn1(QWidget* parent = nullptr);

    // Paging of the search tabs (shared by the three).
    int resultpage = 1;
    int resultcount = 0;
    int pagesize = 10;
    bool Connected = false;

    QPushButton* btConnect;  // "Connect"
    QPushButton* btRemove;   // "Remove access"
    QTabWidget* pSearch;
    // "Profiles"
    QPushButton* btConnections;
    QPushButton* DefProf;
    QListWidget* lbConnections;
    // "People"
    QLineEdit *edKeywords, *edFirstName, *edLastName, *edCompany;
    QComboBox* cbCountries;
    QPushButton *btPeopleSearch, *btPrevPeople, *btNextPeople;
    QListWidget* lbPeople;
    QLabel* lbTotalPeople;
    // "Companies"
    QLineEdit* edCompKeywords;
    QComboBox *cbIndustryCode, *cbCompanyCountries;
    QPushButton *btSearchCompanies, *btPrevCompanies, *btNextCompanies;
    QListWidget* lbCompanies;
    QLabel* lbTotalCompanies;
    // "Jobs"
    QLineEdit *edJobKeywords, *edJobTitle, *edJobCompany;
    QComboBox* cbJobCountries;
    QPushButton *btSearchJobs, *btPrevJobs, *btNextJobs;
    QListWidget* lbJobs;
    QLabel* lbJobResults;
    // "Details"
    QPlainTextEdit* Memo1;
    quillon::WebImage* CloudImage1;
    // "Activity", "Share"
    QLineEdit* edActivity;
    QPushButton* btPostActivity;
    QLineEdit *Title, *Descr, *Hyperlink, *ImageLink;
    QPushButton* btShare;

    quillon::LinkedInService* LinkedIn1;
    std::unique_ptr<quillon::LinkedInClient> Client;

    void btConnectClick();
    void LinkedIn1ReceivedAccessToken();
    void btRemoveClick();
    void pSearchChange();
    void btPeopleSearchClick();
    void btSearchCompaniesClick();
    void btSearchJobsClick();
    void btNextPeopleClick();
    void btNextCompaniesClick();
    void btNextJobsClick();
    void btPrevPeopleClick();
    void btPrevCompaniesClick();
    void btPrevJobsClick();
    void lbPeopleClick();
    void lbCompaniesClick();
    void lbJobsClick();
    void DefProfClick();
    void btConnectionsClick();
    void lbConnectionsClick();
    void btShareClick();
    void btPostActivityClick();

    void SearchPeople();
    void SearchCompanies();
    void SearchJobs();
    void DisplayProfile(const quillon::LinkedInProfile& profile);

    static const QStringList kWorkingControls;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ToggleControls();
    int countryOf(const QComboBox* combo) const;
    // A search's first page, its next page and its previous page.
    void firstPage(void (TPrmptLinkdIn1::*search)());
    void nextPage(void (TPrmptLinkdIn1::*search)());
    void prevPage(void (TPrmptLinkdIn1::*search)());
    void showPage(QPushButton* prev, QPushButton* next, QLabel* label, QListWidget* list,
                  const QList<quillon::LinkedInSearchHitPtr>& hits);
    quillon::LinkedInSearchHitPtr selectedHit(const QListWidget* list) const;

    QList<quillon::LinkedInSearchHitPtr> hits_[3];  // people, companies, jobs of the shown page
    QList<quillon::LinkedInProfilePtr> connections_;
};

extern TPrmptLinkdIn1* PrmptLinkdIn1;
