#pragma once

#include <QSerialPort>
#include <QString>

struct PeripheriqueSerie;
enum class CausePerte;

// Port failures and devices put in an operator's words. The reasons are French, like the monitor's
// error lines that carry them; the device descriptions are English, like the window's other texts.
namespace diagnostic_port {

enum class RaisonOuverture {
    Acces,       // the account may not open the device
    Occupe,      // another program holds it (Qt's lock file, EBUSY)
    Introuvable, // no such device (any more)
    Autre,
};

[[nodiscard]] RaisonOuverture classer_echec_ouverture(QSerialPort::SerialPortError erreur, const QString& description);
[[nodiscard]] QString raison_echec_ouverture(QSerialPort::SerialPortError erreur, const QString& description);
[[nodiscard]] QString raison_perte(CausePerte cause);

// One line per known field, empty fields left out; empty when nothing is known.
[[nodiscard]] QString description_peripherique(const PeripheriqueSerie& peripherique);
// What tells one adapter from another in a few words: "FT232R USB UART, serial number A50285BI",
// either part alone when only it is known, empty when neither is.
[[nodiscard]] QString resume_peripherique(const PeripheriqueSerie& peripherique);

} // namespace diagnostic_port
