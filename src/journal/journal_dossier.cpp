#include "journal_dossier.h"

#include "journal_format.h"
#include "journal_synchro.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using journal_format::NOM_VERROU;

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
    std::vector<FichierJournal> fichiers;
    Descripteur copie = Descripteur::dupliquer(dossier_fd);
    DIR* ouvert = copie.ouvert() ? ::fdopendir(copie.fd()) : nullptr;
    if (!ouvert)
        return fichiers;
    const std::unique_ptr<DIR, int (*)(DIR*)> dossier(ouvert, ::closedir);
    (void)copie.ceder(); // the DIR's now
    ::rewinddir(dossier.get());
    while (const dirent* entree = ::readdir(dossier.get())) {
        const QByteArray nom(entree->d_name);
        const auto lu = journal_format::lire_nom(nom);
        struct stat etat = {};
        if (!lu || ::fstatat(dossier_fd, nom.constData(), &etat, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(etat.st_mode))
            continue;
        fichiers.push_back({nom, lu->jour, lu->partie, static_cast<qint64>(etat.st_size)});
    }
    std::sort(fichiers.begin(), fichiers.end(), [](const FichierJournal& a, const FichierJournal& b) {
        return a.jour != b.jour ? a.jour < b.jour : a.partie < b.partie;
    });
    return fichiers;
}

// A part, opened for appends. O_NOFOLLOW: a link planted in the file's place is not written
// through. O_NONBLOCK: a named pipe there fails at once instead of waiting for a reader. Anything
// but a regular file is refused (EINVAL).
Descripteur ouvrir_fichier(int dossier_fd, const QByteArray& nom, int& erreur)
{
    Descripteur fichier(::openat(dossier_fd, nom.constData(),
                                 O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
    if (!fichier.ouvert()) {
        erreur = errno;
        return fichier;
    }
    struct stat etat = {};
    if (::fstat(fichier.fd(), &etat) != 0 || !S_ISREG(etat.st_mode)) {
        erreur = EINVAL;
        return {};
    }
    if ((etat.st_mode & 077) != 0)
        ::fchmod(fichier.fd(), 0600);
    return fichier;
}

} // namespace

// The folder's lock, held for one write, roll-over or removal. On a copy of the descriptor: a
// fault met under the lock leaves the folder, and the lock is let go only at the end.
class DossierJournal::Verrou
{
public:
    Verrou() = default;
    ~Verrou() { lacher(); }
    Verrou(const Verrou&) = delete;
    Verrou& operator=(const Verrou&) = delete;

    // False when another process holds it.
    [[nodiscard]] bool prendre(int fd)
    {
        lacher();
        fd_ = Descripteur::dupliquer(fd);
        return ::flock(fd_.fd(), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
    }
    void lacher()
    {
        if (fd_.ouvert())
            ::flock(fd_.fd(), LOCK_UN);
        fd_.fermer();
    }

private:
    Descripteur fd_;
};

DossierJournal::DossierJournal(const QString& chemin, qint64 max_fichier, qint64 max_total, SynchroDisque& synchro)
    : chemin_(chemin)
    , max_fichier_(max_fichier)
    , max_total_(max_total)
    , synchro_(synchro)
{
}

DossierJournal::~DossierJournal()
{
    fermer();
}

QString DossierJournal::chemin_partie() const
{
    return chemin_ + u'/' + journal_format::nom_fichier(jour_fichier_, partie_);
}

QString DossierJournal::chemin_verrou() const
{
    return chemin_ + u'/' + QLatin1String(NOM_VERROU);
}

DossierJournal::Resultat DossierJournal::ecrire(QDate jour, const QByteArray& lot)
{
    // A folder moved away or replaced since it was opened: open it again by its name.
    if (dossier_.ouvert() && dossier_remplace())
        fermer();
    Resultat resultat;
    if (!dossier_.ouvert() && !ouvrir_dossier(resultat))
        return resultat;
    Verrou verrou;
    switch (prendre_verrou(verrou, resultat)) {
    case EtatVerrou::Pris:
        break;
    case EtatVerrou::Occupe:
        return {Resultat::Etat::VerrouOccupe, 0, {}, {}};
    case EtatVerrou::Echec:
        return resultat;
    }
    if (partie_a_rouvrir(jour) && !ouvrir_partie(jour, resultat))
        return resultat;

    qsizetype debut = 0;
    while (debut < lot.size()) {
        struct stat etat = {};
        if (::fstat(fichier_.fd(), &etat) != 0)
            return echouer(chemin_partie(), qt_error_string(errno), debut);
        const qint64 taille = etat.st_size;
        const qint64 place = max_fichier_ - taille;
        qsizetype morceau = lot.size() - debut;
        if (morceau > place) {
            // The records that still fit; a part never ends inside a record.
            const qsizetype fin = place > 0 ? lot.lastIndexOf('\n', debut + place - 1) : -1;
            if (fin >= debut) {
                morceau = fin + 1 - debut;
            } else if (taille > 0) {
                if (!basculer(taille, resultat)) {
                    resultat.ecrits = debut;
                    return resultat;
                }
                continue;
            } else {
                // One record longer than a whole part goes into a part of its own.
                morceau = lot.indexOf('\n', debut) + 1 - debut;
            }
        }
        if (autres_ + taille + morceau > max_total_)
            appliquer_plafond(taille + morceau);
        if (const int erreur = ajouter(lot.constData() + debut, morceau, taille); erreur != 0)
            return echouer(chemin_partie(), qt_error_string(erreur), debut);
        debut += morceau;
    }
    return {Resultat::Etat::Ecrit, lot.size(), chemin_partie(), {}};
}

// Under the lock. A write cut short (a full disk, a size limit) leaves no half record: no other
// console writes meanwhile, so the part ends where it did before.
int DossierJournal::ajouter(const char* octets, qint64 taille, qint64 taille_avant)
{
    qint64 reste = taille;
    while (reste > 0) {
        const ssize_t ecrits = ::write(fichier_.fd(), octets, static_cast<size_t>(reste));
        if (ecrits < 0) {
            if (errno == EINTR)
                continue;
            const int erreur = errno;
            if (reste != taille && ::ftruncate(fichier_.fd(), taille_avant) != 0) {
                // Nothing better to do: the reason told is the write's own.
            }
            return erreur;
        }
        octets += ecrits;
        reste -= ecrits;
    }
    return 0;
}

bool DossierJournal::dossier_remplace() const
{
    struct stat etat = {};
    return ::stat(QFile::encodeName(chemin_).constData(), &etat) != 0 || etat.st_dev != dossier_appareil_
           || etat.st_ino != dossier_inode_;
}

bool DossierJournal::ouvrir_dossier(Resultat& echec)
{
    const QByteArray chemin = QFile::encodeName(chemin_);
    std::error_code code;
    const std::filesystem::path dossier(chemin.toStdString());
    if (dossier.has_parent_path())
        std::filesystem::create_directories(dossier.parent_path(), code);
    // Created private: the motor's lines and the operator's commands are no one else's.
    if (!code && ::mkdir(chemin.constData(), 0700) != 0 && errno != EEXIST)
        code.assign(errno, std::generic_category());
    if (code) {
        echec = echouer(chemin_, QString::fromLocal8Bit(code.message()));
        return false;
    }
    // Opened without following a link, then judged on what was opened: no swap in between.
    Descripteur ouvert(::open(chemin.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!ouvert.ouvert()) {
        const int erreur = errno;
        struct stat etat = {};
        const bool lien = ::lstat(chemin.constData(), &etat) == 0 && S_ISLNK(etat.st_mode);
        echec = echouer(chemin_, lien ? QStringLiteral("le dossier est un lien symbolique") : qt_error_string(erreur));
        return false;
    }
    struct stat etat = {};
    if (::fstat(ouvert.fd(), &etat) != 0 || etat.st_uid != ::geteuid()) {
        echec = echouer(chemin_, QStringLiteral("le dossier n'appartient pas à cet utilisateur"));
        return false;
    }
    // A folder an earlier version left open to others is closed to them.
    if ((etat.st_mode & 077) != 0 && ::fchmod(ouvert.fd(), 0700) != 0) {
        echec = echouer(chemin_, qt_error_string(errno));
        return false;
    }
    dossier_ = std::move(ouvert);
    dossier_appareil_ = etat.st_dev;
    dossier_inode_ = etat.st_ino;
    return true;
}

// The lock file removed or replaced (by hand, by a clean-up) while this console had it open:
// every console must lock the file the name gives now, or two would write at once.
bool DossierJournal::verrou_remplace() const
{
    struct stat etat = {};
    return ::fstatat(dossier_.fd(), NOM_VERROU, &etat, AT_SYMLINK_NOFOLLOW) != 0 || etat.st_dev != verrou_appareil_
           || etat.st_ino != verrou_inode_;
}

DossierJournal::EtatVerrou DossierJournal::prendre_verrou(Verrou& verrou, Resultat& echec)
{
    // Checked again once held: the file may be replaced between the look and the flock.
    for (int essai = 0; essai < 3; ++essai) {
        if (verrou_.ouvert() && verrou_remplace())
            verrou_.fermer();
        if (!verrou_.ouvert()) {
            verrou_ = Descripteur(::openat(dossier_.fd(), NOM_VERROU, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
            struct stat etat = {};
            if (!verrou_.ouvert() || ::fstat(verrou_.fd(), &etat) != 0) {
                echec = echouer(chemin_verrou(), qt_error_string(errno));
                return EtatVerrou::Echec;
            }
            verrou_appareil_ = etat.st_dev;
            verrou_inode_ = etat.st_ino;
        }
        if (!verrou.prendre(verrou_.fd()))
            return EtatVerrou::Occupe;
        if (!verrou_remplace())
            return EtatVerrou::Pris;
        verrou.lacher();
    }
    // Replaced at every look: another console is at it; this one tries again later.
    return EtatVerrou::Occupe;
}

// Under the lock. Another console may have begun a newer part of the day since: every console
// writes the newest. A part removed is not written into either.
bool DossierJournal::partie_a_rouvrir(QDate jour) const
{
    if (!fichier_.ouvert() || jour != jour_fichier_)
        return true;
    struct stat etat = {};
    const QByteArray suivante = QFile::encodeName(journal_format::nom_fichier(jour_fichier_, partie_ + 1));
    return ::fstatat(dossier_.fd(), suivante.constData(), &etat, AT_SYMLINK_NOFOLLOW) == 0
           || ::fstat(fichier_.fd(), &etat) != 0 || etat.st_nlink == 0;
}

// Under the lock: the day's newest part, and the size of every other journal file.
bool DossierJournal::ouvrir_partie(QDate jour, Resultat& echec)
{
    if (fichier_.ouvert())
        synchro_.laisser(std::move(fichier_), chemin_partie());
    int partie = 0;
    const std::vector<FichierJournal> fichiers = fichiers_journal(dossier_.fd());
    for (const FichierJournal& fichier : fichiers) {
        if (fichier.jour == jour)
            partie = std::max(partie, fichier.partie);
    }
    jour_fichier_ = jour;
    partie_ = partie;
    const QByteArray nom = QFile::encodeName(journal_format::nom_fichier(jour, partie));
    int erreur = 0;
    Descripteur fichier = ouvrir_fichier(dossier_.fd(), nom, erreur);
    if (!fichier.ouvert()) {
        echec = echouer(chemin_partie(), qt_error_string(erreur));
        return false;
    }
    qint64 autres = 0;
    for (const FichierJournal& f : fichiers) {
        if (f.nom != nom)
            autres += f.taille;
    }
    fichier_ = std::move(fichier);
    autres_ = autres;
    synchro_.suivre(fichier_.fd(), chemin_partie());
    return true;
}

// Under the lock: the next part begins; the one left is synced and closed on the sync thread.
bool DossierJournal::basculer(qint64 taille, Resultat& echec)
{
    const QString nom = journal_format::nom_fichier(jour_fichier_, partie_ + 1);
    int erreur = 0;
    Descripteur fichier = ouvrir_fichier(dossier_.fd(), QFile::encodeName(nom), erreur);
    if (!fichier.ouvert()) {
        echec = echouer(chemin_ + u'/' + nom, qt_error_string(erreur));
        return false;
    }
    synchro_.laisser(std::exchange(fichier_, std::move(fichier)), chemin_partie());
    ++partie_;
    autres_ += taille;
    synchro_.suivre(fichier_.fd(), chemin_partie());
    return true;
}

// Under the lock, when `besoin` more bytes in the part being written would pass the total cap:
// counted again (other consoles write too), then the oldest whole files go until they fit.
void DossierJournal::appliquer_plafond(qint64 besoin)
{
    const QByteArray courant = QFile::encodeName(journal_format::nom_fichier(jour_fichier_, partie_));
    std::vector<FichierJournal> autres = fichiers_journal(dossier_.fd());
    std::erase_if(autres, [&courant](const FichierJournal& f) { return f.nom == courant; });
    qint64 total = 0;
    for (const FichierJournal& fichier : autres)
        total += fichier.taille;
    for (const FichierJournal& fichier : autres) {
        if (total + besoin <= max_total_)
            break;
        // A file that cannot be removed is left: the journal still writes, only above its cap.
        if (::unlinkat(dossier_.fd(), fichier.nom.constData(), 0) == 0)
            total -= fichier.taille;
    }
    autres_ = total;
}

DossierJournal::Resultat DossierJournal::echouer(const QString& chemin, const QString& raison, qsizetype ecrits)
{
    fermer(true);
    return {Resultat::Etat::Echec, ecrits, chemin, raison};
}

void DossierJournal::fermer(bool apres_echec)
{
    if (fichier_.ouvert())
        synchro_.laisser(std::move(fichier_), chemin_partie(), apres_echec);
    verrou_.fermer();
    dossier_.fermer();
}
