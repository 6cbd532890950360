#include "lecteur_port.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// After each read the thread lets the bytes gather a while: a steady stream then costs a few tens
// of wake-ups a second, not one per chunk (on a virtual machine a wake-up costs about as much as
// the read). The terminal's input buffer holds 4 KB: at 115200 baud it fills in 350 ms, but a
// pty or a USB adapter that ignores the baud rate can fill it in 30 ms (5,760 lines/s of 22
// bytes). So the thread waits long while reads stay small and short once a read comes close to
// filling the buffer, and goes back to long waits only once reads are small again.
constexpr int ATTENTE_LONGUE_MS = 50;
constexpr int ATTENTE_COURTE_MS = 10;
constexpr ssize_t LECTURE_GRANDE = 1024; // after a long wait: the line is busy
constexpr ssize_t LECTURE_PETITE = 150;  // after a short wait: it is quiet again
// While its buffer is full, the thread looks again this often.
constexpr int ATTENTE_PLEIN_MS = 20;

} // namespace

LecteurPort::LecteurPort(int descripteur)
    : descripteur_(descripteur)
{
    if (::pipe2(reveil_, O_CLOEXEC | O_NONBLOCK) != 0) {
        erreur_ = errno;
        return;
    }
    fil_ = std::thread([this] { lire(); });
}

LecteurPort::~LecteurPort()
{
    if (fil_.joinable()) {
        const char un = 1;
        while (::write(reveil_[1], &un, 1) < 0 && errno == EINTR) {
        }
        fil_.join();
    }
    for (int fd : reveil_) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool LecteurPort::arret_demande(int ms) const
{
    pollfd reveil{reveil_[0], POLLIN, 0};
    return ::poll(&reveil, 1, ms) > 0;
}

void LecteurPort::lire()
{
    char morceau[16384];
    int attente_ms = ATTENTE_LONGUE_MS;
    for (;;) {
        bool plein = false;
        {
            const std::lock_guard garde(verrou_);
            plein = tampon_.size() >= CAPACITE;
        }
        if (plein) {
            if (arret_demande(ATTENTE_PLEIN_MS))
                return;
            continue;
        }
        pollfd attente[2] = {{descripteur_, POLLIN, 0}, {reveil_[0], POLLIN, 0}};
        const int pret = ::poll(attente, 2, -1);
        if (pret < 0) {
            if (errno == EINTR)
                continue;
            erreur_ = errno;
            return;
        }
        if (attente[1].revents)
            return;
        if (attente[0].revents & POLLIN) {
            const ssize_t n = ::read(descripteur_, morceau, sizeof morceau);
            if (n > 0) {
                {
                    const std::lock_guard garde(verrou_);
                    tampon_.insert(tampon_.end(), morceau, morceau + n);
                }
                if (attente_ms == ATTENTE_LONGUE_MS && n > LECTURE_GRANDE)
                    attente_ms = ATTENTE_COURTE_MS;
                else if (attente_ms == ATTENTE_COURTE_MS && n < LECTURE_PETITE)
                    attente_ms = ATTENTE_LONGUE_MS;
            } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                erreur_.store(n == 0 ? EIO : errno, std::memory_order_release); // a hang-up or an unplug
                return;
            }
        } else if (attente[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            // An unplugged terminal may say so only this way.
            erreur_.store(EIO, std::memory_order_release);
            return;
        }
        if (arret_demande(attente_ms))
            return;
    }
}

qint64 LecteurPort::prendre(QByteArray& destination, qint64 maximum)
{
    const std::lock_guard garde(verrou_);
    const auto n = static_cast<std::ptrdiff_t>(std::min<qint64>(maximum, static_cast<qint64>(tampon_.size())));
    if (n <= 0)
        return 0;
    destination.append(tampon_.data(), n);
    tampon_.erase(tampon_.begin(), tampon_.begin() + n);
    return n;
}

qint64 LecteurPort::en_attente() const
{
    const std::lock_guard garde(verrou_);
    return static_cast<qint64>(tampon_.size());
}
