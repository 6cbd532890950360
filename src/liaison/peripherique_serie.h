#pragma once

#include <QSerialPort>
#include <QString>

#include <optional>

// What the link tells of a serial device: what the system knows of it, and why it could not be
// opened or was lost.

// What the system knows of a serial device; empty fields are unknown.
struct PeripheriqueSerie
{
    QString nom; // the name the link opens
    QString description;
    QString fabricant;
    QString numero_serie;
    std::optional<quint16> vendeur_usb;
    std::optional<quint16> produit_usb;
};

// Why the link closed itself.
enum class CausePerte {
    Disparu,        // a hang-up, an unplug, a device switched off
    DelaiEcriture,  // the motor stopped taking bytes within the write time-out
};

struct PerteLiaison
{
    QString port;
    CausePerte cause = CausePerte::Disparu;
    QString description; // the platform's own text
};

struct EchecOuverture
{
    QSerialPort::SerialPortError erreur = QSerialPort::NoError;
    QString description; // the platform's own text
};
