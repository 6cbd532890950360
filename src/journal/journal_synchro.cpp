/*
 * Runs one thread that syncs and closes journal files, so that callers hold the mutex just long
 * enough to leave an order. suivre, demander and laisser record what is wanted under verrou_;
 * tourner picks it up, files left first, then the file being written. The system calls run with
 * the mutex released, and their failures gather in echecs_ until relever takes them. arreter lets
 * pending work finish before it joins the thread.
 */
#include "journal_synchro.h"

#include <cerrno>
#include <utility>

#include <unistd.h>

namespace journal_synchro {

int synchroniser_fichiers(std::span<const int> fichiers)
{
    if (fichiers.empty())
        return 0;
#ifdef __linux__
    // One syncfs through the first descriptor covers several files on condition that they share a
    // file system.
    const int resultat = fichiers.size() == 1 ? ::fdatasync(fichiers.front()) : ::syncfs(fichiers.front());
    return resultat == 0 ? 0 : errno;
#else
    int erreur = 0;
    for (const int fd : fichiers) {
        // A failure does not stop the loop: the remaining files are still synced, and the first
        // errno is the one returned.
        if (::fsync(fd) != 0 && erreur == 0)
            erreur = errno;
    }
    return erreur;
#endif
}

} // namespace journal_synchro

SynchroDisque::SynchroDisque(AppelsSynchro appels, std::function<void()> echec_note)
    : appels_(std::move(appels))
    , echec_note_(std::move(echec_note))
    , fil_([this] { tourner(); })
{
}

SynchroDisque::~SynchroDisque()
{
    arreter();
}

void SynchroDisque::arreter()
{
    {
        const std::lock_guard verrou(verrou_);
        // Set under the mutex, so that the thread cannot miss it between its test of fin_ and its
        // wait.
        fin_ = true;
    }
    reveil_.notify_one();
    if (fil_.joinable())
        fil_.join();
}

void SynchroDisque::suivre(int descripteur, const QString& chemin)
{
    const std::lock_guard verrou(verrou_);
    descripteur_ = descripteur;
    chemin_ = chemin;
}

void SynchroDisque::demander()
{
    {
        const std::lock_guard verrou(verrou_);
        // A request already made: the thread waits for its time and is not woken for each poll.
        if (std::exchange(demande_, true))
            return;
    }
    reveil_.notify_one();
}

void SynchroDisque::laisser(Descripteur fichier, const QString& chemin, bool apres_echec)
{
    {
        const std::lock_guard verrou(verrou_);
        // The thread will close this file and the system may reuse its number; forgetting it here
        // keeps a later sync from duplicating an unrelated file.
        if (fichier.fd() == descripteur_)
            descripteur_ = -1;
        laisses_.push_back({std::move(fichier), chemin, apres_echec});
    }
    reveil_.notify_one();
}

std::vector<SynchroDisque::Echec> SynchroDisque::relever()
{
    const std::lock_guard verrou(verrou_);
    return std::exchange(echecs_, {});
}

void SynchroDisque::tourner()
{
    std::unique_lock verrou(verrou_);
    for (;;) {
        if (!laisses_.empty()) {
            synchroniser_laisses(verrou);
            continue;
        }
        // Stopping lifts the one-second spacing, so a request still pending is served before the
        // thread ends.
        if (demande_ && (fin_ || std::chrono::steady_clock::now() >= prochain_)) {
            synchroniser_courant(verrou);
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

// Called and left with `verrou` held; the calls themselves are made without it.
void SynchroDisque::synchroniser_laisses(std::unique_lock<std::mutex>& verrou)
{
    std::vector<Laisse> fichiers;
    fichiers.swap(laisses_);
    verrou.unlock();
    std::vector<int> descripteurs;
    descripteurs.reserve(fichiers.size());
    for (const Laisse& laisse : fichiers)
        descripteurs.push_back(laisse.fichier.fd());
    const int erreur = appels_.synchroniser(descripteurs);
    bool fermes = true;
    for (Laisse& laisse : fichiers) {
        const int echec = appels_.fermer(laisse.fichier);
        fermes = fermes && echec == 0;
        // The batch has one sync result, so its error is noted for each file in it, ahead of that
        // file's own close error.
        if (!laisse.apres_echec && (erreur != 0 || echec != 0))
            noter_echec(laisse.chemin, erreur != 0 ? erreur : echec);
    }
    if (erreur == 0 && fermes)
        synchronisees_ += static_cast<int>(fichiers.size());
    verrou.lock();
}

// Called and left with `verrou` held.
void SynchroDisque::synchroniser_courant(std::unique_lock<std::mutex>& verrou)
{
    // Cleared before the mutex is released: a request made during the sync counts as a new one,
    // since its data may have come too late for this sync.
    demande_ = false;
    prochain_ = std::chrono::steady_clock::now() + INTERVALLE_MIN;
    // A copy of the descriptor: the journal may leave the file meanwhile.
    Descripteur copie = Descripteur::dupliquer(descripteur_);
    const QString chemin = chemin_;
    verrou.unlock();
    if (copie.ouvert()) {
        const int fd = copie.fd();
        const int synchro = appels_.synchroniser(std::span<const int>(&fd, 1));
        const int fermeture = appels_.fermer(copie); // a network folder may say a lost write only here
        const int erreur = synchro != 0 ? synchro : fermeture;
        if (erreur == 0)
            ++synchronisations_;
        else
            noter_echec(chemin, erreur);
    }
    verrou.lock();
}

// Call it without the mutex held, as it locks verrou_ itself. The callback runs after the unlock,
// so it may call relever() directly.
void SynchroDisque::noter_echec(const QString& chemin, int erreur)
{
    {
        const std::lock_guard verrou(verrou_);
        echecs_.push_back({chemin, erreur});
    }
    if (echec_note_)
        echec_note_();
}
