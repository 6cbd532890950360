#pragma once

#include <QString>

namespace console {

// One line on standard output, UTF-8, flushed at once so that a reading process sees it as it happens.
void ecrire(const QString& ligne);

} // namespace console
