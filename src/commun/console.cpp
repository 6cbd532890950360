/*
 * Writes the line and its LF in one fwrite, then flushes standard output.
 */
#include "console.h"

#include <cstdio>

namespace console {

void ecrire(const QString& ligne)
{
    QByteArray octets = ligne.toUtf8();
    octets.append('\n');
    std::fwrite(octets.constData(), 1, static_cast<std::size_t>(octets.size()), stdout);
    std::fflush(stdout);
}

} // namespace console
