#include "acces_qt.h"

#include <QDateTime>

#include <algorithm>
#include <cerrno>

AccesQt::AccesQt(QSerialPort& port)
    : port_(port)
{
    port_.setReadBufferSize(TAMPON_CONTINU);
}

// An error met while waiting closes the port through the link's handler: the loops stop there.
void AccesQt::prendre(QByteArray& octets, qint64 maximum, std::vector<Arrivee>& arrivees)
{
    while (port_.isOpen() && port_.bytesAvailable() < maximum && port_.waitForReadyRead(0)) {
    }
    if (port_.isOpen())
        noter(octets, port_.read(maximum), arrivees);
}

void AccesQt::tout_prendre(QByteArray& octets, std::vector<Arrivee>& arrivees)
{
    // Closing empties Qt's read buffer, and what the terminal still holds goes with the port: take
    // both, in turn, until the terminal has no more.
    do
        noter(octets, port_.readAll(), arrivees);
    while (port_.waitForReadyRead(0));
}

qint64 AccesQt::en_attente()
{
    while (port_.isOpen() && port_.waitForReadyRead(0)) {
    }
    return port_.isOpen() ? port_.bytesAvailable() : 0;
}

AccesPort::EchecEcriture AccesQt::ecrire_tout(const QByteArray& octets, const QDeadlineTimer& echeance)
{
    // One waitForBytesWritten returns as soon as any chunk went out: wait until all of it has.
    // A device that went away fails here as it does on the descriptor: EIO.
    if (port_.write(octets) != octets.size())
        return {qt_error_string(EIO), false};
    while (port_.bytesToWrite() > 0) {
        if (echeance.hasExpired())
            return {QStringLiteral("Operation timed out"), true};
        if (!port_.waitForBytesWritten(static_cast<int>(std::max<qint64>(1, echeance.remainingTime())))
            && port_.error() != QSerialPort::TimeoutError && port_.error() != QSerialPort::NoError)
            return {qt_error_string(EIO), false};
    }
    return {};
}

void AccesQt::noter(QByteArray& octets, const QByteArray& lus, std::vector<Arrivee>& arrivees)
{
    if (lus.isEmpty())
        return;
    octets.append(lus);
    lus_ += static_cast<quint64>(lus.size());
    arrivees.push_back({lus_, QDateTime::currentMSecsSinceEpoch()});
}
