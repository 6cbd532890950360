/*
 * Reads a folder of journal files incrementally and hands the accepted records to a callback,
 * remembering for each file how far it got. After ouvrir, each lire lists the folder again and
 * reads the parts in order from their saved positions; traiter cuts the bytes into lines, and
 * traiter_ligne parses, counts anomalies and filters. attendre sleeps between two reads, and
 * terminer settles the lines left without an end. parties_ carries the positions from call to
 * call, and dossier_fd_ holds on to the folder itself rather than its name. Trouble with one file
 * is kept in erreurs_ or counted, and the reading goes on.
 */
#include "lecture_dossier.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif

namespace lecture_journal {

QString dossier_par_defaut()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored, as the XDG base directory rules ask.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/pxr30-hmi");
}

std::optional<NomPartie> analyser_nom(QByteArrayView nom)
{
    // journal-YYYY-MM-DD.log or journal-YYYY-MM-DD.<part>.log
    if (nom.size() < 22 || !nom.startsWith("journal-") || !nom.endsWith(".log"))
        return std::nullopt;
    // The 22 characters required above are the prefix (8), the date (10) and ".log" (4), so these
    // fixed offsets stay inside the name.
    const char* p = nom.data() + 8;
    const int annee = valeur_decimale(p, 4);
    const int mois = valeur_decimale(p + 5, 2);
    const int jour = valeur_decimale(p + 8, 2);
    if (annee < 0 || p[4] != '-' || p[7] != '-' || mois < 1 || mois > 12 || jour < 1
        || jour > jours_du_mois(annee, mois))
        return std::nullopt;
    NomPartie resultat{QDate(annee, mois, jour), 0};
    // What stands between the date and ".log": nothing for the first part, ".3" for
    // journal-2026-12-16.3.log, where 24 - 22 leaves two characters.
    const QByteArrayView reste = nom.sliced(18, nom.size() - 18 - 4);
    if (reste.isEmpty())
        return resultat;
    // ".<digits>" as the console writes it: no sign, no leading zero.
    if (reste.size() < 2 || reste.size() > 10 || reste[0] != '.' || reste[1] == '0')
        return std::nullopt;
    // At most nine digits get here, so the number fits an int. With leading zeros refused, a part
    // has one spelling and 0 is left to the name without a number.
    const int partie = valeur_decimale(reste.data() + 1, int(reste.size() - 1));
    if (partie < 0)
        return std::nullopt;
    resultat.partie = partie;
    return resultat;
}

} // namespace lecture_journal

// One file and the reader's place in it. Bytes before `lu` have been handed on as lines; those
// between `lu` and `fin_lue` were read but hold no finished line, and are read again next time.
struct LecteurJournal::Partie
{
    QByteArray nom;
    QDate jour;
    int numero = 0;
    // Device and inode tell the file from another one put under the same name; they are compared
    // again once it is opened.
    quint64 appareil = 0;
    quint64 inode = 0;
    qint64 taille = 0; // at the last listing, or as far as it was read
    qint64 lu = 0; // where the first line not yet taken begins
    qint64 fin_lue = 0; // how far the bytes were read: beyond `lu`, a line without its end
    // Cleared, then set again at each listing: a part still unmarked at the end has left the
    // folder.
    bool vue = false;
    bool illisible = false; // said once, not tried again
};

LecteurJournal::LecteurJournal(QString dossier)
    : dossier_(std::move(dossier))
{
}

LecteurJournal::~LecteurJournal()
{
    fermer();
}

void LecteurJournal::fermer()
{
    // Resetting to -1 lets this run again without closing a number the system has since given to
    // something else.
    for (int* fd : {&dossier_fd_, &inotify_fd_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

bool LecteurJournal::ouvrir()
{
    fermer();
    parties_.clear();
    const QByteArray chemin = QFile::encodeName(dossier_);
    const int fd = ::open(chemin.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        erreur_ = QStringLiteral("%1: %2").arg(dossier_, qt_error_string(errno));
        return false;
    }
    struct stat etat = {};
    if (::fstat(fd, &etat) != 0) {
        erreur_ = QStringLiteral("%1: %2").arg(dossier_, qt_error_string(errno));
        ::close(fd);
        return false;
    }
    // Listed now, so that a folder that cannot be listed is said at once.
    const int copie = ::dup(fd);
    // fdopendir takes over the descriptor it is given, so it gets a copy: closedir then leaves
    // `fd` open.
    DIR* liste = copie >= 0 ? ::fdopendir(copie) : nullptr;
    // Even an empty folder lists ".", so a null first entry is taken as a failure.
    if (!liste || !::readdir(liste)) {
        // The message is made before the closes below, which could change errno.
        erreur_ = QStringLiteral("%1: %2").arg(dossier_, qt_error_string(errno));
        if (liste)
            ::closedir(liste);
        else if (copie >= 0)
            ::close(copie);
        ::close(fd);
        return false;
    }
    ::closedir(liste);
    // The members are set once all checks have passed: after a failure the reader stays closed,
    // jours() is empty and lire() has nothing to do.
    dossier_fd_ = fd;
    dossier_appareil_ = etat.st_dev;
    dossier_inode_ = etat.st_ino;
    erreur_.clear();
    return true;
}

void LecteurJournal::compter(AnomalieJournal anomalie, qint64 nombre)
{
    anomalies_[static_cast<size_t>(anomalie)] += nombre;
}

void LecteurJournal::lister()
{
    // A folder replaced since it was opened (moved away, made again): the one by that name now.
    struct stat etat = {};
    if (::stat(QFile::encodeName(dossier_).constData(), &etat) == 0 && S_ISDIR(etat.st_mode)
        && (quint64(etat.st_dev) != dossier_appareil_ || quint64(etat.st_ino) != dossier_inode_)) {
        // The watch belongs to the old folder; with it closed, attendre sets a new one.
        const int ancien_inotify = std::exchange(inotify_fd_, -1);
        if (ancien_inotify >= 0)
            ::close(ancien_inotify);
        const int fd = ::open(QFile::encodeName(dossier_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The old descriptor is given up once the new one is known to work, so a failure here
        // leaves the old folder in use. The identity is read from the descriptor, as the name may
        // have changed hands since the stat.
        if (fd >= 0 && ::fstat(fd, &etat) == 0) {
            ::close(std::exchange(dossier_fd_, fd));
            dossier_appareil_ = etat.st_dev;
            dossier_inode_ = etat.st_ino;
            // Positions in the old folder's files mean nothing in the new one.
            parties_.clear();
        } else if (fd >= 0) {
            ::close(fd);
        }
    }
    // The copy shares its offset with dossier_fd_, which earlier listings moved to the end:
    // without the rewinddir below, the next listing would find nothing.
    const int copie = ::dup(dossier_fd_);
    DIR* liste = copie >= 0 ? ::fdopendir(copie) : nullptr;
    if (!liste) {
        if (copie >= 0)
            ::close(copie);
        return;
    }
    for (Partie& partie : parties_)
        partie.vue = false;
    ::rewinddir(liste);
    while (const dirent* entree = ::readdir(liste)) {
        const QByteArrayView nom(entree->d_name);
        if (nom == "." || nom == ".." || nom == lecture_journal::NOM_VERROU)
            continue;
        const std::optional<lecture_journal::NomPartie> analyse = lecture_journal::analyser_nom(nom);
        struct stat fichier = {};
        if (::fstatat(dossier_fd_, entree->d_name, &fichier, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        // Only regular files of the folder's own file system: no link, pipe or mount is followed.
        if (!analyse || !S_ISREG(fichier.st_mode) || quint64(fichier.st_dev) != dossier_appareil_) {
            const QByteArray etranger = nom.toByteArray();
            // The folder is listed again and again; remembering the name keeps one foreign file
            // from being counted each time.
            if (!etrangers_.contains(etranger)) {
                etrangers_.append(etranger);
                compter(AnomalieJournal::FichierEtranger);
            }
            continue;
        }
        auto connue = std::find_if(parties_.begin(), parties_.end(), [&nom](const Partie& p) { return p.nom == nom; });
        // The reset also clears `illisible`, so a new file is tried even if the one before it
        // could not be read.
        if (connue != parties_.end() && connue->inode != quint64(fichier.st_ino))
            *connue = Partie{}; // another file under that name: read from its start
        if (connue == parties_.end()) {
            parties_.push_back({});
            // push_back may move the vector's elements, so the iterator is taken afresh.
            connue = parties_.end() - 1;
        }
        connue->nom = nom.toByteArray();
        connue->jour = analyse->jour;
        connue->numero = analyse->partie;
        connue->appareil = fichier.st_dev;
        connue->inode = fichier.st_ino;
        connue->taille = fichier.st_size;
        connue->vue = true;
    }
    ::closedir(liste);
    for (const Partie& partie : parties_) {
        // A loss is counted when reading had begun and bytes remained: `lu` 900 of 1000 counts,
        // while a part read to its end or never started does not.
        if (!partie.vue && partie.fin_lue > 0 && partie.lu < partie.taille && !partie.illisible)
            compter(AnomalieJournal::PartieDisparue);
    }
    std::erase_if(parties_, [](const Partie& p) { return !p.vue; });
    std::sort(parties_.begin(), parties_.end(), [](const Partie& a, const Partie& b) {
        // Others rely on this order: jours() compares with the last day alone, and terminer()
        // treats the last part as the newest. Numbers are compared as numbers, so part 10 follows
        // part 9.
        return a.jour != b.jour ? a.jour < b.jour : a.numero < b.numero;
    });
}

QList<QDate> LecteurJournal::jours()
{
    QList<QDate> jours;
    if (dossier_fd_ < 0)
        return jours;
    lister();
    for (const Partie& partie : parties_) {
        if (jours.isEmpty() || jours.last() != partie.jour)
            jours << partie.jour;
    }
    return jours;
}

// Returns true when the listed parts were gone through, and false when the budget ran out; the
// next call then resumes from the saved positions.
bool LecteurJournal::lire(const FiltreJournal& filtre, const Recevoir& recevoir, qint64 budget_octets)
{
    if (dossier_fd_ < 0)
        return true;
    lister();
    // A negative budget is replaced by INSTANT_MAX, so that the same countdown serves both cases.
    qint64 budget = budget_octets < 0 ? lecture_journal::INSTANT_MAX : budget_octets;
    for (Partie& partie : parties_) {
        // Tests for a different size rather than a larger one, so that a file that shrank is
        // opened too and its position corrected.
        if (partie.illisible || partie.taille == partie.fin_lue || !filtre.garde_jour(partie.jour))
            continue;
        if (!lire_partie(partie, filtre, recevoir, budget))
            return false;
    }
    return true;
}

// False means that the budget is spent. A file that fails gives true, so that the parts after it
// are still read.
bool LecteurJournal::lire_partie(Partie& partie, const FiltreJournal& filtre, const Recevoir& recevoir, qint64& budget)
{
    const QString chemin = dossier_ + u'/' + QFile::decodeName(partie.nom);
    // O_NOFOLLOW and O_NONBLOCK: a link or a pipe put in the file's place since the listing is
    // neither followed nor waited on.
    const int fd
        = ::openat(dossier_fd_, partie.nom.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            compter(AnomalieJournal::PartieDisparue);
            partie.taille = partie.lu;
            // Besides stopping further tries, this keeps the next listing from counting the same
            // loss twice.
            partie.illisible = true;
        } else if (errno == ELOOP) {
            partie.illisible = true; // a link now in its place: counted at the next listing
        } else {
            erreurs_ << QStringLiteral("%1: %2").arg(chemin, qt_error_string(errno));
            partie.illisible = true;
        }
        return true;
    }
    struct stat etat = {};
    if (::fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode) || quint64(etat.st_dev) != partie.appareil
        || quint64(etat.st_ino) != partie.inode) {
        ::close(fd); // replaced since the listing: taken up at the next one
        return true;
    }
    // Only shorter when a write that failed was undone: what stood beyond is gone.
    if (etat.st_size < partie.lu)
        partie.lu = partie.fin_lue = etat.st_size;
    ::posix_fadvise(fd, partie.lu, 0, POSIX_FADV_SEQUENTIAL);

    qsizetype reste = 0; // a line without its end yet, at the front of the buffer
    qint64 position = partie.lu;
    bool fini = true;
    // `position` is the file offset of the buffer's first byte. If 100 bytes are held and the last
    // line break is at index 79, 80 bytes are handed on, `position` advances by 80, the other 20
    // move to the front, and the next read lands behind them.
    for (;;) {
        if (tampon_.size() < reste + TAILLE_BLOC)
            tampon_.resize(reste + TAILLE_BLOC);
        const ssize_t lus = ::pread(fd, tampon_.data() + reste, size_t(TAILLE_BLOC), position + reste);
        if (lus < 0) {
            if (errno == EINTR)
                continue;
            erreurs_ << QStringLiteral("%1: %2").arg(chemin, qt_error_string(errno));
            partie.illisible = true;
            break;
        }
        if (lus == 0)
            break;
        const qsizetype total = reste + lus;
        const void* saut = ::memrchr(tampon_.constData(), '\n', size_t(total));
        if (!saut) {
            // No line break yet: the bytes are kept and the buffer grows by a block, so a line may
            // be longer than TAILLE_BLOC.
            reste = total;
            continue;
        }
        const qsizetype entieres = static_cast<const char*>(saut) - tampon_.constData() + 1;
        traiter(QByteArrayView(tampon_.constData(), entieres), filtre, recevoir);
        position += entieres;
        // Saved block by block, so that a stop for the budget or a read error resumes after the
        // last line handed on.
        partie.lu = position;
        reste = total - entieres;
        if (reste > 0)
            std::memmove(tampon_.data(), tampon_.constData() + entieres, size_t(reste));
        // Tested after a block is handed on: the budget may be overrun by that block, but even a
        // budget of 0 makes progress when whole lines are there.
        budget -= entieres;
        if (budget <= 0) {
            fini = false;
            break;
        }
    }
    // Includes the unfinished tail, so that lire leaves the file alone until its size changes.
    partie.fin_lue = position + reste;
    // The file may have grown since the listing, and `taille` must not fall behind what was read.
    partie.taille = std::max(partie.taille, partie.fin_lue);
    ::close(fd);
    // A very long line made the buffer grow: it goes back to its size.
    if (tampon_.size() > 4 * TAILLE_BLOC) {
        // squeeze frees just the capacity beyond the size, so the size has to come down first.
        tampon_.resize(TAILLE_BLOC);
        tampon_.squeeze();
    }
    return fini;
}

// `bloc` must end with a line break, as lire_partie cuts it: the searches for the end of a line
// count on finding one.
void LecteurJournal::traiter(QByteArrayView bloc, const FiltreJournal& filtre, const Recevoir& recevoir)
{
    if (!filtre.a_un_crible()) {
        qsizetype debut = 0;
        while (debut < bloc.size()) {
            const qsizetype fin = bloc.indexOf('\n', debut);
            traiter_ligne(bloc.sliced(debut, fin - debut), filtre, recevoir);
            debut = fin + 1;
        }
        return;
    }
    // Only the lines where the sieve finds its text are read as records.
    qsizetype debut = 0;
    for (;;) {
        const qsizetype trouve = filtre.chercher(bloc, debut);
        if (trouve < 0)
            return;
        // Goes back from the match to the start of its line. In "ab\ncd\n" a match at 4 finds the
        // break at 2, so the line runs from 3 to 5 and the search resumes at 6.
        const void* avant = ::memrchr(bloc.data() + debut, '\n', size_t(trouve - debut));
        const qsizetype ligne = avant ? static_cast<const char*>(avant) - bloc.data() + 1 : debut;
        const qsizetype fin = bloc.indexOf('\n', trouve);
        traiter_ligne(bloc.sliced(ligne, fin - ligne), filtre, recevoir);
        // Resuming after the line means that one with several matches is read once. Lines passed
        // over are not parsed, so their anomalies are not counted.
        debut = fin + 1;
    }
}

void LecteurJournal::traiter_ligne(QByteArrayView ligne, const FiltreJournal& filtre, const Recevoir& recevoir)
{
    // Anomalies are counted before the filter is asked, so they include lines whose record it
    // would refuse. `ligne` points into tampon_, which the next block overwrites.
    const lecture_journal::Analyse analyse = lecture_journal::analyser_ligne(ligne);
    if (analyse.coupe_devant)
        compter(AnomalieJournal::Coupe);
    if (analyse.anomalie)
        compter(*analyse.anomalie);
    if (analyse.enregistrement && filtre.accepte(*analyse.enregistrement))
        recevoir(*analyse.enregistrement);
}

// Waits for a change in the folder, for `autre` to be ready, or for the delay to pass. True speaks
// of `autre` alone: a change in the folder and a timeout both give false.
bool LecteurJournal::attendre(std::chrono::milliseconds delai, int autre)
{
#ifdef __linux__
    if (inotify_fd_ < 0 && dossier_fd_ >= 0) {
        inotify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // Watched through the descriptor: the folder opened, whatever its name leads to now.
        const QByteArray chemin = "/proc/self/fd/" + QByteArray::number(dossier_fd_);
        if (inotify_fd_ >= 0
            && ::inotify_add_watch(inotify_fd_, chemin.constData(),
                                   IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ATTRIB
                                       | IN_DELETE_SELF | IN_MOVE_SELF)
                < 0) {
            ::close(inotify_fd_);
            // Without a watch the wait still works, but changes in the folder no longer cut it
            // short.
            inotify_fd_ = -1;
        }
    }
#endif
    pollfd attentes[2] = {};
    nfds_t nombre = 0;
    if (inotify_fd_ >= 0)
        attentes[nombre++] = {inotify_fd_, POLLIN, 0};
    // `autre` is at index 1 behind the watch, or at 0 when there is none.
    const nfds_t indice_autre = nombre;
    if (autre >= 0)
        attentes[nombre++] = {autre, POLLIN, 0};
    const int pret = ::poll(attentes, nombre, int(delai.count()));
    if (pret <= 0)
        return false;
    if (inotify_fd_ >= 0 && (attentes[0].revents & POLLIN)) {
        char evenements[4096];
        // Emptied so that the next poll waits for new events; what they say is not used, as lire
        // lists the folder anew. The descriptor is non-blocking, which ends the loop.
        while (::read(inotify_fd_, evenements, sizeof evenements) > 0) {}
    }
    return autre >= 0 && (attentes[indice_autre].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Call it once, after a lire that returned true: it resets nothing, so a second call would count
// again, and after a spent budget the bytes beyond `lu` may be lines not yet handed on.
void LecteurJournal::terminer()
{
    for (qsizetype i = 0; i < qsizetype(parties_.size()); ++i) {
        const Partie& partie = parties_[size_t(i)];
        if (partie.fin_lue > partie.lu && !partie.illisible)
            compter(i + 1 == qsizetype(parties_.size()) ? AnomalieJournal::LigneInachevee : AnomalieJournal::Coupe);
    }
}

QStringList LecteurJournal::prendre_erreurs()
{
    return std::exchange(erreurs_, {});
}
