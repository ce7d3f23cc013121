#pragma once
#include <QString>

namespace quillon {

// Applies a style file (a Qt style sheet) to the whole application, also to windows created later.
// Images the file names with a relative url() are taken from the file's own folder (the arrow
// pictures lie beside the style files). Returns false, changing nothing, when the file cannot be
// read. Applying the file already in force (same path, same content) does nothing.
bool applyStyleFile(const QString& path);

// The style file in force, empty when none was applied.
QString appliedStyleFile();

// `sheet` with every relative url() made to name a file in `folder`; absolute paths and Qt
// resource paths (":/...") stay as they are.
QString styleSheetFromFolder(const QString& sheet, const QString& folder);

}  // namespace quillon
