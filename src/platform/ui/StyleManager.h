#pragma once
#include <QString>

namespace quillon {

// Applies a style file (a Qt style sheet) to the whole application, also to windows created later.
// Returns false, changing nothing, when the file cannot be read. Applying the file already in force
// (same path, same content) does nothing.
bool applyStyleFile(const QString& path);

// The style file in force, empty when none was applied.
QString appliedStyleFile();

}  // namespace quillon
