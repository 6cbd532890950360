#pragma once

#include "descripteur.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace journal_synchro {

// Syncs these files: one with fdatasync, several (a tiny part cap leaves many at once) with one
// sync of their file system. 0, or the errno of the failure.
[[nodiscard]] int synchroniser_fichiers(std::span<const int> fichiers);

} // namespace journal_synchro

// The file system calls the sync thread makes, in one place, so that a test can watch or fail
// them from outside the journal. Each returns 0, or the errno of its failure; both are called on
// the sync thread.
struct AppelsSynchro
{
    std::function<int(std::span<const int>)> synchroniser = journal_synchro::synchroniser_fichiers;
    std::function<int(Descripteur&)> fermer = [](Descripteur& fichier) { return fichier.fermer(); };
};

// Puts what the journal wrote on the disk, on a thread of its own: a write hands the lines to the
// kernel at each poll, and the sync that makes them survive a power cut can take tens of
// milliseconds on a busy disk, which the window's thread must not wait for. The file being
// written is synced at most once a second: each sync costs about 0.4 ms of CPU here (a virtual
// disk), which five times a second would cost more than the whole journal otherwise does. A file
// left at a roll-over or a change of day is handed over, synced at once and closed here.
class SynchroDisque
{
public:
    // A sync or a close that failed: the data written may not be on the disk.
    struct Echec
    {
        QString chemin;
        int erreur = 0;
    };

    // `echec_note` is called on the sync thread after each failure noted, for relever().
    explicit SynchroDisque(AppelsSynchro appels = {}, std::function<void()> echec_note = {});
    ~SynchroDisque();
    SynchroDisque(const SynchroDisque&) = delete;
    SynchroDisque& operator=(const SynchroDisque&) = delete;

    // The file being written (its owner keeps it open until it hands it to laisser), or -1.
    void suivre(int descripteur, const QString& chemin);
    // A sync of the file being written, once its time comes.
    void demander();
    // A file the journal leaves: synced, then closed, here. One left because of a fault that is
    // said already (`apres_echec`) fails quietly: its failure is part of that fault.
    void laisser(Descripteur fichier, const QString& chemin, bool apres_echec = false);
    // Syncs and closes everything handed over, then ends the thread. Once is enough.
    void arreter();

    // The failures noted since the last call, oldest first.
    [[nodiscard]] std::vector<Echec> relever();

    // Files left (at a roll-over, a change of day, the end) that reached the disk before they
    // were closed.
    [[nodiscard]] int fermetures_synchronisees() const { return synchronisees_.load(); }
    // Syncs of the file being written that succeeded.
    [[nodiscard]] int synchronisations() const { return synchronisations_.load(); }

private:
    struct Laisse
    {
        Descripteur fichier;
        QString chemin;
        bool apres_echec = false;
    };

    void tourner();
    void synchroniser_laisses(std::unique_lock<std::mutex>& verrou);
    void synchroniser_courant(std::unique_lock<std::mutex>& verrou);
    void noter_echec(const QString& chemin, int erreur);

    static constexpr std::chrono::seconds INTERVALLE_MIN{1};

    const AppelsSynchro appels_;
    const std::function<void()> echec_note_;
    std::mutex verrou_;
    std::condition_variable reveil_;
    int descripteur_ = -1;
    QString chemin_;
    bool demande_ = false;
    bool fin_ = false;
    std::chrono::steady_clock::time_point prochain_;
    std::vector<Laisse> laisses_;
    std::vector<Echec> echecs_;
    std::atomic<int> synchronisees_ = 0;
    std::atomic<int> synchronisations_ = 0;
    std::thread fil_; // last: it starts once everything it uses exists
};
