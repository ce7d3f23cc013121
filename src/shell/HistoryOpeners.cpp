// The four history data sets: opened once at start-up, shown in the tabs' lists.
#include "shell/QuillonM.h"

#include "shell/HistoryData.h"

using namespace quillon;

void TQuillon1::OpenPhotoHistory() {
    openOrCreate(*ClientDataSet1, ROOTPATH + FILE_DELIM + "Photos.cds", photoHistoryFields(),
                 "SentRecv;PhotoPath");
    if (ClientDataSet1->recordCount() > 0) LoadListBoxes();
}

void TQuillon1::OpenMediaHistory() {
    openOrCreate(*ClientDataSet2, ROOTPATH + FILE_DELIM + "MMedia.cds", mediaHistoryFields(),
                 "SentRecv;MediaName");
    if (ClientDataSet2->recordCount() > 0) LoadVideoListBoxes();
}

void TQuillon1::OpenCalendarHistory() {
    openOrCreate(*ClientDataSet3, ROOTPATH + FILE_DELIM + "Calndr.cds", calendarHistoryFields(),
                 "SentRecv;EventName");
    if (ClientDataSet3->recordCount() > 0) {
        LoadCalListBoxes();
        LoadPlanner();
    }
}

void TQuillon1::OpenContactHistory() {
    openOrCreate(*ClientDataSet5, ROOTPATH + FILE_DELIM + "Contacts.cds", contactHistoryFields(),
                 "ContactTitle");
    if (ClientDataSet5->recordCount() > 0) LoadContListBoxes();
}
