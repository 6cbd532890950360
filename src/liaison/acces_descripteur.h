#pragma once

#include "acces_port.h"
#include "lecteur_port.h"

#include <memory>

// The port through its descriptor (Unix): a thread of the link's own reads it as soon as bytes
// arrive (LecteurPort), and writes go straight to it. Qt only opens, configures and closes it.
class AccesDescripteur final : public AccesPort
{
public:
    explicit AccesDescripteur(QSerialPort& port);

    void prendre(QByteArray& octets, qint64 maximum, std::vector<Arrivee>& arrivees) override;
    void tout_prendre(QByteArray& octets, std::vector<Arrivee>& arrivees) override;
    [[nodiscard]] qint64 en_attente() override;
    [[nodiscard]] int erreur() const override;
    [[nodiscard]] EchecEcriture ecrire_tout(const QByteArray& octets, const QDeadlineTimer& echeance) override;
    void arreter() override;

private:
    int descripteur_;
    std::unique_ptr<LecteurPort> lecteur_; // null once stopped
};
