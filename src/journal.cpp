#include "journal.h"

#include "console.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef PXR30_VERSION
#define PXR30_VERSION "?"
#endif

// Puts what the window wrote on the disk, on a thread of its own: a write hands the lines to the
// kernel at each poll, and the sync that makes them survive a power cut can take tens of
// milliseconds on a busy disk, which the window's thread must not wait for. The file being
// written is synced at most once a second: each sync costs about 0.4 ms of CPU here (a virtual
// disk), which five times a second would cost more than the whole journal otherwise does. A file
// left at a roll-over or a change of day is handed over, synced at once and closed here; many
// at once (a tiny file cap) go with one sync of the file system.
class SynchroDisque
{
public:
    SynchroDisque()
        : fil_([this] { tourner(); })
    {
    }

    ~SynchroDisque()
    {
        {
            const std::lock_guard verrou(verrou_);
            fin_ = true;
        }
        reveil_.notify_one();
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
            // A request already made: the thread waits for its time and is not woken for each poll.
            if (std::exchange(demande_, true))
                return;
        }
        reveil_.notify_one();
    }

    // A file the journal leaves: this thread syncs it, then closes it.
    void fermer(int descripteur)
    {
        {
            const std::lock_guard verrou(verrou_);
            if (descripteur == descripteur_)
                descripteur_ = -1;
            a_fermer_.push_back(descripteur);
        }
        reveil_.notify_one();
    }

    [[nodiscard]] int fermetures_synchronisees() const { return synchronisees_.load(); }
    [[nodiscard]] int synchronisations() const { return synchronisations_.load(); }

private:
    void tourner()
    {
        std::unique_lock verrou(verrou_);
        for (;;) {
            if (!a_fermer_.empty()) {
                std::vector<int> fichiers;
                fichiers.swap(a_fermer_);
                verrou.unlock();
#ifdef __linux__
                const bool ok = fichiers.size() == 1 ? ::fdatasync(fichiers.front()) == 0 : ::syncfs(fichiers.front()) == 0;
#else
                bool ok = true;
                for (int fd : fichiers)
                    ok = ::fsync(fd) == 0 && ok;
#endif
                for (int fd : fichiers)
                    ::close(fd);
                if (ok)
                    synchronisees_ += static_cast<int>(fichiers.size());
                verrou.lock();
                continue;
            }
            const auto maintenant = std::chrono::steady_clock::now();
            if (demande_ && (fin_ || maintenant >= prochain_)) {
                demande_ = false;
                prochain_ = maintenant + INTERVALLE_MIN;
                // A copy of the descriptor: the window may leave the file meanwhile.
                const int copie = descripteur_ >= 0 ? ::dup(descripteur_) : -1;
                verrou.unlock();
                if (copie >= 0) {
                    // A failure here is not reported: the write itself already said what went wrong.
                    if (::fdatasync(copie) == 0)
                        ++synchronisations_;
                    ::close(copie);
                }
                verrou.lock();
                continue;
            }
            if (fin_)
                return;
            if (demande_)
                reveil_.wait_until(verrou, prochain_);
            else
                reveil_.wait(verrou);
        }
    }

    static constexpr std::chrono::seconds INTERVALLE_MIN{1};

    std::mutex verrou_;
    std::condition_variable reveil_;
    int descripteur_ = -1;
    bool demande_ = false;
    bool fin_ = false;
    std::chrono::steady_clock::time_point prochain_;
    std::vector<int> a_fermer_;
    std::atomic<int> synchronisees_ = 0;
    std::atomic<int> synchronisations_ = 0;
    std::thread fil_; // last: it starts once everything it uses exists
};

namespace {

const QByteArray& nom_genre(GenreLigne genre)
{
    static const QByteArray rx = QByteArrayLiteral("RX");
    static const QByteArray tx = QByteArrayLiteral("TX");
    static const QByteArray err = QByteArrayLiteral("ERR");
    static const QByteArray info = QByteArrayLiteral("INFO");
    switch (genre) {
    case GenreLigne::Rx:
        return rx;
    case GenreLigne::Tx:
        return tx;
    case GenreLigne::Erreur:
        return err;
    case GenreLigne::Info:
        break;
    }
    return info;
}

constexpr bool a_echapper(char16_t c)
{
    return c < 0x20 || c == u'\\' || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// A journal file's day and part, from its name; part 0 is the day's first.
struct FichierJournal
{
    QByteArray nom;
    QDate jour;
    int partie = 0;
    qint64 taille = 0;
};

// The journal files of the open folder, oldest first: earlier days, and within a day the lower
// parts. Only regular files count; a link in a journal file's place is left alone.
std::vector<FichierJournal> fichiers_journal(int dossier_fd)
{
    static const QRegularExpression motif(QStringLiteral("^journal-(\\d{4}-\\d{2}-\\d{2})(?:\\.(\\d+))?\\.log$"));
    std::vector<FichierJournal> fichiers;
    const int copie = ::dup(dossier_fd);
    DIR* dossier = copie >= 0 ? ::fdopendir(copie) : nullptr;
    if (!dossier) {
        if (copie >= 0)
            ::close(copie);
        return fichiers;
    }
    ::rewinddir(dossier);
    while (const dirent* entree = ::readdir(dossier)) {
        const QByteArray nom(entree->d_name);
        if (!nom.startsWith("journal-"))
            continue;
        const QRegularExpressionMatch trouve = motif.match(QString::fromLatin1(nom));
        if (!trouve.hasMatch())
            continue;
        const QDate jour = QDate::fromString(trouve.captured(1), Qt::ISODate);
        struct stat etat = {};
        if (!jour.isValid() || ::fstatat(dossier_fd, nom.constData(), &etat, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(etat.st_mode))
            continue;
        fichiers.push_back({nom, jour, trouve.captured(2).toInt(), static_cast<qint64>(etat.st_size)});
    }
    ::closedir(dossier);
    std::sort(fichiers.begin(), fichiers.end(), [](const FichierJournal& a, const FichierJournal& b) {
        return a.jour != b.jour ? a.jour < b.jour : a.partie < b.partie;
    });
    return fichiers;
}

// Held for a write, a roll-over or a removal: every console takes it. Never waited for on the
// window's thread: a console that holds it (stopped, on a slow disk) must not freeze another's.
class Verrou
{
public:
    // A copy of the descriptor: a fault met under the lock closes the journal's own.
    explicit Verrou(int fd)
        : fd_(::dup(fd))
        , occupe_(::flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
    {
    }
    ~Verrou()
    {
        if (!occupe_)
            ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    Verrou(const Verrou&) = delete;
    Verrou& operator=(const Verrou&) = delete;

    // Another process holds it.
    [[nodiscard]] bool occupe() const { return occupe_; }

private:
    int fd_;
    bool occupe_;
};

QString texte_errno(int erreur)
{
    return qt_error_string(erreur);
}

} // namespace

Journal::Journal(const Reglages& reglages, const QString& dossier, QObject* parent)
    : Journal(reglages, dossier, [] { return QDateTime::currentMSecsSinceEpoch(); }, parent)
{
}

Journal::Journal(const Reglages& reglages, const QString& dossier, std::function<qint64()> horloge, QObject* parent)
    : QObject(parent)
    , dossier_(dossier)
    , max_fichier_(reglages.journal_max_fichier_octets)
    , max_total_(reglages.journal_max_total_octets)
    , horloge_(std::move(horloge))
    , synchro_(std::make_unique<SynchroDisque>())
{
    // Under a file size limit (`ulimit -f`) a write past it would kill the console: it fails
    // with EFBIG instead, which the journal handles. A handler of the program's own is kept.
    struct sigaction action = {};
    if (::sigaction(SIGXFSZ, nullptr, &action) == 0 && action.sa_handler == SIG_DFL)
        std::signal(SIGXFSZ, SIG_IGN);
    // A console killed leaves a start without an end: its last connection is not left dangling.
    const QString fichier = QDir::toNativeSeparators(reglages.fichier);
    noter(GenreLigne::Info, QStringLiteral("Console started — pxr30-hmi %1, process %2, %3")
                                .arg(QStringLiteral(PXR30_VERSION))
                                .arg(QCoreApplication::applicationPid())
                                .arg(reglages.fichier_lu ? QStringLiteral("settings read from ") + fichier
                                                         : QStringLiteral("no settings file (") + fichier
                                                               + QStringLiteral("), defaults")));
}

Journal::~Journal()
{
    definir_port(QString());
    noter(GenreLigne::Info, QStringLiteral("Console ended — process %1").arg(QCoreApplication::applicationPid()));
    vider();
    // Another console holding the lock is waited for a little, never for ever.
    for (int essai = 0; !retenus_.isEmpty() && essai < 50; ++essai) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        vider();
    }
    if (!retenus_.isEmpty()) {
        qint64 perdues = 0;
        for (const Retenu& retenu : std::as_const(retenus_))
            perdues += retenu.octets.count('\n');
        console::ecrire(QStringLiteral("Erreur: journal : %1 lignes non écrites, verrou tenu par un autre processus").arg(perdues));
    }
    fermer(); // the file goes to the sync thread, which syncs it before its own end
    synchro_.reset();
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

QByteArray Journal::echapper(QStringView texte)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    QString sortie;
    sortie.reserve(texte.size() + 16);
    for (const QChar caractere : texte) {
        const char16_t c = caractere.unicode();
        if (!a_echapper(c)) {
            sortie += caractere;
        } else if (c == u'\\') {
            sortie += QStringLiteral("\\\\");
        } else if (c == u'\t') {
            sortie += QStringLiteral("\\t");
        } else if (c < 0x20 || c == 0x7F) {
            sortie += QLatin1String("\\x") + QLatin1Char(HEX[c >> 4]) + QLatin1Char(HEX[c & 0xF]);
        } else {
            sortie += QLatin1String("\\u") + QLatin1Char(HEX[c >> 12]) + QLatin1Char(HEX[(c >> 8) & 0xF])
                      + QLatin1Char(HEX[(c >> 4) & 0xF]) + QLatin1Char(HEX[c & 0xF]);
        }
    }
    return sortie.toUtf8();
}

void Journal::definir_port(const QString& port)
{
    port_ = port.isEmpty() ? QByteArrayLiteral("-") : echapper(port);
}

void Journal::noter_recues(const QList<LigneRecue>& lignes)
{
    const QByteArray& nom = nom_genre(GenreLigne::Rx);
    for (const LigneRecue& ligne : lignes)
        ajouter_ligne(ligne.arrivee_ms, nom, ligne.texte);
    prevoir_vidage();
}

int Journal::synchronisations() const
{
    return synchro_->synchronisations();
}

int Journal::fermetures_synchronisees() const
{
    return synchro_->fermetures_synchronisees();
}

void Journal::noter_lignes(GenreLigne genre, const QStringList& textes)
{
    if (textes.isEmpty())
        return;
    const qint64 maintenant = horloge_();
    const QByteArray& nom = nom_genre(genre);
    for (const QString& texte : textes) {
        if (genre == GenreLigne::Erreur)
            ajouter_ligne(maintenant, nom, QString(QStringLiteral("Erreur: ") + texte));
        else
            ajouter_ligne(maintenant, nom, texte);
    }
    prevoir_vidage();
}

void Journal::prevoir_vidage()
{
    if (!vidage_prevu_ && !tampon_.isEmpty()) {
        vidage_prevu_ = true;
        QTimer::singleShot(0, this, &Journal::vider);
    }
}

void Journal::noter(GenreLigne genre, const QString& texte)
{
    noter_lignes(genre, QStringList{texte});
}

void Journal::ajouter_ligne(qint64 moment, const QByteArray& genre, QStringView texte)
{
    // The stamp's text up to the minute is made once a minute; the offset changes only on a minute.
    const qint64 debut_minute = moment - ((moment % 60000) + 60000) % 60000;
    if (debut_minute != minute_.debut_ms) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(debut_minute);
        minute_.debut_ms = debut_minute;
        minute_.tete = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:")).toLatin1();
        const QByteArray complet = horodatage(local);
        minute_.decalage = complet.right(6);
        minute_.jour = local.date();
    }
    // A poll that crosses midnight: what came before goes into the day it belongs to. Not from
    // inside a write (a red line noted as the day turns): that write holds the lock.
    if (!tampon_.isEmpty() && minute_.jour != jour_tampon_ && !en_ecriture_)
        vider();
    jour_tampon_ = minute_.jour;

    const int dans_minute = static_cast<int>(moment - debut_minute);
    const int secondes = dans_minute / 1000;
    const int millisecondes = dans_minute % 1000;
    const char horodatage_fin[] = {char('0' + secondes / 10), char('0' + secondes % 10), '.',
                                   char('0' + millisecondes / 100), char('0' + millisecondes / 10 % 10),
                                   char('0' + millisecondes % 10)};
    tampon_ += minute_.tete;
    tampon_.append(horodatage_fin, sizeof horodatage_fin);
    tampon_ += minute_.decalage;
    tampon_ += '\t';
    tampon_ += port_;
    tampon_ += '\t';
    tampon_ += genre;
    tampon_ += '\t';
    if (std::any_of(texte.begin(), texte.end(), [](QChar c) { return a_echapper(c.unicode()); })) {
        tampon_ += echapper(texte);
    } else {
        // Encoded straight into the buffer: no allocation per line.
        QStringEncoder utf8(QStringEncoder::Utf8);
        const qsizetype debut = tampon_.size();
        tampon_.resize(debut + utf8.requiredSpace(texte.size()));
        char* fin = utf8.appendToBuffer(tampon_.data() + debut, texte);
        tampon_.truncate(fin - tampon_.constData());
    }
    tampon_ += '\n';
}

void Journal::vider()
{
    vidage_prevu_ = false;
    if (tampon_.isEmpty() && retenus_.isEmpty())
        return;
    // Lines noted while this is written (a red line, the recovery) go into the other buffer.
    QByteArray lot;
    lot.swap(tampon_);
    tampon_.swap(reserve_);
    const QDate jour = jour_tampon_;
    en_ecriture_ = true;
    // What another console's lock kept back goes first, in order.
    while (!retenus_.isEmpty() && ecrire(retenus_.first().jour, retenus_.first().octets)) {
        octets_retenus_ -= retenus_.first().octets.size();
        retenus_.removeFirst();
    }
    if (!lot.isEmpty() && (!retenus_.isEmpty() || !ecrire(jour, lot)))
        retenir(jour, lot);
    en_ecriture_ = false;
    lot.resize(0); // keeps the capacity for a later poll
    reserve_.swap(lot);
    if (!retenus_.isEmpty() && !vidage_prevu_) {
        vidage_prevu_ = true;
        QTimer::singleShot(ESSAI_VERROU, this, &Journal::vider);
    }
}

// Another console holds the lock: the lines wait for it, up to RETENUE_MAX bytes.
void Journal::retenir(QDate jour, QByteArray& lot)
{
    if (octets_retenus_ + lot.size() > RETENUE_MAX) {
        lignes_perdues_ += lot.count('\n');
        dire_echec(dossier_ + u'/' + QLatin1String(NOM_VERROU), QStringLiteral("verrou tenu par un autre processus"));
        return;
    }
    octets_retenus_ += lot.size();
    if (!retenus_.isEmpty() && retenus_.last().jour == jour)
        retenus_.last().octets += lot;
    else
        retenus_.append({jour, std::move(lot)});
}

QString Journal::chemin_partie() const
{
    return dossier_ + u'/' + nom_fichier(jour_fichier_, partie_);
}

bool Journal::ecrire(QDate jour, const QByteArray& lot)
{
    if (en_echec_) {
        const qint64 maintenant = horloge_();
        // Until the next try (or a clock put back), what comes is lost.
        if (maintenant < prochain_essai_ && maintenant >= moment_echec_) {
            lignes_perdues_ += lot.count('\n');
            return true;
        }
    }
    // A folder moved away or replaced since it was opened: open it again by its name.
    if (dossier_fd_ >= 0) {
        struct stat etat = {};
        if (::stat(QFile::encodeName(dossier_).constData(), &etat) != 0 || etat.st_dev != dossier_appareil_
            || etat.st_ino != dossier_inode_)
            fermer();
    }
    if (dossier_fd_ < 0 && !ouvrir_dossier()) {
        lignes_perdues_ += lot.count('\n');
        return true;
    }

    const Verrou verrou(verrou_fd_);
    if (verrou.occupe())
        return false;
    // Another console may have begun a newer part of the day since: every console writes the newest.
    bool rouvrir = fichier_fd_ < 0 || jour != jour_fichier_;
    if (!rouvrir) {
        struct stat etat = {};
        const QByteArray suivante = QFile::encodeName(nom_fichier(jour_fichier_, partie_ + 1));
        rouvrir = ::fstatat(dossier_fd_, suivante.constData(), &etat, AT_SYMLINK_NOFOLLOW) == 0
                  || ::fstat(fichier_fd_, &etat) != 0 || etat.st_nlink == 0;
    }
    if (rouvrir && !ouvrir_partie(jour)) {
        lignes_perdues_ += lot.count('\n');
        return true;
    }

    qsizetype debut = 0;
    while (debut < lot.size()) {
        struct stat etat = {};
        if (::fstat(fichier_fd_, &etat) != 0) {
            echouer(chemin_partie(), errno);
            lignes_perdues_ += lot.mid(debut).count('\n');
            return true;
        }
        const qint64 taille = etat.st_size;
        const qint64 place = max_fichier_ - taille;
        qsizetype morceau = lot.size() - debut;
        if (morceau > place) {
            // The lines that still fit; a part never ends inside a line.
            const qsizetype fin = place > 0 ? lot.lastIndexOf('\n', debut + place - 1) : -1;
            if (fin >= debut) {
                morceau = fin + 1 - debut;
            } else if (taille > 0) {
                if (!basculer(taille)) {
                    lignes_perdues_ += lot.mid(debut).count('\n');
                    return true;
                }
                continue;
            } else {
                // One line longer than a whole part goes into a part of its own.
                morceau = lot.indexOf('\n', debut) + 1 - debut;
            }
        }
        if (autres_ + taille + morceau > max_total_)
            appliquer_plafond(taille + morceau);

        const char* octets = lot.constData() + debut;
        qint64 reste = morceau;
        int erreur = 0;
        while (reste > 0) {
            const ssize_t ecrits = ::write(fichier_fd_, octets, static_cast<size_t>(reste));
            if (ecrits < 0) {
                if (errno == EINTR)
                    continue;
                erreur = errno;
                break;
            }
            octets += ecrits;
            reste -= ecrits;
        }
        if (erreur != 0) {
            // A write cut short (a full disk, a size limit) leaves no half record: under the lock no
            // other console writes, so the part ends where it did before this write.
            if (reste != morceau && ::ftruncate(fichier_fd_, taille) != 0) {
                // Nothing better to do: the reason told is the write's own.
            }
            lignes_perdues_ += lot.mid(debut).count('\n');
            echouer(chemin_partie(), erreur);
            return true;
        }
        debut += morceau;
    }
    synchro_->demander();
    if (std::exchange(en_echec_, false)) {
        const QString texte = QStringLiteral("Journal repris dans %1 (%2 lignes non écrites)")
                                  .arg(QDir::toNativeSeparators(chemin_partie()))
                                  .arg(std::exchange(lignes_perdues_, 0));
        console::ecrire(texte);
        emit repris(texte);
    }
    lignes_perdues_ = 0;
    return true;
}

bool Journal::ouvrir_dossier()
{
    const QByteArray chemin = QFile::encodeName(dossier_);
    std::error_code code;
    const std::filesystem::path dossier(chemin.toStdString());
    if (dossier.has_parent_path())
        std::filesystem::create_directories(dossier.parent_path(), code);
    // Created private: the motor's lines and the operator's commands are no one else's.
    if (!code && ::mkdir(chemin.constData(), 0700) != 0 && errno != EEXIST)
        code.assign(errno, std::generic_category());
    if (code) {
        echouer(dossier_, QString::fromLocal8Bit(code.message()));
        return false;
    }
    // Opened without following a link, then judged on what was opened: no swap in between.
    const int fd = ::open(chemin.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int erreur = errno;
        struct stat etat = {};
        if (::lstat(chemin.constData(), &etat) == 0 && S_ISLNK(etat.st_mode))
            echouer(dossier_, QStringLiteral("le dossier est un lien symbolique"));
        else
            echouer(dossier_, erreur);
        return false;
    }
    struct stat etat = {};
    if (::fstat(fd, &etat) != 0 || etat.st_uid != ::geteuid()) {
        ::close(fd);
        echouer(dossier_, QStringLiteral("le dossier n'appartient pas à cet utilisateur"));
        return false;
    }
    // A folder an earlier version left open to others is closed to them.
    if ((etat.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        const int erreur = errno;
        ::close(fd);
        echouer(dossier_, erreur);
        return false;
    }
    const int verrou = ::openat(fd, NOM_VERROU, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (verrou < 0) {
        const int erreur = errno;
        ::close(fd);
        echouer(dossier_ + u'/' + QLatin1String(NOM_VERROU), erreur);
        return false;
    }
    dossier_fd_ = fd;
    dossier_appareil_ = etat.st_dev;
    dossier_inode_ = etat.st_ino;
    verrou_fd_ = verrou;
    return true;
}

// Under the lock: the day's newest part, and the size of every other journal file.
bool Journal::ouvrir_partie(QDate jour)
{
    if (fichier_fd_ >= 0) {
        synchro_->fermer(fichier_fd_);
        fichier_fd_ = -1;
    }
    int partie = 0;
    const std::vector<FichierJournal> fichiers = fichiers_journal(dossier_fd_);
    for (const FichierJournal& fichier : fichiers) {
        if (fichier.jour == jour)
            partie = std::max(partie, fichier.partie);
    }
    jour_fichier_ = jour;
    partie_ = partie;
    const QByteArray nom = QFile::encodeName(nom_fichier(jour, partie));
    // O_NOFOLLOW: a link planted in the file's place is not written through. O_NONBLOCK: a named
    // pipe there fails at once instead of waiting for a reader.
    const int fd = ::openat(dossier_fd_, nom.constData(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        echouer(chemin_partie(), errno);
        return false;
    }
    struct stat etat = {};
    if (::fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode)) {
        ::close(fd);
        echouer(chemin_partie(), EINVAL);
        return false;
    }
    if ((etat.st_mode & 077) != 0)
        ::fchmod(fd, 0600);
    qint64 autres = 0;
    for (const FichierJournal& fichier : fichiers) {
        if (fichier.nom != nom)
            autres += fichier.taille;
    }
    fichier_fd_ = fd;
    autres_ = autres;
    synchro_->suivre(fd);
    return true;
}

// Under the lock: the next part begins; the one left is synced and closed on the sync thread.
bool Journal::basculer(qint64 taille)
{
    const QByteArray nom = QFile::encodeName(nom_fichier(jour_fichier_, partie_ + 1));
    const int fd = ::openat(dossier_fd_, nom.constData(),
                            O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat etat = {};
    if (fd < 0 || ::fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode)) {
        const int erreur = fd < 0 ? errno : EINVAL;
        if (fd >= 0)
            ::close(fd);
        echouer(dossier_ + u'/' + QFile::decodeName(nom), erreur);
        return false;
    }
    synchro_->fermer(fichier_fd_);
    fichier_fd_ = fd;
    ++partie_;
    autres_ += taille;
    synchro_->suivre(fd);
    return true;
}

// Under the lock, when `besoin` more bytes in the part being written would pass the total cap:
// counted again (other consoles write too), then the oldest whole files go until they fit.
void Journal::appliquer_plafond(qint64 besoin)
{
    const QByteArray courant = QFile::encodeName(nom_fichier(jour_fichier_, partie_));
    std::vector<FichierJournal> autres = fichiers_journal(dossier_fd_);
    std::erase_if(autres, [&courant](const FichierJournal& f) { return f.nom == courant; });
    qint64 total = 0;
    for (const FichierJournal& fichier : autres)
        total += fichier.taille;
    for (const FichierJournal& fichier : autres) {
        if (total + besoin <= max_total_)
            break;
        // A file that cannot be removed is left: the journal still writes, only above its cap.
        if (::unlinkat(dossier_fd_, fichier.nom.constData(), 0) == 0)
            total -= fichier.taille;
    }
    autres_ = total;
}

void Journal::echouer(const QString& chemin, int erreur)
{
    echouer(chemin, texte_errno(erreur));
}

void Journal::echouer(const QString& chemin, const QString& raison)
{
    fermer();
    const qint64 maintenant = horloge_();
    attente_ms_ = en_echec_ ? std::min<qint64>(2 * attente_ms_, REESSAI_MAX.count()) : REESSAI_MIN.count();
    moment_echec_ = maintenant;
    prochain_essai_ = maintenant + attente_ms_;
    dire_echec(chemin, raison);
}

// Once per fault; the next write that goes through says the recovery.
void Journal::dire_echec(const QString& chemin, const QString& raison)
{
    if (std::exchange(en_echec_, true))
        return;
    const QString texte
        = QStringLiteral("journal : impossible d'écrire %1 : %2").arg(QDir::toNativeSeparators(chemin), raison);
    console::ecrire(QStringLiteral("Erreur: ") + texte);
    emit echec(texte);
}

void Journal::fermer()
{
    if (fichier_fd_ >= 0)
        synchro_->fermer(fichier_fd_);
    fichier_fd_ = -1;
    for (int* fd : {&verrou_fd_, &dossier_fd_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}
