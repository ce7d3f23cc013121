#pragma once
// What the two album pickers share: the window (tool bar, tile list, status line), the two levels
// (albums, then the photos of one album behind a "." tile), marking photos through their badge, the
// Select/SelectAll/Close/Help buttons and the result the photo windows read after the picker closed.
// Each picker says where its albums and photos come from.
#include "platform/ui/TileList.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;

namespace quillon {
class ClientDataSet;
}

class AlbumPicker : public QDialog {
    Q_OBJECT
public:
    // --- result, read after the picker has closed ---------------------------------------------
    bool CANCEL_FLG = true;   // false once the user chose (either Select button)
    QString CURALBUM;         // the album whose photos were shown last (kept across showings)
    QString CURALBUM_DESC;    // the description of the album last opened by a click
    // The chosen photos: the tiles marked "Selected" whose data string names an existing file
    // (caption = photo name, detail notes = description, data string = path).
    QList<quillon::Tile> chosenPhotos() const;

    // --- controls -----------------------------------------------------------------------------
    QWidget* ToolBar1;
    QPushButton* SelectBtn;   // "Select" at the album level, "SelectAll" at the photo level
    QPushButton* SelectBtn2;  // "Select", shown at the photo level only
    QPushButton* CloseBtn;
    QPushButton* HelpBtn;
    quillon::TileList* TileList1;
    QWidget* StatusBar1;
    QLabel* Label2;  // the album opened
    QLabel* Label1;  // the main window's clock writes the time here

    // --- handlers -------------------------------------------------------------------------------
    void FormShow();
    void FormClose();
    void TileList1TileClick(int index);  // -1 or an empty list: nothing; past the end: an error
    void TileList1CustomizeTile(const quillon::Tile& tile, quillon::TileLook& look);
    void TileList1CustomizeTileBadge(const quillon::Tile& tile, quillon::TileLook& look);
    void SelectBtnClick();
    void SelectBtn2Click();
    void CloseBtnClick();
    void HelpBtnClick();

    static const QString kSelected;  // the badge of a marked photo

protected:
    AlbumPicker(const QString& objectName, const QString& caption, const QString& helpCode, QWidget* parent);

    // Opens the picker's files (a missing one starts empty and is written at close; a damaged one
    // is left alone and its failure dropped) and fills the album tiles when there are albums.
    virtual void openFiles() = 0;
    // Closes the files; failures are dropped.
    virtual void closeFiles() = 0;
    virtual void FillAlbums() = 0;
    virtual void FillAlbumPhotos(const QString& album) = 0;

    // The album level: tiles replaced by one tile per distinct album name of `ds`'s visible
    // records (which follow the index, so repeated names are neighbours).
    void fillAlbumTiles(quillon::ClientDataSet& ds, int namePos, int descPos);
    // The photo level of `album`: the "." tile, then one tile per visible record of `ds`.
    void fillPhotoTiles(const QString& album, quillon::ClientDataSet& ds, int namePos, int descPos, int pathPos);
    void addAlbumTile(const QString& name, const QString& description);
    void addPhotoTile(const QString& name, const QString& description, const QString& path);
    // Throws a clear error when `ds` is not open (its file could not be read at the showing).
    static void requireOpen(quillon::ClientDataSet& ds, const QString& whatFor);
    // Runs `open`, dropping its failure (the picker then shows what it has: no tiles).
    static void openSilently(const std::function<void()>& open);
    static void closeSilently(quillon::ClientDataSet& ds);

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QString iconPath(const QString& name) const;  // empty when the icon file is missing
    void markTile(int index, const QString& badge);

    QString helpCode_;
    bool SELECT_FLG = false;    // the photo tiles are being rebuilt all marked
    bool albumOpened_ = false;  // an album's photos were shown at least once
};

// The badge of a photo at `path`: its extension in upper case without the dot ("" when none).
QString photoBadge(const QString& path);
