#pragma once
// The country choices of the LinkedIn window's search tabs: 192 names, each entry's object its
// position. The first four and the last three are fixed (the last, "None", means no country).
#include <QStringList>

namespace quillon {

const QStringList& linkedInCountries();
constexpr int kLinkedInNoCountry = 191;

}  // namespace quillon
