/*
 * Reads a terminal's descriptor on a thread and holds the bytes until the owner takes them. The
 * thread loops between a wait on the terminal and the stop pipe, and a read that appends to a
 * buffer under the mutex. Two running totals, bytes read and bytes taken, tie the buffer to the
 * list of arrival times, so taking bytes must come before asking for their times. The final drain
 * first joins the thread, then reads the descriptor from the calling thread.
 */
#include "lecteur_port.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/epoll.h>
#endif

namespace {

// While its buffer is full, the thread looks again this often.
constexpr int ATTENTE_PLEIN_MS = 20;

// Wall-clock time since the epoch, the same scale as the QDateTime fallback the link uses for a
// byte with no known arrival.
qint64 maintenant_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// pipe2 is not everywhere Unix is (macOS lacks it).
bool ouvrir_reveil(Descripteur& lecture, Descripteur& ecriture)
{
    int extremites[2];
    if (::pipe(extremites) != 0)
        return false;
    lecture = Descripteur(extremites[0]);
    ecriture = Descripteur(extremites[1]);
    for (int fd : extremites) {
        if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(fd, F_SETFL, O_NONBLOCK) != 0)
            return false;
    }
    return true;
}

} // namespace

// If the pipe fails, its errno is what erreur() reports and no thread starts; arreter() then finds
// nothing to join.
LecteurPort::LecteurPort(int descripteur)
    : descripteur_(descripteur)
{
    if (!ouvrir_reveil(reveil_lecture_, reveil_ecriture_)) {
        erreur_ = errno;
        return;
    }
#ifdef __linux__
    // Without it (an exotic descriptor), poll() does the same.
    attente_ = Descripteur(::epoll_create1(EPOLL_CLOEXEC));
    for (int fd : {descripteur_, reveil_lecture_.fd()}) {
        epoll_event evenement{};
        evenement.events = EPOLLIN;
        evenement.data.fd = fd;
        if (attente_.ouvert() && ::epoll_ctl(attente_.fd(), EPOLL_CTL_ADD, fd, &evenement) != 0)
            attente_.fermer();
    }
#endif
    // Started last, since the thread uses the pipe and the epoll set at once.
    fil_ = std::thread([this] { lire(); });
}

LecteurPort::~LecteurPort()
{
    arreter();
}

// May be called repeatedly: after the first join the thread is no longer joinable. The byte
// written is never read back, so the pipe stays readable and the request cannot be missed,
// whichever wait the thread is in.
void LecteurPort::arreter()
{
    if (!fil_.joinable())
        return;
    const char un = 1;
    while (::write(reveil_ecriture_.fd(), &un, 1) < 0 && errno == EINTR) {
    }
    fil_.join();
}

bool LecteurPort::arret_demande(int ms) const
{
    pollfd reveil{reveil_lecture_.fd(), POLLIN, 0};
    return ::poll(&reveil, 1, ms) > 0;
}

LecteurPort::Reveil LecteurPort::attendre() const
{
    Reveil reveil;
#ifdef __linux__
    if (attente_.ouvert()) {
        epoll_event evenements[2];
        const int n = ::epoll_wait(attente_.fd(), evenements, 2, -1);
        if (n < 0)
            reveil.erreur = errno;
        // Input wins over a hang-up reported with it, so the remaining bytes are read before the
        // end is declared.
        for (int i = 0; i < n; ++i) {
            const bool terminal = evenements[i].data.fd == descripteur_;
            if (!terminal)
                reveil.arret = true;
            else if (evenements[i].events & EPOLLIN)
                reveil.octets = true;
            else if (evenements[i].events & (EPOLLHUP | EPOLLERR))
                reveil.fin = true;
        }
        return reveil;
    }
#endif
    pollfd attente[2] = {{descripteur_, POLLIN, 0}, {reveil_lecture_.fd(), POLLIN, 0}};
    if (::poll(attente, 2, -1) < 0) {
        reveil.erreur = errno;
        return reveil;
    }
    reveil.arret = attente[1].revents != 0;
    reveil.octets = (attente[0].revents & POLLIN) != 0;
    reveil.fin = (attente[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    return reveil;
}

void LecteurPort::lire()
{
    char morceau[16384];
    for (;;) {
        bool plein = false;
        {
            // The size is checked before a read of up to 16384 bytes, so the buffer can pass
            // CAPACITE by at most 16383.
            const std::lock_guard garde(verrou_);
            plein = tampon_.size() >= CAPACITE;
        }
        if (plein) {
            if (arret_demande(ATTENTE_PLEIN_MS))
                return;
            continue;
        }
        const Reveil reveil = attendre();
        if (reveil.erreur == EINTR)
            continue;
        if (reveil.erreur != 0) {
            erreur_.store(reveil.erreur, std::memory_order_release);
            return;
        }
        if (reveil.arret)
            return;
        if (reveil.octets) {
            const ssize_t n = ::read(descripteur_, morceau, sizeof morceau);
            if (n > 0) {
                // Stamped before taking the lock, so a wait for the other thread does not shift
                // the arrival time.
                const qint64 quand = maintenant_ms();
                const std::lock_guard garde(verrou_);
                tampon_.insert(tampon_.end(), morceau, morceau + n);
                lus_ += static_cast<quint64>(n);
                // Reads of the same millisecond are one arrival: the list stays short under a flood.
                if (!arrivees_.empty() && arrivees_.back().ms == quand)
                    arrivees_.back().fin = lus_;
                else
                    arrivees_.push_back({lus_, quand});
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                // Stored after the earlier bytes were appended; the release pairs with the acquire
                // in erreur(), so whoever sees the error can also take those bytes.
                erreur_.store(n == 0 ? EIO : errno, std::memory_order_release); // a hang-up or an unplug
                return;
            }
        } else if (reveil.fin) {
            // An unplugged terminal may say so only this way.
            erreur_.store(EIO, std::memory_order_release);
            return;
        }
    }
}

void LecteurPort::tout_prendre(QByteArray& destination)
{
    arreter();
    const std::lock_guard garde(verrou_);
    destination.append(tampon_.data(), static_cast<qsizetype>(tampon_.size()));
    // The thread is joined, so nothing more is added behind this: the total taken now equals the
    // total read.
    pris_ += tampon_.size();
    tampon_.clear();
    // The descriptor is non-blocking: this stops at the first read that would wait, or at the
    // hang-up's end of file.
    char morceau[16384];
    for (;;) {
        const ssize_t n = ::read(descripteur_, morceau, sizeof morceau);
        if (n > 0) {
            destination.append(morceau, n);
            lus_ += static_cast<quint64>(n);
            pris_ = lus_;
            arrivees_.push_back({lus_, maintenant_ms()});
        } else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
}

qint64 LecteurPort::prendre(QByteArray& destination, qint64 maximum)
{
    const std::lock_guard garde(verrou_);
    // A zero or negative maximum takes nothing.
    const auto n = static_cast<std::ptrdiff_t>(std::min<qint64>(maximum, static_cast<qint64>(tampon_.size())));
    if (n <= 0)
        return 0;
    destination.append(tampon_.data(), n);
    tampon_.erase(tampon_.begin(), tampon_.begin() + n);
    pris_ += static_cast<quint64>(n);
    return n;
}

// With reads ending at 100 and 250 and 180 bytes taken, this gives {100, first time} and {180,
// second time} and keeps the 250 entry. Once all 250 are taken it gives {250, second time}. The
// check on the last entry avoids repeating a position when nothing new was taken.
void LecteurPort::prendre_arrivees(std::vector<Arrivee>& destination)
{
    const std::lock_guard garde(verrou_);
    while (!arrivees_.empty() && arrivees_.front().fin <= pris_) {
        destination.push_back(arrivees_.front());
        arrivees_.pop_front();
    }
    // A read taken in part: its time holds for the part taken too.
    if (!arrivees_.empty() && (destination.empty() || destination.back().fin < pris_))
        destination.push_back({pris_, arrivees_.front().ms});
}

qint64 LecteurPort::en_attente() const
{
    const std::lock_guard garde(verrou_);
    return static_cast<qint64>(tampon_.size());
}
