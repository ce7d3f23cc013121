#include "sharing/SelAlbumLM.h"

#include "platform/data/ClientDataSet.h"
#include "shell/QuillonM.h"
#include "shell/SiblingData.h"

using namespace quillon;

TSelAlbum1* SelAlbum1 = nullptr;

TSelAlbum1::TSelAlbum1(QWidget* parent)
    : AlbumPicker("SelAlbum1", QStringLiteral("Select Photo Album from Lumaret"), "LM", parent),
      ClientDataSet1(new ClientDataSet("Corvella", this)) {
    ClientDataSet1->setFieldDefs(corvellaFields());
}

TSelAlbum1::~TSelAlbum1() { closeSilently(*ClientDataSet1); }

void TSelAlbum1::openFiles() { OpenAlbumFile(Quillon1 ? Quillon1->LUMARET_PATH : QString()); }

void TSelAlbum1::OpenAlbumFile(const QString& path) {
    openSilently([&] {
        openSiblingFile(*ClientDataSet1, path, corvellaFields());
        if (ClientDataSet1->recordCount() > 0) FillAlbums();
    });
}

void TSelAlbum1::closeFiles() { closeSilently(*ClientDataSet1); }

void TSelAlbum1::FillAlbums() {
    requireOpen(*ClientDataSet1, "album list");
    ClientDataSet1->setIndexFieldNames("RecordType;Name");
    ClientDataSet1->setFilter("[RecordType] = " + filterQuoted(corvella::kAlbumRecord));
    ClientDataSet1->setFiltered(true);
    fillAlbumTiles(*ClientDataSet1, corvella::Name, corvella::Description);
}

void TSelAlbum1::FillAlbumPhotos(const QString& album) {
    requireOpen(*ClientDataSet1, "album");
    ClientDataSet1->setIndexFieldNames("RecordType;LinkName");
    ClientDataSet1->setFilter("[RecordType] = " + filterQuoted(corvella::kPhotoRecord) +
                              " AND [LinkName] = " + filterQuoted(album));
    ClientDataSet1->setFiltered(true);
    fillPhotoTiles(album, *ClientDataSet1, corvella::Name, corvella::Description, corvella::Path);
}
