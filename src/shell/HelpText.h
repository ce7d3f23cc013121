#pragma once
#include <QString>

namespace quillon {
// The built-in help, one topic per window or tab (1 to 10 and 12); empty for any other number.
QString helpTopicText(int topic);
}
