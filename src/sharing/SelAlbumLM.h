#pragma once
// The photo-album picker: the albums of the photo-album program's favourites file (Corvella.cds at
// the main window's LUMARET_PATH) and their photos as tiles.
#include "sharing/AlbumPicker.h"

class TSelAlbum1 : public AlbumPicker {
    Q_OBJECT
public:
    explicit TSelAlbum1(QWidget* parent = nullptr);
    ~TSelAlbum1() override;

    quillon::ClientDataSet* ClientDataSet1;  // Corvella.cds, open only while the picker is shown

protected:
    void openFiles() override;
    void closeFiles() override;
    void FillAlbums() override;
    void FillAlbumPhotos(const QString& album) override;

private:
    void OpenAlbumFile(const QString& path);
};

extern TSelAlbum1* SelAlbum1;
