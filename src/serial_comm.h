#pragma once

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>

// Longest line the link keeps waiting for a separator; beyond it the front is delivered as a line.
inline constexpr qsizetype LIGNE_MAX_OCTETS = 4096;

// Cuts the next line out of `tampon` from offset `debut`. Returns false while no line is complete.
// Otherwise moves `debut` past the line and its whole run of separators and sets `ligne` to the
// decoded, stripped text, which may be empty.
[[nodiscard]] bool couper_ligne(const QByteArray& tampon, qsizetype& debut, QString& ligne);

// Decodes UTF-8, dropping every byte that is not part of a valid sequence.
[[nodiscard]] QString decoder_utf8(const char* octets, qsizetype taille);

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
    std::pair<bool, QString> connecter_port(const QString& port);
    void deconnecter_port();
    [[nodiscard]] bool est_connecte() const;
    QStringList lire_toutes_les_lignes();
    std::optional<QString> lire_donnee();
    void envoyer_commande(const QString& message);
    void envoyer_commande(const QByteArray& message);
    std::pair<bool, QString> reconnexion();

    void _read_into_buffer();
    std::optional<QString> _pop_one_line();

private:
    void surveiller_erreurs(QSerialPort* port);
    void echec_lecture(const QString& description);
    static void relancer_lecture_qt(QSerialPort* port);
    // Empty when every byte was handed over, else the error's description.
    [[nodiscard]] QString ecrire_tout(const QByteArray& octets);

    // Owns the port object. It outlives the handle in serial_conn, so the port can be closed
    // from inside its own error signal without being deleted under it.
    std::unique_ptr<QSerialPort> port_;
    bool lecture_continue_ = false;
};
