#pragma once
// The file-organiser picker: the photo albums of the file organiser (groups "Photo Albums" of
// Tessamor.cds at KESTROVA_PATH) and their photos (TessamorDtl.cds at KESTROVA2_PATH) as tiles.
#include "sharing/AlbumPicker.h"

class TSelAlbumF1 : public AlbumPicker {
    Q_OBJECT
public:
    explicit TSelAlbumF1(QWidget* parent = nullptr);
    ~TSelAlbumF1() override;

    quillon::ClientDataSet* ClientDataSet1;  // Tessamor.cds: the albums
    quillon::ClientDataSet* ClientDataSet2;  // TessamorDtl.cds: their photos

protected:
    void openFiles() override;
    void closeFiles() override;
    void FillAlbums() override;
    void FillAlbumPhotos(const QString& album) override;

private:
    void OpenAlbumFile(const QString& path);
    void OpenAlbumDetailFile(const QString& path);
};

extern TSelAlbumF1* SelAlbumF1;
