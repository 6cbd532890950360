#pragma once

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "lecteur_port.h"


// Longest line the link keeps waiting for a separator; beyond it the front is delivered as a line.
inline constexpr qsizetype LIGNE_MAX_OCTETS = 4096;

// Cuts the next line out of `tampon` from offset `debut`. Returns false while no line is complete.
// Otherwise moves `debut` past the line and its whole run of separators and sets `ligne` to the
// decoded, stripped text, which may be empty.
[[nodiscard]] bool couper_ligne(const QByteArray& tampon, qsizetype& debut, QString& ligne);

// Decodes UTF-8, dropping every byte that is not part of a valid sequence.
[[nodiscard]] QString decoder_utf8(const char* octets, qsizetype taille);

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
    QStringList lire_toutes_les_lignes();
    std::optional<QString> lire_donnee();
    void envoyer_commande(const QString& message);
    void envoyer_commande(const QByteArray& message);
    std::pair<bool, QString> reconnexion();

    // Why the last connecter_port failed (NoError after a success).
    [[nodiscard]] const EchecOuverture& dernier_echec_ouverture() const { return echec_ouverture_; }
    // Why the link last closed itself; empty until it does, and again after each connection.
    [[nodiscard]] const std::optional<PerteLiaison>& derniere_perte() const { return perte_; }

    // When each line of the last lire_toutes_les_lignes arrived (ms since the epoch: the read that
    // brought its last byte), on the descriptor path; empty where that is not known.
    [[nodiscard]] const QList<qint64>& arrivees() const { return arrivees_lignes_; }

    // Bytes received that the next poll will take (tests wait on it: the motor's bytes arrive
    // asynchronously).
    [[nodiscard]] qint64 octets_en_attente();

    void _read_into_buffer();
    std::optional<QString> _pop_one_line();

private:
    void surveiller_erreurs(QSerialPort* port);
    void echec_lecture(const QString& description);
    void perdre(CausePerte cause, const QString& description);
    // Moves every byte the open link holds (reader, Qt's buffer, the terminal) into _rx_buf.
    void recueillir();
    void fermer(bool vider_sortie);
    // When the byte at `position` of _rx_buf arrived; now when that is not known.
    [[nodiscard]] qint64 arrivee(qsizetype position) const;
    // The first `n` bytes of _rx_buf are taken out.
    void consommer(qsizetype n);
    struct EchecEcriture
    {
        QString description; // empty when every byte was handed over
        bool delai_depasse = false;
    };
    [[nodiscard]] EchecEcriture ecrire_tout(const QByteArray& octets);

    // Owns the port object. It outlives the handle in serial_conn, so the port can be closed
    // from inside its own error signal without being deleted under it.
    std::unique_ptr<QSerialPort> port_;
    std::unique_ptr<LecteurPort> lecteur_; // Unix: drains the open port's descriptor
    std::vector<LecteurPort::Arrivee> arrivees_; // of the bytes from flux_debut_ on
    quint64 flux_debut_ = 0; // where _rx_buf begins in the port's stream
    QList<qint64> arrivees_lignes_;
    EchecOuverture echec_ouverture_;
    std::optional<PerteLiaison> perte_;
    bool ecriture_en_cours_ = false; // Qt path: a failure signalled during a write is the write's
};
