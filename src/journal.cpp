#include "journal.h"

#include "console.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// Puts what the window wrote on the disk, on a thread of its own: a write hands the lines to the
// kernel at each poll, and the sync that makes them survive a power cut can take tens of
// milliseconds on a busy disk, which the window's thread must not wait for. At most one sync a
// second: each costs about 0.4 ms of CPU here (a virtual disk), which five times a second would
// cost more than the whole journal otherwise does. Writes that come meanwhile go with the next
// one; the last sync is made when the journal closes.
class SynchroDisque
{
public:
    SynchroDisque()
    {
#ifdef Q_OS_UNIX
        fil_ = std::thread([this] { tourner(); });
#endif
    }

    ~SynchroDisque()
    {
        {
            const std::lock_guard verrou(verrou_);
            fin_ = true;
        }
        reveil_.notify_one();
        if (fil_.joinable())
            fil_.join();
    }

    SynchroDisque(const SynchroDisque&) = delete;
    SynchroDisque& operator=(const SynchroDisque&) = delete;

    // The descriptor of the file being written, or -1 while none is open.
    void suivre(int descripteur)
    {
        const std::lock_guard verrou(verrou_);
        descripteur_ = descripteur;
    }

    void demander()
    {
        {
            const std::lock_guard verrou(verrou_);
            demande_ = true;
        }
        reveil_.notify_one();
    }

private:
    void tourner()
    {
#ifdef Q_OS_UNIX
        std::unique_lock verrou(verrou_);
        for (;;) {
            reveil_.wait(verrou, [this] { return demande_ || fin_; });
            if (!demande_)
                return;
            demande_ = false;
            const auto debut = std::chrono::steady_clock::now();
            // A copy of the descriptor: the window may close or roll the file over meanwhile.
            const int copie = descripteur_ >= 0 ? ::dup(descripteur_) : -1;
            verrou.unlock();
            if (copie >= 0) {
                // A failure here is not reported: the write itself already said what went wrong.
                ::fdatasync(copie);
                ::close(copie);
            }
            verrou.lock();
            reveil_.wait_until(verrou, debut + INTERVALLE_MIN, [this] { return fin_; });
        }
#endif
    }

    static constexpr std::chrono::seconds INTERVALLE_MIN{1};

    std::mutex verrou_;
    std::condition_variable reveil_;
    int descripteur_ = -1;
    bool demande_ = false;
    bool fin_ = false;
    std::thread fil_;
};

namespace {

const char* nom_genre(GenreLigne genre)
{
    switch (genre) {
    case GenreLigne::Rx:
        return "RX";
    case GenreLigne::Tx:
        return "TX";
    case GenreLigne::Erreur:
        return "ERR";
    case GenreLigne::Info:
        break;
    }
    return "INFO";
}

// A journal file's day and part, from its name; part 0 is the day's newest.
struct FichierJournal
{
    QString chemin;
    QDate jour;
    int partie = 0;
    qint64 taille = 0;
};

QList<FichierJournal> fichiers_journal(const QString& dossier)
{
    static const QRegularExpression motif(QStringLiteral("^journal-(\\d{4}-\\d{2}-\\d{2})(?:\\.(\\d+))?\\.log$"));
    QList<FichierJournal> fichiers;
    const QFileInfoList entrees = QDir(dossier).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& entree : entrees) {
        const QRegularExpressionMatch trouve = motif.match(entree.fileName());
        if (!trouve.hasMatch())
            continue;
        const QDate jour = QDate::fromString(trouve.captured(1), Qt::ISODate);
        if (!jour.isValid())
            continue;
        fichiers.append({entree.filePath(), jour, trouve.captured(2).toInt(), entree.size()});
    }
    // Oldest first: earlier days, and within a day the higher parts.
    std::sort(fichiers.begin(), fichiers.end(), [](const FichierJournal& a, const FichierJournal& b) {
        return a.jour != b.jour ? a.jour < b.jour : a.partie > b.partie;
    });
    return fichiers;
}

// Empty when every byte went; otherwise the system's reason. QFile reports a write that stopped
// part-way (EFBIG past a file size limit) as "Unknown error": on Unix, the descriptor is written
// directly so that errno is still the system's own.
QString ecrire_tout(QFile& fichier, const char* octets, qint64 taille)
{
#ifdef Q_OS_UNIX
    const int descripteur = fichier.handle();
    while (taille > 0) {
        const ssize_t ecrits = ::write(descripteur, octets, static_cast<size_t>(taille));
        if (ecrits < 0) {
            if (errno == EINTR)
                continue;
            return qt_error_string(errno);
        }
        octets += ecrits;
        taille -= ecrits;
    }
    return {};
#else
    if (fichier.write(octets, taille) == taille)
        return {};
    return fichier.errorString();
#endif
}

QString texte_erreur(const std::error_code& code)
{
    return QString::fromLocal8Bit(code.message());
}

} // namespace

Journal::Journal(const Reglages& reglages, const QString& dossier, QObject* parent)
    : QObject(parent)
    , dossier_(dossier)
    , max_fichier_(reglages.journal_max_fichier_octets)
    , max_total_(reglages.journal_max_total_octets)
    , synchro_(std::make_unique<SynchroDisque>())
{
}

Journal::~Journal()
{
    vider();
    synchro_.reset(); // its last sync, while the file is still open
    fermer();
}

QString Journal::dossier_par_defaut()
{
    // Qt names this folder only from 6.7 on (GenericStateLocation).
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/pxr30-hmi");
}

QString Journal::nom_fichier(QDate jour, int partie)
{
    const QString date = jour.toString(Qt::ISODate);
    return partie == 0 ? QStringLiteral("journal-%1.log").arg(date)
                       : QStringLiteral("journal-%1.%2.log").arg(date).arg(partie);
}

QByteArray Journal::horodatage(const QDateTime& moment)
{
    const int decalage = moment.offsetFromUtc();
    const int minutes = std::abs(decalage) / 60;
    QByteArray texte = moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1();
    texte += decalage < 0 ? '-' : '+';
    texte += QByteArray::number(minutes / 60).rightJustified(2, '0');
    texte += ':';
    texte += QByteArray::number(minutes % 60).rightJustified(2, '0');
    return texte;
}

void Journal::noter_lignes(GenreLigne genre, const QStringList& textes)
{
    if (textes.isEmpty())
        return;
    const QDateTime maintenant = QDateTime::currentDateTime();
    const QDate jour = maintenant.date();
    if (en_echec_ && jour == jour_echec_)
        return;
    // A poll that crosses midnight: what came before goes into the day it belongs to.
    if (!tampon_.isEmpty() && jour != jour_tampon_)
        vider();
    jour_tampon_ = jour;

    // The lines of one call came in together: one stamp for all of them. Each line is encoded
    // straight into the buffer: no allocation per line.
    QByteArray entete = horodatage(maintenant);
    entete += '\t';
    entete += nom_genre(genre);
    entete += '\t';
    QStringEncoder utf8(QStringEncoder::Utf8);
    for (const QString& texte : textes) {
        QString autre;
        QStringView ligne = texte; // a received line holds no line break
        if (genre != GenreLigne::Rx) {
            autre = genre == GenreLigne::Erreur ? QStringLiteral("Erreur: ") + texte : texte;
            ligne = autre.replace(u'\n', u' ').replace(u'\r', u' ');
        }
        const qsizetype debut = tampon_.size();
        tampon_.resize(debut + entete.size() + utf8.requiredSpace(ligne.size()) + 1);
        char* fin = std::copy(entete.cbegin(), entete.cend(), tampon_.data() + debut);
        fin = utf8.appendToBuffer(fin, ligne);
        *fin++ = '\n';
        tampon_.truncate(fin - tampon_.constData());
    }
    if (!vidage_prevu_) {
        vidage_prevu_ = true;
        QTimer::singleShot(0, this, &Journal::vider);
    }
}

void Journal::noter(GenreLigne genre, const QString& texte)
{
    noter_lignes(genre, QStringList{texte});
}

void Journal::vider()
{
    vidage_prevu_ = false;
    if (tampon_.isEmpty())
        return;
    ecrire(jour_tampon_);
    tampon_.resize(0); // keeps the capacity for the next poll
}

void Journal::ecrire(QDate jour)
{
    if (en_echec_) {
        if (jour == jour_echec_)
            return;
        en_echec_ = false; // a new day: try again, quietly
        reessai_ = true;
    }
    if (!fichier_.isOpen() || jour != jour_fichier_) {
        if (!ouvrir(jour))
            return;
    }
    qsizetype debut = 0;
    while (debut < tampon_.size()) {
        const qint64 place = max_fichier_ - taille_;
        qsizetype morceau = tampon_.size() - debut;
        if (morceau > place) {
            // The lines that still fit; the file never ends inside a line.
            const qsizetype fin = place > 0 ? tampon_.lastIndexOf('\n', debut + place - 1) : -1;
            if (fin >= debut) {
                morceau = fin + 1 - debut;
            } else if (taille_ > 0) {
                if (!basculer())
                    return;
                continue;
            } else {
                // One line longer than a whole file goes into a file of its own.
                morceau = tampon_.indexOf('\n', debut) + 1 - debut;
            }
        }
        if (const QString raison = ecrire_tout(fichier_, tampon_.constData() + debut, morceau); !raison.isEmpty()) {
            // A write cut short by a full disk leaves no half line behind.
            if (!fichier_.resize(taille_))
                fichier_.unsetError();
            echouer(fichier_.fileName(), raison);
            return;
        }
        taille_ += morceau;
        debut += morceau;
    }
    synchro_->demander();
    if (std::exchange(reessai_, false))
        console::ecrire(QStringLiteral("Journal de nouveau écrit dans ") + QDir::toNativeSeparators(fichier_.fileName()));
}

bool Journal::ouvrir(QDate jour)
{
    fermer();
    std::error_code code;
    std::filesystem::create_directories(QFile::encodeName(dossier_).toStdString(), code);
    if (code) {
        echouer(dossier_, texte_erreur(code));
        return false;
    }
    fichier_.setFileName(dossier_ + u'/' + nom_fichier(jour));
    if (!fichier_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        echouer(fichier_.fileName(), fichier_.errorString());
        return false;
    }
    jour_fichier_ = jour;
    taille_ = fichier_.size();
    synchro_->suivre(fichier_.handle());
    appliquer_plafond();
    return true;
}

bool Journal::basculer()
{
    const QDate jour = jour_fichier_;
    fermer();
    // The day's newest part keeps the plain name: every older part moves one number up.
    QList<FichierJournal> parties = fichiers_journal(dossier_);
    parties.removeIf([jour](const FichierJournal& f) { return f.jour != jour; });
    for (const FichierJournal& partie : std::as_const(parties)) { // highest part first
        const QString vers = dossier_ + u'/' + nom_fichier(jour, partie.partie + 1);
        std::error_code code;
        std::filesystem::rename(QFile::encodeName(partie.chemin).toStdString(), QFile::encodeName(vers).toStdString(),
                                code);
        if (code) {
            echouer(partie.chemin, texte_erreur(code));
            return false;
        }
    }
    return ouvrir(jour);
}

void Journal::appliquer_plafond()
{
    const QList<FichierJournal> fichiers = fichiers_journal(dossier_);
    qint64 total = 0;
    for (const FichierJournal& fichier : fichiers)
        total += fichier.taille;
    const QString courant = fichier_.fileName();
    for (const FichierJournal& fichier : fichiers) {
        if (total <= max_total_)
            break;
        if (fichier.chemin == courant)
            continue;
        // A file that cannot be removed is left: the journal still writes, only above its cap.
        if (QFile::remove(fichier.chemin))
            total -= fichier.taille;
    }
}

void Journal::echouer(const QString& chemin, const QString& raison)
{
    fermer();
    tampon_.resize(0);
    en_echec_ = true;
    jour_echec_ = jour_tampon_;
    if (std::exchange(reessai_, false))
        return;
    const QString texte
        = QStringLiteral("journal : impossible d'écrire %1 : %2").arg(QDir::toNativeSeparators(chemin), raison);
    console::ecrire(QStringLiteral("Erreur: ") + texte);
    emit echec(texte);
}

void Journal::fermer()
{
    if (synchro_)
        synchro_->suivre(-1);
    fichier_.close();
    taille_ = 0;
}
