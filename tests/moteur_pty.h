#pragma once

// The motor's end of a pseudo-terminal: the program under test opens chemin(), the test writes what
// the motor sends and reads what the program wrote.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class MoteurPty
{
public:
    MoteurPty();
    ~MoteurPty();
    MoteurPty(const MoteurPty&) = delete;
    MoteurPty& operator=(const MoteurPty&) = delete;

    [[nodiscard]] QString chemin() const { return chemin_; }

    // Writes everything, waiting while the terminal is full; aborts the test run if the program has
    // not taken the bytes within 30 s, so a stuck reader is never counted as lines lost.
    void ecrire(const QByteArray& octets);
    // One write without waiting, as a motor that never waits sends: returns how many bytes the
    // terminal took.
    qsizetype essayer_ecrire(const QByteArray& octets);
    // Reads what is there now (the program writes synchronously, so its bytes are already here).
    QByteArray lire();
    // Reads until `motif` has arrived or the time is up; returns all bytes read.
    QByteArray lire_jusqua(const QByteArray& motif, int delai_ms = 3000);

    // From now on a thread reads continuously and notes when each chunk arrived (once: a second
    // call leaves the running reader as it is).
    void enregistrer();
    struct Morceau
    {
        std::chrono::steady_clock::time_point quand;
        QByteArray octets;
    };
    [[nodiscard]] std::vector<Morceau> morceaux();
    [[nodiscard]] QByteArray recu();
    // Waits until the recorded bytes contain `motif`.
    bool attendre_recu(const QByteArray& motif, int delai_ms = 3000);

    // The motor goes away: closing the master hangs up the line.
    void raccrocher();

private:
    void arreter_enregistrement();

    int maitre_ = -1;
    QString chemin_;
    std::thread lecteur_;
    std::atomic<bool> lecture_en_cours_ = false;
    std::mutex verrou_;
    std::vector<Morceau> morceaux_;
};

// Ends the test run, naming `quoi`, when the scope it guards has not ended within `delai`: a thread
// that never wakes would otherwise hang the run until ctest's time-out, without a word of which.
class GardeDelai
{
public:
    GardeDelai(const char* quoi, std::chrono::milliseconds delai);
    ~GardeDelai();
    GardeDelai(const GardeDelai&) = delete;
    GardeDelai& operator=(const GardeDelai&) = delete;

private:
    std::mutex verrou_;
    std::condition_variable fin_;
    bool fini_ = false;
    std::thread veilleur_;
};

class SerialCommunication;

// Closes the link, failing the run when its reader's stop does not end within a second.
void fermer_sous_garde(SerialCommunication& liaison);
// Waits until `n` bytes that the motor sent are waiting for the link's next poll: pty data arrives
// asynchronously.
bool attendre_reception(SerialCommunication& liaison, qsizetype n, int delai_ms = 3000);

// Captures what the process writes on standard output while it lives.
class CaptureSortie
{
public:
    CaptureSortie();
    ~CaptureSortie();
    // Lines written so far.
    [[nodiscard]] QStringList lignes();

private:
    int sauvegarde_ = -1;
    QString fichier_;
};
