#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QSerialPort>
#include <QString>

#include <memory>
#include <vector>

// How the link reaches an open port: reading, writing, and what it still holds when it closes.
// The link opens, configures and closes the port itself; an access only moves its bytes.
class AccesPort
{
public:
    // Bytes of the port's stream up to `fin` (counted from the first byte read after the opening)
    // had all arrived at `ms` (ms since the epoch).
    struct Arrivee
    {
        quint64 fin = 0;
        qint64 ms = 0;
    };

    struct EchecEcriture
    {
        QString description; // empty when every byte was handed over
        bool delai_depasse = false;
    };

    AccesPort() = default;
    virtual ~AccesPort() = default;
    AccesPort(const AccesPort&) = delete;
    AccesPort& operator=(const AccesPort&) = delete;

    // Appends at most `maximum` of the oldest bytes received to `octets`, and when they arrived to
    // `arrivees`. Never waits.
    virtual void prendre(QByteArray& octets, qint64 maximum, std::vector<Arrivee>& arrivees) = 0;
    // Appends every byte received or still in the terminal: what a link that closes itself must
    // not lose. Reading ends with it.
    virtual void tout_prendre(QByteArray& octets, std::vector<Arrivee>& arrivees) = 0;
    // Bytes received that the next prendre would take, up to its maximum.
    [[nodiscard]] virtual qint64 en_attente() = 0;
    // The errno that ended the reading (a hang-up), once every byte before it was taken; else 0.
    [[nodiscard]] virtual int erreur() const = 0;
    // Hands every byte of `octets` to the port before `echeance`.
    [[nodiscard]] virtual EchecEcriture ecrire_tout(const QByteArray& octets, const QDeadlineTimer& echeance) = 0;
    // Reading stops before the port closes; nothing else is asked of the access after it.
    virtual void arreter() = 0;
};

// The ways to a port. The descriptor reads on a thread of the link's own, so that nothing the
// window's thread does holds the motor back; QSerialPort reads when the event loop runs or a poll
// asks.
enum class VoiePort {
    Descripteur,
    Qt,
};

namespace acces_port {

// The ways this platform has; the first is the one the link takes unless told otherwise.
[[nodiscard]] QList<VoiePort> voies();
[[nodiscard]] QString nom(VoiePort voie);
// The access to `port`, which is open and outlives it.
[[nodiscard]] std::unique_ptr<AccesPort> creer(VoiePort voie, QSerialPort& port);

} // namespace acces_port
