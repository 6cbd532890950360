#pragma once

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "acces_port.h"
#include "decoupage.h"
#include "ligne_recue.h"
#include "peripherique_serie.h"

// The one owner of the motor's serial port: opens it, writes commands, cuts received bytes into lines.
class SerialCommunication
{
public:
    SerialCommunication();
    ~SerialCommunication();
    SerialCommunication(const SerialCommunication&) = delete;
    SerialCommunication& operator=(const SerialCommunication&) = delete;

    QString port_com;
    QSerialPort* serial_conn = nullptr; // the open port, or null
    QByteArray _rx_buf;

    [[nodiscard]] QStringList maj_ports_com() const;
    // The ports present with what the system knows of each, in the order of maj_ports_com.
    [[nodiscard]] static QList<PeripheriqueSerie> peripheriques();
    std::pair<bool, QString> connecter_port(const QString& port);
    void deconnecter_port();
    [[nodiscard]] bool est_connecte() const;
    // The complete lines received since the last poll, each with when it arrived.
    QList<LigneRecue> lire_lignes_recues();
    // Their texts alone.
    QStringList lire_toutes_les_lignes();
    std::optional<QString> lire_donnee();
    void envoyer_commande(const QString& message);
    void envoyer_commande(const QByteArray& message);
    std::pair<bool, QString> reconnexion();

    // The way to the port from the next connection on; the platform's first by default.
    void choisir_voie(VoiePort voie) { voie_ = voie; }
    [[nodiscard]] VoiePort voie() const { return voie_; }

    // Why the last connecter_port failed (NoError after a success).
    [[nodiscard]] const EchecOuverture& dernier_echec_ouverture() const { return echec_ouverture_; }
    // Why the link last closed itself; empty until it does, and again after each connection.
    [[nodiscard]] const std::optional<PerteLiaison>& derniere_perte() const { return perte_; }

    // Bytes received that the next poll will take (tests wait on it: the motor's bytes arrive
    // asynchronously).
    [[nodiscard]] qint64 octets_en_attente();

    void _read_into_buffer();
    std::optional<QString> _pop_one_line();

private:
    void surveiller_erreurs(QSerialPort* port);
    void echec_lecture(const QString& description);
    void perdre(CausePerte cause, const QString& description);
    // Moves every byte the open link holds (what reads it, the terminal) into _rx_buf.
    void recueillir();
    void fermer(bool vider_sortie);
    // When the byte at `position` of _rx_buf arrived; now when that is not known.
    [[nodiscard]] qint64 arrivee(qsizetype position) const;
    // The first `n` bytes of _rx_buf are taken out.
    void consommer(qsizetype n);

    VoiePort voie_;
    // Owns the port object. It outlives the handle in serial_conn, so the port can be closed
    // from inside its own error signal without being deleted under it; so does its access, which
    // may be the one waiting on it then.
    std::unique_ptr<QSerialPort> port_;
    std::unique_ptr<AccesPort> acces_;
    std::vector<AccesPort::Arrivee> arrivees_; // of the bytes from flux_debut_ on
    quint64 flux_debut_ = 0; // where _rx_buf begins in the port's stream
    EchecOuverture echec_ouverture_;
    std::optional<PerteLiaison> perte_;
    bool ecriture_en_cours_ = false; // a failure signalled during a write is the write's
};
