#include "serial_comm.h"

#include "console.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QScopedValueRollback>
#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>
#include <exception>

namespace {

constexpr qint32 BAUD = 115200;
constexpr int DELAI_ECRITURE_MS = 500;

// One poll takes at most this much, so a flood can neither hold the window nor swell its memory;
// the rest waits for the next poll.
constexpr qint64 LECTURE_MAX_PAR_RELEVE = 64 * 1024;

} // namespace

SerialCommunication::SerialCommunication()
    : port_com(QStringLiteral("Aucun"))
    , voie_(acces_port::voies().constFirst())
{
}

// Closed through the link's own path, so no signal of the closing port reaches a handler.
SerialCommunication::~SerialCommunication()
{
    deconnecter_port();
}

QList<PeripheriqueSerie> SerialCommunication::peripheriques()
{
    QList<PeripheriqueSerie> liste;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports) {
        PeripheriqueSerie peripherique{info.portName(), info.description(), info.manufacturer(), info.serialNumber(),
                                       std::nullopt, std::nullopt};
        if (info.hasVendorIdentifier())
            peripherique.vendeur_usb = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            peripherique.produit_usb = info.productIdentifier();
        liste.append(peripherique);
    }
    return liste;
}

QStringList SerialCommunication::maj_ports_com() const
{
    QStringList noms;
    for (const PeripheriqueSerie& peripherique : peripheriques())
        noms.append(peripherique.nom);
    return noms;
}

std::pair<bool, QString> SerialCommunication::connecter_port(const QString& nom)
{
    const QString port = nom; // `nom` may be port_com itself, which closing resets
    if (port.isEmpty() || port.toLower().startsWith(QStringLiteral("sélectionner")))
        return {false, QStringLiteral("Aucun port sélectionné")};

    deconnecter_port();
    perte_.reset();

    acces_.reset();
    port_ = std::make_unique<QSerialPort>();
    port_->setPortName(port);
    port_->setBaudRate(BAUD);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!port_->open(QIODevice::ReadWrite)) {
        echec_ouverture_ = {port_->error(), port_->errorString()};
        port_.reset();
        return {false, QStringLiteral("Erreur de connexion : ") + echec_ouverture_.description};
    }
    echec_ouverture_ = {};
    acces_ = acces_port::creer(voie_, *port_);
    surveiller_erreurs(port_.get());
    serial_conn = port_.get();
    port_com = port;
    _rx_buf.clear();
    arrivees_.clear();
    flux_debut_ = 0;
    return {true, QStringLiteral("Connecté au port ") + port};
}

void SerialCommunication::surveiller_erreurs(QSerialPort* port)
{
    QObject::connect(port, &QSerialPort::errorOccurred, port, [this, port](QSerialPort::SerialPortError erreur) {
        // A hang-up or unplug leaves the port "open" and Qt signals it in a busy loop: close at once.
        // During a write the failure is the write's own, told by envoyer_commande.
        const bool perte = erreur == QSerialPort::ReadError || erreur == QSerialPort::ResourceError
                           || erreur == QSerialPort::WriteError;
        if (!perte || port != serial_conn || ecriture_en_cours_)
            return;
        // Qt's text here may be a stale errno ("Invalid argument"); the device stopped answering,
        // which the descriptor reads as EIO: the same words whatever the way to the port.
        echec_lecture(qt_error_string(EIO));
    });
}

void SerialCommunication::echec_lecture(const QString& description)
{
    console::ecrire(QStringLiteral("Erreur lecture port série : ") + description);
    perdre(CausePerte::Disparu, description);
}

void SerialCommunication::perdre(CausePerte cause, const QString& description)
{
    perte_ = PerteLiaison{port_com, cause, description};
    recueillir();
    // Bytes still queued for a motor that no longer reads would hold up the close.
    fermer(cause == CausePerte::DelaiEcriture);
}

void SerialCommunication::recueillir()
{
    // The motor's last words matter most: whatever the link holds goes to _rx_buf, which the next
    // poll cuts into lines even though the port is closed by then. Meanwhile the port is out of
    // serial_conn, so a failure found while draining it reaches no handler: it is this very loss.
    if (!serial_conn)
        return;
    const QScopedValueRollback<QSerialPort*> hors_du_lien(serial_conn, nullptr);
    acces_->tout_prendre(_rx_buf, arrivees_);
}

void SerialCommunication::deconnecter_port()
{
    fermer(false);
    consommer(_rx_buf.size()); // the operator closed it: nothing more is shown from it
}

void SerialCommunication::fermer(bool vider_sortie)
{
    if (!serial_conn)
        return;
    // Out of serial_conn first: whatever the port signals while it closes reaches no handler.
    QSerialPort* port = serial_conn;
    serial_conn = nullptr;
    port_com = QStringLiteral("Aucun");
    acces_->arreter();
    if (port->isOpen()) {
        if (vider_sortie)
            port->clear(QSerialPort::Output);
        port->clearError();
        port->close();
        // A line that already went away may fail to restore its settings; that is not news.
        const auto erreur = port->error();
        if (erreur != QSerialPort::NoError && erreur != QSerialPort::ReadError
            && erreur != QSerialPort::ResourceError)
            console::ecrire(QStringLiteral("Erreur lors de la fermeture du port : ") + port->errorString());
    }
}

bool SerialCommunication::est_connecte() const
{
    return serial_conn && serial_conn->isOpen();
}

void SerialCommunication::_read_into_buffer()
{
    if (!est_connecte())
        return;
    // An error on the way may close the link through its handler.
    acces_->prendre(_rx_buf, LECTURE_MAX_PAR_RELEVE, arrivees_);
    // A hang-up the access found itself is told once it holds every byte that came before it.
    if (const int erreur = est_connecte() ? acces_->erreur() : 0; erreur != 0)
        echec_lecture(qt_error_string(erreur));
}

qint64 SerialCommunication::octets_en_attente()
{
    return est_connecte() ? acces_->en_attente() : 0;
}

std::optional<QString> SerialCommunication::_pop_one_line()
{
    qsizetype debut = 0;
    QString ligne;
    if (!couper_ligne(_rx_buf, debut, ligne))
        return std::nullopt;
    consommer(debut);
    if (ligne.isEmpty())
        return std::nullopt;
    return ligne;
}

QList<LigneRecue> SerialCommunication::lire_lignes_recues()
{
    QList<LigneRecue> lignes;
    // Closed, the link may still hold what it gathered when it closed itself.
    if (!est_connecte() && _rx_buf.isEmpty())
        return lignes;
    qsizetype debut = 0;
    try {
        _read_into_buffer();
        // Cut with an offset and drop the consumed front once: a large batch stays linear.
        QString ligne;
        while (couper_ligne(_rx_buf, debut, ligne)) {
            if (!ligne.isEmpty())
                lignes.append({ligne, arrivee(debut - 1)});
        }
    } catch (const std::exception& e) {
        console::ecrire(QStringLiteral("Erreur lecture lignes : ") + QString::fromLocal8Bit(e.what()));
        deconnecter_port();
        debut = 0;
    }
    consommer(debut);
    if (!est_connecte() && !_rx_buf.isEmpty()) {
        // A motor that died mid-line: its unterminated last line is shown as it is, once.
        const QString reste = sans_blancs_de_ligne(decoder_utf8(_rx_buf.constData(), _rx_buf.size()));
        if (!reste.isEmpty())
            lignes.append({reste, arrivee(_rx_buf.size() - 1)});
        consommer(_rx_buf.size());
    }
    return lignes;
}

QStringList SerialCommunication::lire_toutes_les_lignes()
{
    return textes(lire_lignes_recues());
}

qint64 SerialCommunication::arrivee(qsizetype position) const
{
    const quint64 octet = flux_debut_ + static_cast<quint64>(position);
    const auto trouvee = std::upper_bound(arrivees_.cbegin(), arrivees_.cend(), octet,
                                          [](quint64 o, const AccesPort::Arrivee& a) { return o < a.fin; });
    return trouvee != arrivees_.cend() ? trouvee->ms : QDateTime::currentMSecsSinceEpoch();
}

void SerialCommunication::consommer(qsizetype n)
{
    _rx_buf.remove(0, n);
    flux_debut_ += static_cast<quint64>(n);
    std::erase_if(arrivees_, [this](const AccesPort::Arrivee& a) { return a.fin <= flux_debut_; });
}

std::optional<QString> SerialCommunication::lire_donnee()
{
    if (!est_connecte())
        return std::nullopt;
    try {
        _read_into_buffer();
        qsizetype debut = 0;
        QString ligne;
        bool trouve = false;
        while (!trouve && couper_ligne(_rx_buf, debut, ligne))
            trouve = !ligne.isEmpty();
        consommer(debut);
        if (trouve)
            return ligne;
    } catch (const std::exception& e) {
        console::ecrire(QStringLiteral("Erreur lecture donnée : ") + QString::fromLocal8Bit(e.what()));
        deconnecter_port();
    }
    return std::nullopt;
}

void SerialCommunication::envoyer_commande(const QString& message)
{
    envoyer_commande(message.toUtf8());
}

void SerialCommunication::envoyer_commande(const QByteArray& message)
{
    if (!est_connecte()) {
        console::ecrire(QStringLiteral("Port série non connecté"));
        return;
    }
    const QScopedValueRollback ecriture(ecriture_en_cours_, true);
    const AccesPort::EchecEcriture echec = acces_->ecrire_tout(message, QDeadlineTimer(DELAI_ECRITURE_MS));
    if (!echec.description.isEmpty()) {
        console::ecrire(QStringLiteral("Erreur envoi commande: ") + echec.description);
        perdre(echec.delai_depasse ? CausePerte::DelaiEcriture : CausePerte::Disparu, echec.description);
    }
}

std::pair<bool, QString> SerialCommunication::reconnexion()
{
    if (port_com != QStringLiteral("Aucun"))
        return connecter_port(port_com);
    return {false, QStringLiteral("Aucun port précédent à reconnecter")};
}
