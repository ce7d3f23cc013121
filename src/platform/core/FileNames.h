#pragma once
#include <QString>

namespace quillon {

// The sibling programs ran on a case-insensitive file system, so a file name we force or derive
// ("corvella.cds") must find "Corvella.cds". Returns the path with the real name of the file in that
// folder whose name matches case-insensitively (an exact match wins); the path unchanged when none does.
QString resolveCaseInsensitive(const QString& path);

}  // namespace quillon
