#include "serial_comm.h"

#include "console.h"

#include <QDeadlineTimer>
#include <QSerialPortInfo>

#include <algorithm>
#include <exception>

namespace {

constexpr qint32 BAUD = 115200;
constexpr int DELAI_ECRITURE_MS = 500;
// Bounds what Qt buffers between two polls; the rest waits in the kernel and the peer is held back.
constexpr qint64 TAMPON_LECTURE_QT = 1 << 20;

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
        // Too long without a separator: deliver the front, cut before a split character.
        qsizetype coupe = fin;
        for (int pas = 0; pas < 3 && coupe > debut && coupe < n
                          && est_suite_utf8(static_cast<unsigned char>(d[coupe]));
             ++pas)
            --coupe;
        if (coupe < n && coupe > debut && est_suite_utf8(static_cast<unsigned char>(d[coupe])))
            coupe = fin; // no character boundary near the cut: the bytes are invalid anyway
        fin = coupe;
        suite = coupe;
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

SerialCommunication::~SerialCommunication() = default;

QStringList SerialCommunication::maj_ports_com() const
{
    QStringList noms;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports)
        noms.append(info.portName());
    return noms;
}

std::pair<bool, QString> SerialCommunication::connecter_port(const QString& nom)
{
    const QString port = nom; // `nom` may be port_com itself, which closing resets
    if (port.isEmpty() || port.toLower().startsWith(QStringLiteral("sélectionner")))
        return {false, QStringLiteral("Aucun port sélectionné")};

    deconnecter_port();

    port_ = std::make_unique<QSerialPort>();
    port_->setPortName(port);
    port_->setBaudRate(BAUD);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    port_->setReadBufferSize(TAMPON_LECTURE_QT);
    if (!port_->open(QIODevice::ReadWrite)) {
        const QString description = port_->errorString();
        port_.reset();
        return {false, QStringLiteral("Erreur de connexion : ") + description};
    }
    surveiller_erreurs(port_.get());
    serial_conn = port_.get();
    port_com = port;
    _rx_buf.clear();
    return {true, QStringLiteral("Connecté au port ") + port};
}

void SerialCommunication::surveiller_erreurs(QSerialPort* port)
{
    QObject::connect(port, &QSerialPort::errorOccurred, port, [this, port](QSerialPort::SerialPortError erreur) {
        // A hang-up or unplug leaves the port "open" and Qt signals it in a busy loop: close at once.
        const bool perte = erreur == QSerialPort::ReadError || erreur == QSerialPort::ResourceError
                           || erreur == QSerialPort::WriteError;
        if (!perte || port != serial_conn || ecriture_en_cours_)
            return; // a failing write reports itself
        echec_lecture(port->errorString());
    });
}

void SerialCommunication::echec_lecture(const QString& description)
{
    console::ecrire(QStringLiteral("Erreur lecture port série : ") + description);
    deconnecter_port();
}

void SerialCommunication::deconnecter_port()
{
    if (!serial_conn)
        return;
    QSerialPort* port = serial_conn;
    serial_conn = nullptr;
    port_com = QStringLiteral("Aucun");
    if (port->isOpen()) {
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
    // Bytes reach Qt's buffer only when the event loop runs or in waitForReadyRead; pull them now.
    while (serial_conn && serial_conn->waitForReadyRead(0)) {
    }
    if (!est_connecte())
        return; // the error handler has reported and closed
    const qint64 attente = serial_conn->bytesAvailable();
    if (attente <= 0)
        return;
    const QByteArray octets = serial_conn->read(attente);
    if (octets.isEmpty()) {
        echec_lecture(serial_conn->errorString());
        return;
    }
    _rx_buf.append(octets);
}

std::optional<QString> SerialCommunication::_pop_one_line()
{
    qsizetype debut = 0;
    QString ligne;
    if (!couper_ligne(_rx_buf, debut, ligne))
        return std::nullopt;
    _rx_buf.remove(0, debut);
    if (ligne.isEmpty())
        return std::nullopt;
    return ligne;
}

QStringList SerialCommunication::lire_toutes_les_lignes()
{
    QStringList lignes;
    if (!est_connecte())
        return lignes;
    qsizetype debut = 0;
    try {
        _read_into_buffer();
        // Cut with an offset and drop the consumed front once: a large batch stays linear.
        QString ligne;
        while (couper_ligne(_rx_buf, debut, ligne)) {
            if (!ligne.isEmpty())
                lignes.append(ligne);
        }
    } catch (const std::exception& e) {
        console::ecrire(QStringLiteral("Erreur lecture lignes : ") + QString::fromLocal8Bit(e.what()));
        deconnecter_port();
    }
    _rx_buf.remove(0, debut);
    return lignes;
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
        _rx_buf.remove(0, debut);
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
    if (!ecrire_tout(message)) {
        console::ecrire(QStringLiteral("Erreur envoi commande: ") + serial_conn->errorString());
        serial_conn->clear(QSerialPort::Output);
        deconnecter_port();
    }
}

bool SerialCommunication::ecrire_tout(const QByteArray& octets)
{
    // One waitForBytesWritten returns after the first chunk: loop against one deadline for the whole message.
    ecriture_en_cours_ = true;
    serial_conn->clearError();
    const QDeadlineTimer echeance(DELAI_ECRITURE_MS);
    bool ok = serial_conn->write(octets) == octets.size();
    while (ok && serial_conn->bytesToWrite() > 0) {
        if (echeance.hasExpired() || !serial_conn->waitForBytesWritten(echeance.remainingTime()))
            ok = false;
    }
    const auto erreur = serial_conn->error();
    if (erreur == QSerialPort::ReadError || erreur == QSerialPort::ResourceError || erreur == QSerialPort::WriteError)
        ok = false; // the line went away during the write
    ecriture_en_cours_ = false;
    return ok;
}

std::pair<bool, QString> SerialCommunication::reconnexion()
{
    if (port_com != QStringLiteral("Aucun"))
        return connecter_port(port_com);
    return {false, QStringLiteral("Aucun port précédent à reconnecter")};
}
