#include "sharing/SelAlbumKS.h"

#include "platform/data/ClientDataSet.h"
#include "shell/QuillonM.h"
#include "shell/SiblingData.h"

using namespace quillon;

TSelAlbumF1* SelAlbumF1 = nullptr;

namespace {
QString groupFilter() { return "[Group] = " + filterQuoted(tessamor::kPhotoAlbums); }
}  // namespace

TSelAlbumF1::TSelAlbumF1(QWidget* parent)
    : AlbumPicker("SelAlbumF1", QStringLiteral("Select Photo Album from Kestrova"), "KS", parent),
      ClientDataSet1(new ClientDataSet("Tessamor", this)),
      ClientDataSet2(new ClientDataSet("TessamorDtl", this)) {
    ClientDataSet1->setFieldDefs(tessamorFields());
    ClientDataSet2->setFieldDefs(tessamorDetailFields());
}

TSelAlbumF1::~TSelAlbumF1() { closeFiles(); }

void TSelAlbumF1::openFiles() {
    OpenAlbumFile(Quillon1 ? Quillon1->KESTROVA_PATH : QString());
    OpenAlbumDetailFile(Quillon1 ? Quillon1->KESTROVA2_PATH : QString());
}

void TSelAlbumF1::OpenAlbumFile(const QString& path) {
    openSilently([&] {
        openSiblingFile(*ClientDataSet1, path, tessamorFields());
        if (ClientDataSet1->recordCount() > 0) FillAlbums();
    });
}

void TSelAlbumF1::OpenAlbumDetailFile(const QString& path) {
    openSilently([&] { openSiblingFile(*ClientDataSet2, path, tessamorDetailFields()); });
}

void TSelAlbumF1::closeFiles() {
    closeSilently(*ClientDataSet1);
    closeSilently(*ClientDataSet2);
}

void TSelAlbumF1::FillAlbums() {
    requireOpen(*ClientDataSet1, "album list");
    ClientDataSet1->setIndexFieldNames("Group;GroupName");
    if (ClientDataSet2->active()) ClientDataSet2->setIndexFieldNames("Group;GroupName");
    ClientDataSet1->setFilter(groupFilter());
    ClientDataSet1->setFiltered(true);
    fillAlbumTiles(*ClientDataSet1, tessamor::GroupName, tessamor::GroupDesc);
}

void TSelAlbumF1::FillAlbumPhotos(const QString& album) {
    requireOpen(*ClientDataSet2, "album");
    ClientDataSet2->setIndexFieldNames("Group;GroupName");
    ClientDataSet2->setFilter(groupFilter() + " AND [GroupName] = " + filterQuoted(album));
    ClientDataSet2->setFiltered(true);
    fillPhotoTiles(album, *ClientDataSet2, tessamordtl::FileName, tessamordtl::FileDesc, tessamordtl::FilePath);
}
