/*
 * Plays the motor's side of a serial link over a pseudo-terminal, with helpers that bound waits
 * and capture standard output. Bytes for the program go through the master descriptor; its replies
 * are read either directly or by a recorder thread that stores timestamped chunks under a mutex.
 * Use one way of reading at a time, since both take bytes from the same descriptor.
 */
#include "moteur_pty.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryFile>
#include "serial_comm.h"

#include <QSerialPort>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// A test program started by hand, outside ctest's environment, keeps its journal and settings
// out of the operator's own folders.
void dossiers_de_test()
{
    // The user id keeps accounts that share the temporary folder apart; a variable that already
    // has a value is left alone.
    const QString base = QDir::temp().filePath(QStringLiteral("pxr30-tests-%1").arg(::getuid()));
    for (const char* variable : {"XDG_STATE_HOME", "XDG_CONFIG_HOME"}) {
        if (qEnvironmentVariableIsEmpty(variable)) {
            const QString dossier = base + u'/' + QString::fromLatin1(variable).toLower();
            QDir().mkpath(dossier);
            qputenv(variable, QFile::encodeName(dossier));
        }
    }
}
// Runs during static initialisation, before main(), so the variables are set before the
// application object exists.
Q_CONSTRUCTOR_FUNCTION(dossiers_de_test)

} // namespace

MoteurPty::MoteurPty()
{
    // O_NOCTTY keeps this terminal from becoming the test process's controlling terminal.
    maitre_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (maitre_ < 0 || grantpt(maitre_) != 0 || unlockpt(maitre_) != 0)
        qFatal("no pseudo-terminal");
    // ptsname() returns a buffer that a later call may overwrite, so the path is copied at once.
    chemin_ = QString::fromLocal8Bit(ptsname(maitre_));
    // lire() relies on non-blocking mode to stop when nothing is left, and ecrire() to keep its
    // time limit.
    fcntl(maitre_, F_SETFL, fcntl(maitre_, F_GETFL) | O_NONBLOCK);
}

MoteurPty::~MoteurPty()
{
    raccrocher();
}

void MoteurPty::ecrire(const QByteArray& octets)
{
    qsizetype ecrit = 0;
    QElapsedTimer montre;
    montre.start();
    while (ecrit < octets.size()) {
        const ssize_t n = ::write(maitre_, octets.constData() + ecrit, static_cast<size_t>(octets.size() - ecrit));
        if (n > 0) {
            ecrit += n;
            // The 30 s count from the last progress, not from the start, so a slow but moving
            // reader passes.
            montre.restart();
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            qFatal("the motor could not write: %s", std::strerror(errno));
        } else if (montre.elapsed() > 30000) {
            qFatal("the program took none of %lld bytes for 30 s", static_cast<long long>(octets.size() - ecrit));
        } else {
            pollfd attente{maitre_, POLLOUT, 0};
            ::poll(&attente, 1, 10);
        }
    }
}

qsizetype MoteurPty::essayer_ecrire(const QByteArray& octets)
{
    const ssize_t n = ::write(maitre_, octets.constData(), static_cast<size_t>(octets.size()));
    return n > 0 ? n : 0;
}

// A read ends the loop when it returns 0 or an error, including EAGAIN for "nothing there now".
QByteArray MoteurPty::lire()
{
    QByteArray tout;
    char tampon[4096];
    for (;;) {
        const ssize_t n = ::read(maitre_, tampon, sizeof tampon);
        if (n <= 0)
            break;
        tout.append(tampon, n);
    }
    return tout;
}

// The search covers everything gathered, so a `motif` split between two reads is still found. On
// time-out the result lacks it, which the caller must check.
QByteArray MoteurPty::lire_jusqua(const QByteArray& motif, int delai_ms)
{
    QByteArray tout;
    QElapsedTimer montre;
    montre.start();
    while (!tout.contains(motif) && montre.elapsed() < delai_ms) {
        pollfd attente{maitre_, POLLIN, 0};
        ::poll(&attente, 1, 10);
        tout.append(lire());
    }
    return tout;
}

void MoteurPty::enregistrer()
{
    if (lecteur_.joinable())
        return;
    lecture_en_cours_ = true;
    lecteur_ = std::thread([this] {
        char tampon[4096];
        while (lecture_en_cours_) {
            pollfd attente{maitre_, POLLIN, 0};
            // The short time-out makes the thread look at the stop flag again even when the line
            // is silent.
            if (::poll(&attente, 1, 5) <= 0)
                continue;
            const ssize_t n = ::read(maitre_, tampon, sizeof tampon);
            if (n > 0) {
                const std::lock_guard garde(verrou_);
                morceaux_.push_back({std::chrono::steady_clock::now(), QByteArray(tampon, n)});
            }
        }
    });
}

std::vector<MoteurPty::Morceau> MoteurPty::morceaux()
{
    // Returns a copy, so callers can walk the chunks while the recorder keeps adding.
    const std::lock_guard garde(verrou_);
    return morceaux_;
}

QByteArray MoteurPty::recu()
{
    QByteArray tout;
    for (const Morceau& morceau : morceaux())
        tout.append(morceau.octets);
    return tout;
}

// Needs enregistrer() first, as only recorded chunks are searched.
bool MoteurPty::attendre_recu(const QByteArray& motif, int delai_ms)
{
    QElapsedTimer montre;
    montre.start();
    while (montre.elapsed() < delai_ms) {
        if (recu().contains(motif))
            return true;
        QThread::msleep(5);
    }
    // One last look, for bytes recorded during the final sleep.
    return recu().contains(motif);
}

void MoteurPty::arreter_enregistrement()
{
    if (lecteur_.joinable()) {
        // The flag must drop before join(), or the thread would never leave its loop.
        lecture_en_cours_ = false;
        lecteur_.join();
    }
}

void MoteurPty::raccrocher()
{
    // The recorder stops before the close, so it cannot read from a closed or reused descriptor.
    // The -1 then makes a second call, such as the destructor's, harmless.
    arreter_enregistrement();
    if (maitre_ >= 0) {
        ::close(maitre_);
        maitre_ = -1;
    }
}

GardeDelai::GardeDelai(const char* quoi, std::chrono::milliseconds delai)
{
    veilleur_ = std::thread([this, quoi, delai] {
        std::unique_lock garde(verrou_);
        // The predicate covers spurious wake-ups and a scope that ended before the wait began.
        // `quoi` is kept as a pointer, so its text must outlive the guard.
        if (!fin_.wait_for(garde, delai, [this] { return fini_; }))
            qFatal("%s did not finish within %lld ms", quoi, static_cast<long long>(delai.count()));
    });
}

GardeDelai::~GardeDelai()
{
    {
        // Setting the flag under the lock prevents a missed notification, which would leave the
        // watcher asleep for the whole delay.
        const std::lock_guard garde(verrou_);
        fini_ = true;
    }
    fin_.notify_one();
    veilleur_.join();
}

void fermer_sous_garde(SerialCommunication& liaison)
{
    using namespace std::chrono_literals;
    const GardeDelai garde("closing the link (its reader thread's stop)", 1000ms);
    liaison.deconnecter_port();
}

// Looks at least once, even with no delay. Sleeping does not run this thread's event loop, so its
// timers do not fire meanwhile.
bool attendre_reception(SerialCommunication& liaison, qsizetype n, int delai_ms)
{
    QElapsedTimer montre;
    montre.start();
    do {
        if (liaison.octets_en_attente() >= n)
            return true;
        QThread::msleep(1);
    } while (montre.elapsed() < delai_ms);
    return false;
}

CaptureSortie::CaptureSortie()
{
    // Text buffered earlier must leave before the switch, or it would land in the capture.
    std::fflush(stdout);
    fichier_ = QDir::temp().filePath(QStringLiteral("pxr30_sortie_%1_%2.txt")
                                         .arg(QCoreApplication::applicationPid())
                                         .arg(reinterpret_cast<quintptr>(this)));
    const int fd = ::open(QFile::encodeName(fichier_).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    sauvegarde_ = ::dup(STDOUT_FILENO);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
}

CaptureSortie::~CaptureSortie()
{
    // Flushed while the descriptor still points to the file, so the last captured text stays in
    // order with the rest.
    std::fflush(stdout);
    ::dup2(sauvegarde_, STDOUT_FILENO);
    ::close(sauvegarde_);
    // Hand on what was captured: a failing check's report goes to standard output too.
    QFile fichier(fichier_);
    if (fichier.open(QIODevice::ReadOnly)) {
        const QByteArray contenu = fichier.readAll();
        std::fwrite(contenu.constData(), 1, static_cast<size_t>(contenu.size()), stdout);
        std::fflush(stdout);
    }
    QFile::remove(fichier_);
}

QStringList CaptureSortie::lignes()
{
    // Moves text still in the stdio buffer into the file, which is then read through a separate
    // descriptor.
    std::fflush(stdout);
    QFile fichier(fichier_);
    if (!fichier.open(QIODevice::ReadOnly))
        return {};
    QStringList lignes;
    const QStringList toutes = QString::fromUtf8(fichier.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Qt Test reports messages on standard output too; they are not the program's lines.
    static const QRegularExpression rapport_qtest(QStringLiteral("^(QWARN|QDEBUG|QINFO|QSYSTEM|QFATAL|QCRITICAL) *:"));
    for (const QString& ligne : toutes) {
        if (!rapport_qtest.match(ligne).hasMatch())
            lignes.append(ligne);
    }
    return lignes;
}
