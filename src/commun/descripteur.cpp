#include "descripteur.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

Descripteur Descripteur::dupliquer(int fd)
{
    return Descripteur(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1);
}

int Descripteur::fermer() noexcept
{
    if (fd_ < 0)
        return 0;
    // Never closed twice: on Linux the descriptor is gone even when close is interrupted.
    const int erreur = ::close(std::exchange(fd_, -1)) == 0 ? 0 : errno;
    return erreur == EINTR ? 0 : erreur;
}
