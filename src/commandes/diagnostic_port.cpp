/*
 * Turns a failed open, a lost link or a device's details into text for the operator. An open
 * failure is first sorted into a RaisonOuverture from Qt's code and description together, then
 * worded. The device functions trim the fields they show and skip blank ones. Nothing here keeps
 * state.
 */
#include "diagnostic_port.h"

#include "serial_comm.h"

#include <QStringList>

#include <cerrno>

namespace diagnostic_port {

RaisonOuverture classer_echec_ouverture(QSerialPort::SerialPortError erreur, const QString& description)
{
    // Qt reports both a lock held by another program and a device the account may not open as
    // PermissionError: only the description tells them apart.
    const bool occupe = description.contains(QLatin1String("lock"), Qt::CaseInsensitive)
                        || description == qt_error_string(EBUSY);
    // Tested before the permission case: a held lock also comes as PermissionError and would
    // otherwise be explained as missing rights.
    if (occupe || erreur == QSerialPort::OpenError)
        return RaisonOuverture::Occupe;
    // The system's text for the errno counts as well as Qt's code, so a missing device is
    // recognised under a more general code too.
    if (erreur == QSerialPort::DeviceNotFoundError || description == qt_error_string(ENOENT)
        || description == qt_error_string(ENODEV) || description == qt_error_string(ENXIO))
        return RaisonOuverture::Introuvable;
    if (erreur == QSerialPort::PermissionError || description == qt_error_string(EACCES)
        || description == qt_error_string(EPERM))
        return RaisonOuverture::Acces;
    return RaisonOuverture::Autre;
}

QString raison_echec_ouverture(QSerialPort::SerialPortError erreur, const QString& description)
{
    switch (classer_echec_ouverture(erreur, description)) {
    case RaisonOuverture::Acces:
        return QStringLiteral("accès refusé : ce compte n'a pas le droit d'ouvrir le port. Il doit appartenir au "
                              "groupe dialout (sudo adduser $USER dialout), puis il faut se reconnecter.");
    case RaisonOuverture::Occupe:
        return QStringLiteral("port occupé : il est déjà utilisé par un autre programme (une autre console, un "
                              "terminal).");
    case RaisonOuverture::Introuvable:
        return QStringLiteral("périphérique introuvable : est-il débranché ?");
    case RaisonOuverture::Autre:
        break;
    }
    // Only Autre gets here: with no wording of its own, it shows the description it came with.
    return description.isEmpty() ? QStringLiteral("erreur inconnue") : description;
}

QString raison_perte(CausePerte cause)
{
    switch (cause) {
    case CausePerte::DelaiEcriture:
        return QStringLiteral("le moteur ne prend plus les commandes (délai d'écriture dépassé).");
    case CausePerte::Disparu:
        // Without a default label, a compiler can warn about an enumerator left out of the switch.
        break;
    }
    return QStringLiteral("le périphérique a disparu (débranché ou éteint ?).");
}

QString description_peripherique(const PeripheriqueSerie& peripherique)
{
    QStringList lignes;
    auto ajouter = [&lignes](const char* champ, const QString& valeur) {
        if (!valeur.trimmed().isEmpty())
            lignes << QLatin1String(champ) + valeur.trimmed();
    };
    // Four digits, padded with zeros: 1027 gives "0403". An absent id gives an empty string, which
    // ajouter then skips, while an id of 0 still shows as "0000".
    auto hexa = [](const std::optional<quint16>& id) {
        return id ? QStringLiteral("%1").arg(*id, 4, 16, QLatin1Char('0')) : QString();
    };
    ajouter("Description: ", peripherique.description);
    ajouter("Manufacturer: ", peripherique.fabricant);
    ajouter("Serial number: ", peripherique.numero_serie);
    ajouter("USB vendor ID: ", hexa(peripherique.vendeur_usb));
    ajouter("USB product ID: ", hexa(peripherique.produit_usb));
    return lignes.join(u'\n');
}

QString resume_peripherique(const PeripheriqueSerie& peripherique)
{
    QStringList parties;
    if (!peripherique.description.trimmed().isEmpty())
        parties << peripherique.description.trimmed();
    if (!peripherique.numero_serie.trimmed().isEmpty())
        parties << QStringLiteral("serial number ") + peripherique.numero_serie.trimmed();
    // The comma appears only between two parts, never beside a lone one.
    return parties.join(QStringLiteral(", "));
}

} // namespace diagnostic_port
