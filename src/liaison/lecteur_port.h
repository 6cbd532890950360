#pragma once

#include "acces_port.h"
#include "descripteur.h"

#include <QByteArray>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Drains a terminal's descriptor on a thread of its own, so the kernel's small input buffer never
// fills while the window's thread sleeps through a start sequence, waits for a write or repaints.
// The thread sleeps until bytes arrive and reads them at once: on Linux a hang-up or an unplug
// discards whatever the terminal still holds, so bytes are never left waiting there. The
// thread only moves bytes; lines are cut on the window's thread. Unix only: the descriptor's
// access (AccesDescripteur) owns it.
class LecteurPort
{
public:
    // Stamped when the read that brought the last of its bytes returned.
    using Arrivee = AccesPort::Arrivee;

    // Bytes held at most. Beyond them the thread stops reading until a poll takes some: a pty then
    // holds the writer back, but a real adapter without flow control drops what overflows the
    // terminal's buffer (at 115200 baud, 1 MiB is 90 s of polls that took nothing).
    static constexpr std::size_t CAPACITE = 1024 * 1024;

    explicit LecteurPort(int descripteur);
    ~LecteurPort(); // stops the thread and waits for it
    LecteurPort(const LecteurPort&) = delete;
    LecteurPort& operator=(const LecteurPort&) = delete;

    // Appends at most `maximum` of the oldest bytes held to `destination`; returns how many.
    qint64 prendre(QByteArray& destination, qint64 maximum);
    // Stops the thread, reads what the terminal still holds, and appends every byte to
    // `destination`: what a closing link must not lose.
    void tout_prendre(QByteArray& destination);
    [[nodiscard]] qint64 en_attente() const;
    // Appends when the bytes taken so far arrived, and forgets the reads that were taken whole.
    void prendre_arrivees(std::vector<Arrivee>& destination);
    // The errno that ended the reading (a hang-up), once every byte before it is held; else 0.
    [[nodiscard]] int erreur() const { return erreur_.load(std::memory_order_acquire); }

private:
    void lire();
    void arreter();
    // Waits up to `ms` on the stop pipe; true when asked to stop.
    [[nodiscard]] bool arret_demande(int ms) const;
    // What the thread woke up for.
    struct Reveil
    {
        bool arret = false;
        bool octets = false;
        bool fin = false; // a hang-up or an error on the terminal
        int erreur = 0;   // of the wait itself
    };
    [[nodiscard]] Reveil attendre() const;

    int descripteur_;
    // A pipe whose write end asks the thread to stop.
    Descripteur reveil_lecture_;
    Descripteur reveil_ecriture_;
    // On Linux, both descriptors stay registered with an epoll set: the thread then wakes up about
    // a hundred times a second at 115200 baud without setting up its wait again each time.
    Descripteur attente_;
    mutable std::mutex verrou_;
    std::vector<char> tampon_; // oldest first
    std::deque<Arrivee> arrivees_; // of the bytes not yet taken whole, oldest first
    quint64 lus_ = 0;
    quint64 pris_ = 0;
    std::atomic<int> erreur_ = 0;
    std::thread fil_;
};
