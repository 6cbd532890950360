#include "acces_descripteur.h"

#include <QSocketNotifier>

#include <cerrno>

#include <poll.h>
#include <unistd.h>

AccesDescripteur::AccesDescripteur(QSerialPort& port)
    : descripteur_(static_cast<int>(port.handle()))
{
    // The reader thread alone takes bytes from the descriptor. Qt watches it again only when asked
    // to read or wait, which this access never does.
    const auto veilleurs = port.findChildren<QSocketNotifier*>();
    for (QSocketNotifier* veilleur : veilleurs) {
        if (veilleur->type() == QSocketNotifier::Read)
            veilleur->setEnabled(false);
    }
    lecteur_ = std::make_unique<LecteurPort>(descripteur_);
}

void AccesDescripteur::prendre(QByteArray& octets, qint64 maximum, std::vector<Arrivee>& arrivees)
{
    lecteur_->prendre(octets, maximum);
    lecteur_->prendre_arrivees(arrivees);
}

void AccesDescripteur::tout_prendre(QByteArray& octets, std::vector<Arrivee>& arrivees)
{
    lecteur_->tout_prendre(octets);
    lecteur_->prendre_arrivees(arrivees);
}

qint64 AccesDescripteur::en_attente()
{
    return lecteur_->en_attente();
}

int AccesDescripteur::erreur() const
{
    return lecteur_->erreur();
}

void AccesDescripteur::arreter()
{
    lecteur_.reset(); // its thread ends before the descriptor does
}

AccesPort::EchecEcriture AccesDescripteur::ecrire_tout(const QByteArray& octets, const QDeadlineTimer& echeance)
{
    // Written on the descriptor itself: the whole message must be handed over within one deadline,
    // whatever Qt's read buffer holds.
    qsizetype ecrit = 0;
    while (ecrit < octets.size()) {
        const ssize_t n = ::write(descripteur_, octets.constData() + ecrit, static_cast<size_t>(octets.size() - ecrit));
        if (n > 0) {
            ecrit += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return {qt_error_string(errno), false};
        const qint64 reste = echeance.remainingTime();
        if (reste <= 0)
            return {QStringLiteral("Operation timed out"), true};
        pollfd attente{descripteur_, POLLOUT, 0};
        if (::poll(&attente, 1, static_cast<int>(reste)) < 0 && errno != EINTR)
            return {qt_error_string(errno), false};
        if (attente.revents & (POLLERR | POLLHUP | POLLNVAL))
            return {qt_error_string(EIO), false};
    }
    return {};
}
