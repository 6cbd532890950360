/*
 * Lists, names and builds the ways to reach a port. The descriptor is compiled in on Unix only;
 * asked for elsewhere, it gives the Qt access.
 */
#include "acces_port.h"

#include "acces_qt.h"

// The one place that says which ways to a port exist here.
#if defined(Q_OS_UNIX)
#include "acces_descripteur.h"
#define PXR30_ACCES_DESCRIPTEUR 1
#endif

QList<VoiePort> acces_port::voies()
{
#ifdef PXR30_ACCES_DESCRIPTEUR
    return {VoiePort::Descripteur, VoiePort::Qt};
#else
    return {VoiePort::Qt};
#endif
}

QString acces_port::nom(VoiePort voie)
{
    return voie == VoiePort::Descripteur ? QStringLiteral("descripteur") : QStringLiteral("qt");
}

std::unique_ptr<AccesPort> acces_port::creer(VoiePort voie, QSerialPort& port)
{
#ifdef PXR30_ACCES_DESCRIPTEUR
    if (voie == VoiePort::Descripteur)
        return std::make_unique<AccesDescripteur>(port);
#endif
    // Without the descriptor nothing else reads `voie`, which would draw an unused parameter
    // warning.
    Q_UNUSED(voie);
    return std::make_unique<AccesQt>(port);
}
