#include "serial_comm.h"

#include "console.h"
#include "lecteur_port.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>
#include <exception>

// On Unix the link reads and writes the port's descriptor itself; elsewhere, or when built with
// PXR30_LIAISON_QT, it goes through QSerialPort alone.
#if defined(Q_OS_UNIX) && !defined(PXR30_LIAISON_QT)
#define PXR30_DESCRIPTEUR 1
#include <QSocketNotifier>

#include <poll.h>
#include <unistd.h>
#endif

#ifndef PXR30_DESCRIPTEUR
#include <QScopedValueRollback>
#endif

namespace {

constexpr qint32 BAUD = 115200;
constexpr int DELAI_ECRITURE_MS = 500;

// Reading: on Unix a thread of the link drains the descriptor (LecteurPort) and Qt never reads;
// elsewhere Qt reads continuously into a buffer of this size.
#ifndef PXR30_DESCRIPTEUR
constexpr qint64 TAMPON_CONTINU = 256 * 1024;
#endif
// One poll takes at most this much, so a flood can neither hold the window nor swell its memory;
// the rest waits for the next poll.
constexpr qint64 LECTURE_MAX_PAR_RELEVE = 64 * 1024;

constexpr bool est_separateur(char c) { return c == '\n' || c == '\r'; }
constexpr bool est_suite_utf8(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at p (at most `reste` bytes), or 0 when the byte at p starts none.
int longueur_sequence(const unsigned char* p, qsizetype reste)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    int longueur = 0;
    unsigned char bas = 0x80;
    unsigned char haut = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        longueur = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        longueur = 3;
        if (c == 0xE0)
            bas = 0xA0; // overlong
        else if (c == 0xED)
            haut = 0x9F; // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        longueur = 4;
        if (c == 0xF0)
            bas = 0x90; // overlong
        else if (c == 0xF4)
            haut = 0x8F; // beyond U+10FFFF
    } else {
        return 0;
    }
    if (reste < longueur || p[1] < bas || p[1] > haut)
        return 0;
    for (int i = 2; i < longueur; ++i) {
        if (!est_suite_utf8(p[i]))
            return 0;
    }
    return longueur;
}

QString sans_blancs_de_ligne(const QString& texte)
{
    auto blanc = [](QChar c) { return c == u' ' || c == u'\r' || c == u'\n'; };
    qsizetype debut = 0;
    qsizetype fin = texte.size();
    while (debut < fin && blanc(texte[debut]))
        ++debut;
    while (fin > debut && blanc(texte[fin - 1]))
        --fin;
    return (debut == 0 && fin == texte.size()) ? texte : texte.sliced(debut, fin - debut);
}

} // namespace

QString decoder_utf8(const char* octets, qsizetype taille)
{
    const auto* p = reinterpret_cast<const unsigned char*>(octets);
    if (std::all_of(p, p + taille, [](unsigned char c) { return c < 0x80; }))
        return QString::fromLatin1(octets, taille);
    QByteArray valides;
    valides.reserve(taille);
    for (qsizetype i = 0; i < taille;) {
        const int longueur = longueur_sequence(p + i, taille - i);
        if (longueur == 0) {
            ++i; // dropped, with no replacement character
            continue;
        }
        valides.append(octets + i, longueur);
        i += longueur;
    }
    return QString::fromUtf8(valides);
}

bool couper_ligne(const QByteArray& tampon, qsizetype& debut, QString& ligne)
{
    const char* d = tampon.constData();
    const qsizetype n = tampon.size();
    const qsizetype limite = std::min(n, debut + LIGNE_MAX_OCTETS);
    qsizetype fin = debut;
    while (fin < limite && !est_separateur(d[fin]))
        ++fin;

    qsizetype suite = fin;
    if (fin < n && est_separateur(d[fin])) {
        while (suite < n && est_separateur(d[suite]))
            ++suite;
    } else if (fin - debut == LIGNE_MAX_OCTETS) {
        // Too long without a separator: deliver the front. The cut goes before a character that
        // would straddle it, judged from the bytes before the cut alone, so the result does not
        // depend on how the bytes were split into reads.
        qsizetype tete = fin - 1;
        for (int pas = 0; pas < 3 && tete > debut && est_suite_utf8(static_cast<unsigned char>(d[tete])); ++pas)
            --tete;
        const auto octet = static_cast<unsigned char>(d[tete]);
        const int longueur = octet >= 0xF0 ? 4 : octet >= 0xE0 ? 3 : octet >= 0xC0 ? 2 : 1;
        if (!est_suite_utf8(octet) && tete + longueur > fin)
            fin = tete;
        suite = fin;
    } else {
        return false; // a partial line waits for more bytes
    }

    ligne = sans_blancs_de_ligne(decoder_utf8(d + debut, fin - debut));
    debut = suite;
    return true;
}

SerialCommunication::SerialCommunication()
    : port_com(QStringLiteral("Aucun"))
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

    port_ = std::make_unique<QSerialPort>();
    port_->setPortName(port);
    port_->setBaudRate(BAUD);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
#ifndef PXR30_DESCRIPTEUR
    port_->setReadBufferSize(TAMPON_CONTINU);
#endif
    if (!port_->open(QIODevice::ReadWrite)) {
        echec_ouverture_ = {port_->error(), port_->errorString()};
        port_.reset();
        return {false, QStringLiteral("Erreur de connexion : ") + echec_ouverture_.description};
    }
    echec_ouverture_ = {};
#ifdef PXR30_DESCRIPTEUR
    // The reader thread alone takes bytes from the descriptor. Qt watches it again only when asked
    // to read or wait, which the link never does on this path.
    const auto veilleurs = port_->findChildren<QSocketNotifier*>();
    for (QSocketNotifier* veilleur : veilleurs) {
        if (veilleur->type() == QSocketNotifier::Read)
            veilleur->setEnabled(false);
    }
    lecteur_ = std::make_unique<LecteurPort>(static_cast<int>(port_->handle()));
#endif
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
        // which the descriptor path reads as EIO: the same words on both paths.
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
    // poll cuts into lines even though the port is closed by then.
    if (!serial_conn)
        return;
#ifdef PXR30_DESCRIPTEUR
    lecteur_->tout_prendre(_rx_buf);
    lecteur_->prendre_arrivees(arrivees_);
#else
    // Closing empties Qt's read buffer, and what the terminal still holds goes with the port: take
    // both, in turn, until the terminal has no more. Meanwhile the port is out of serial_conn, so a
    // failure found while draining it reaches no handler: it is this very loss.
    QSerialPort* port = serial_conn;
    const QScopedValueRollback<QSerialPort*> hors_du_lien(serial_conn, nullptr);
    do
        _rx_buf.append(port->readAll());
    while (port->waitForReadyRead(0));
#endif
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
#ifdef PXR30_DESCRIPTEUR
    lecteur_.reset(); // its thread ends before the descriptor does
#endif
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
#ifdef PXR30_DESCRIPTEUR
    lecteur_->prendre(_rx_buf, LECTURE_MAX_PAR_RELEVE);
    lecteur_->prendre_arrivees(arrivees_);
    // The reader alone tells a hang-up, once it holds every byte that came before it.
    if (const int erreur = lecteur_->erreur(); erreur != 0)
        echec_lecture(qt_error_string(erreur));
#else
    // Whatever the port holds now, without waiting. An error on the way closes the link through
    // its handler, which takes the port out of serial_conn.
    QSerialPort* port = serial_conn;
    while (serial_conn == port && port->bytesAvailable() < LECTURE_MAX_PAR_RELEVE && port->waitForReadyRead(0)) {
    }
    if (serial_conn == port)
        _rx_buf.append(port->read(LECTURE_MAX_PAR_RELEVE));
#endif
}

qint64 SerialCommunication::octets_en_attente()
{
    if (!est_connecte())
        return 0;
#ifdef PXR30_DESCRIPTEUR
    return lecteur_->en_attente();
#else
    QSerialPort* port = serial_conn;
    while (serial_conn == port && port->waitForReadyRead(0)) {
    }
    return serial_conn == port ? port->bytesAvailable() : 0;
#endif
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

QStringList SerialCommunication::lire_toutes_les_lignes()
{
    QStringList lignes;
    arrivees_lignes_.clear();
    // Closed, the link may still hold what it gathered when it closed itself.
    if (!est_connecte() && _rx_buf.isEmpty())
        return lignes;
    qsizetype debut = 0;
    try {
        _read_into_buffer();
        // Cut with an offset and drop the consumed front once: a large batch stays linear.
        QString ligne;
        while (couper_ligne(_rx_buf, debut, ligne)) {
            if (!ligne.isEmpty()) {
                lignes.append(ligne);
                arrivees_lignes_.append(arrivee(debut - 1));
            }
        }
    } catch (const std::exception& e) {
        console::ecrire(QStringLiteral("Erreur lecture lignes : ") + QString::fromLocal8Bit(e.what()));
        deconnecter_port();
        debut = 0;
        arrivees_lignes_.clear();
    }
    consommer(debut);
    if (!est_connecte() && !_rx_buf.isEmpty()) {
        // A motor that died mid-line: its unterminated last line is shown as it is, once.
        const QString reste = sans_blancs_de_ligne(decoder_utf8(_rx_buf.constData(), _rx_buf.size()));
        if (!reste.isEmpty()) {
            lignes.append(reste);
            arrivees_lignes_.append(arrivee(_rx_buf.size() - 1));
        }
        consommer(_rx_buf.size());
    }
#ifndef PXR30_DESCRIPTEUR
    arrivees_lignes_.clear(); // Qt's buffer does not say when its bytes came
#endif
    return lignes;
}

qint64 SerialCommunication::arrivee(qsizetype position) const
{
    const quint64 octet = flux_debut_ + static_cast<quint64>(position);
    const auto trouvee = std::upper_bound(arrivees_.cbegin(), arrivees_.cend(), octet,
                                          [](quint64 o, const LecteurPort::Arrivee& a) { return o < a.fin; });
    return trouvee != arrivees_.cend() ? trouvee->ms : QDateTime::currentMSecsSinceEpoch();
}

void SerialCommunication::consommer(qsizetype n)
{
    _rx_buf.remove(0, n);
    flux_debut_ += static_cast<quint64>(n);
    std::erase_if(arrivees_, [this](const LecteurPort::Arrivee& a) { return a.fin <= flux_debut_; });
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
#ifndef PXR30_DESCRIPTEUR
    const QScopedValueRollback ecriture(ecriture_en_cours_, true);
#endif
    const EchecEcriture echec = ecrire_tout(message);
    if (!echec.description.isEmpty()) {
        console::ecrire(QStringLiteral("Erreur envoi commande: ") + echec.description);
        perdre(echec.delai_depasse ? CausePerte::DelaiEcriture : CausePerte::Disparu, echec.description);
    }
}

SerialCommunication::EchecEcriture SerialCommunication::ecrire_tout(const QByteArray& octets)
{
    const QDeadlineTimer echeance(DELAI_ECRITURE_MS);
#ifdef PXR30_DESCRIPTEUR
    // Written on the descriptor itself: the whole message must be handed over within one deadline,
    // whatever Qt's read buffer holds.
    const int fd = static_cast<int>(serial_conn->handle());
    qsizetype ecrit = 0;
    while (ecrit < octets.size()) {
        const ssize_t n = ::write(fd, octets.constData() + ecrit, static_cast<size_t>(octets.size() - ecrit));
        if (n > 0) {
            ecrit += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return {qt_error_string(errno), false};
        const qint64 reste = echeance.remainingTime();
        if (reste <= 0)
            return {QStringLiteral("Operation timed out"), true};
        pollfd attente{fd, POLLOUT, 0};
        if (::poll(&attente, 1, static_cast<int>(reste)) < 0 && errno != EINTR)
            return {qt_error_string(errno), false};
        if (attente.revents & (POLLERR | POLLHUP | POLLNVAL))
            return {qt_error_string(EIO), false};
    }
#else
    // One waitForBytesWritten returns as soon as any chunk went out: wait until all of it has.
    // A device that went away fails here as it does on the descriptor path: EIO.
    QSerialPort* port = serial_conn;
    if (port->write(octets) != octets.size())
        return {qt_error_string(EIO), false};
    while (port->bytesToWrite() > 0) {
        if (echeance.hasExpired())
            return {QStringLiteral("Operation timed out"), true};
        if (!port->waitForBytesWritten(static_cast<int>(std::max<qint64>(1, echeance.remainingTime())))
            && port->error() != QSerialPort::TimeoutError && port->error() != QSerialPort::NoError)
            return {qt_error_string(EIO), false};
    }
#endif
    return {};
}

std::pair<bool, QString> SerialCommunication::reconnexion()
{
    if (port_com != QStringLiteral("Aucun"))
        return connecter_port(port_com);
    return {false, QStringLiteral("Aucun port précédent à reconnecter")};
}
