#pragma once

#include "acces_port.h"

// The port through QSerialPort alone, the way every platform has: Qt reads into a buffer of its
// own while the event loop runs, and a poll pulls what the terminal holds on top of it.
class AccesQt final : public AccesPort
{
public:
    // Qt's read buffer: beyond it Qt stops reading until a poll takes some.
    static constexpr qint64 TAMPON_CONTINU = 256 * 1024;

    explicit AccesQt(QSerialPort& port);

    void prendre(QByteArray& octets, qint64 maximum, std::vector<Arrivee>& arrivees) override;
    void tout_prendre(QByteArray& octets, std::vector<Arrivee>& arrivees) override;
    [[nodiscard]] qint64 en_attente() override;
    // Qt tells a hang-up by its error signal, which the link watches.
    [[nodiscard]] int erreur() const override { return 0; }
    [[nodiscard]] EchecEcriture ecrire_tout(const QByteArray& octets, const QDeadlineTimer& echeance) override;
    void arreter() override {}

private:
    // Qt's buffer does not say when its bytes came: they are stamped when taken.
    void noter(QByteArray& octets, const QByteArray& lus, std::vector<Arrivee>& arrivees);

    QSerialPort& port_;
    quint64 lus_ = 0;
};
