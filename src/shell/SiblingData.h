#pragma once
// Layouts of the sibling programs' files, which this program reads (and for the two batch files,
// appends to): the photo-album program's favourites, the file organiser's albums and their
// contents, the personal organiser's schedule and address files with their batch files.
// Fields are read by position, in the order given here.
#include "platform/data/ClientDataSet.h"

namespace quillon {

// Corvella.cds: ID, RecordType (" A" album, "DA" photo of an album), Name, Description, Path,
// LinkName (a photo's album), Priority, Type, SearchWord, Comments, LastUpdated.
QList<FieldDef> corvellaFields();
namespace corvella {
enum Field { ID, RecordType, Name, Description, Path, LinkName, Priority, Type, SearchWord, Comments, LastUpdated };
inline const QString kAlbumRecord = QStringLiteral(" A");
inline const QString kPhotoRecord = QStringLiteral("DA");
}  // namespace corvella

// Tessamor.cds: ID, Group ("Photo Albums" for a photo album), GroupName, GroupDesc, GroupIconPath,
// DateCreated.
QList<FieldDef> tessamorFields();
namespace tessamor {
enum Field { ID, Group, GroupName, GroupDesc, GroupIconPath, DateCreated };
inline const QString kPhotoAlbums = QStringLiteral("Photo Albums");
}  // namespace tessamor

// TessamorDtl.cds: ID, Group, GroupName (the album), FileName, FileDesc, FilePath, DateCreated.
QList<FieldDef> tessamorDetailFields();
namespace tessamordtl {
enum Field { ID, Group, GroupName, FileName, FileDesc, FilePath, DateCreated };
}  // namespace tessamordtl

// Quenloft.cds and the schedule batch file Quenloft2.cds.
QList<FieldDef> scheduleFields();
namespace quenloft {
enum Field { ID, Date, DispDate, BTime, ETime, EventDescription, Event, TitleBkClr, TitleFntClr, SchdBkClr,
             SchdFntClr, LastUpdated };
}  // namespace quenloft

// Marrowby.cds and the address batch file Marrowby2.cds.
QList<FieldDef> addressFields();
namespace marrowby {
enum Field { ID, LastName, FirstName, MiddleName, Salutation, Address, Address2, City, StateProv, ZipCode,
             Phone1, Phone2, Email1, Email2, Comments, Picture, LastUpdated };
}  // namespace marrowby

// Opens a sibling file for reading: reads it when it exists (a damaged file throws DataSetError and
// is left as it is); when it is missing, starts the data set empty from `defs`, so that closing it
// leaves an empty file of that layout behind. The path is first matched case-insensitively within
// its folder (the sibling programs ran on a case-insensitive file system).
void openSiblingFile(ClientDataSet& ds, const QString& path, const QList<FieldDef>& defs);

}  // namespace quillon
