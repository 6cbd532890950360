// The idle cost of the window while it waits for a lost device to come back: the real window on a
// 1920x1080 offscreen screen, the system's own port enumeration, a motor on a pseudo-terminal
// behind a link that plays its device node. Process CPU over 10 s, three runs a row:
//   - lost by a write time-out: the window does not wait (what it costs anyway);
//   - lost by a hang-up: it waits, watching the directory of the node;
//   - lost by a hang-up, the node's directory not watchable: it looks every second.

#include "ihm.h"
#include "moteur_pty.h"
#include "reconnexion.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace {

double cpu_processus_ms()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void tourner(int ms)
{
    QEventLoop boucle;
    QTimer::singleShot(ms, &boucle, &QEventLoop::quit);
    boucle.exec();
}

bool attendre_que(const std::function<bool()>& condition, int delai_ms = 5000)
{
    QElapsedTimer montre;
    montre.start();
    while (!condition()) {
        if (montre.elapsed() > delai_ms)
            return false;
        tourner(10);
    }
    return true;
}

enum class Cas { DelaiEcriture, Surveille, ChaqueSeconde };

struct Mesure
{
    double part = -1; // % of one core
    int releves = 0;  // enumerations during the measure
};

Mesure mesurer(Cas cas, int secondes)
{
    QTemporaryDir dossier;
    MoteurPty moteur;
    const QString noeud = dossier.filePath(QStringLiteral("ttyUSB0"));
    QFile::link(moteur.chemin(), noeud);
    const PeripheriqueSerie usb{noeud, QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"),
                                QStringLiteral("FT5XK2P1"), 0x0403, 0x6001};
    int releves = 0;
    MonIHM ihm;
    // The system's devices, as the window lists them by default, and the motor while its node is there.
    ihm.source_ports = [&] {
        ++releves;
        QList<PeripheriqueSerie> presents = SerialCommunication::peripheriques();
        if (QFileInfo(noeud).isSymLink())
            presents.append(usb);
        return presents;
    };
    ihm.initialiser_ports_com();
    ihm.combo_ports->setCurrentText(noeud);
    if (!ihm.serial_comm->est_connecte())
        return {};

    if (cas == Cas::DelaiEcriture) {
        ihm.line_commande->setText(QString(64 * 1024, u'x'));
        ihm.envoyer_commande_manuelle();
    } else {
        QFile::remove(noeud);
        moteur.raccrocher();
    }
    if (!attendre_que([&] { return !ihm.serial_comm->est_connecte() && ihm.label_etat->text() == QStringLiteral("No connection"); }))
        return {};
    if ((cas != Cas::DelaiEcriture) != ihm.attente_reconnexion->en_attente())
        return {};
    if (cas == Cas::ChaqueSeconde) // as if the node's directory could not be watched
        ihm.attente_reconnexion->attendre(
            PeripheriqueSerie{QStringLiteral("/nulle-part/ttyUSB0"), {}, {}, {}, std::nullopt, std::nullopt});
    tourner(1500); // past the look a second after the loss

    const int releves_avant = releves;
    const double cpu = cpu_processus_ms();
    QElapsedTimer montre;
    montre.start();
    tourner(secondes * 1000);
    return {(cpu_processus_ms() - cpu) / montre.elapsed() * 100.0, releves - releves_avant};
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" PXR30_ECRAN);
    QApplication application(argc, argv);
    const int secondes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;

    // One enumeration of the system's ports, as each look makes.
    (void)SerialCommunication::peripheriques(); // the first one loads what later ones reuse
    const double cpu = cpu_processus_ms();
    constexpr int APPELS = 50;
    int ports = 0;
    for (int i = 0; i < APPELS; ++i)
        ports = static_cast<int>(SerialCommunication::peripheriques().size());
    const double enumeration_ms = (cpu_processus_ms() - cpu) / APPELS;

    const struct
    {
        Cas cas;
        const char* nom;
    } lignes[] = {
        {Cas::DelaiEcriture, "lost by a write time-out, not waiting"},
        {Cas::Surveille, "waiting, the node's directory watched"},
        {Cas::ChaqueSeconde, "waiting, looking every second"},
    };
    // Rows interleaved, so a change of the machine's load falls on all of them; printed at the end,
    // since the window writes its own console lines meanwhile.
    QStringList resultats;
    for (const auto& ligne : lignes)
        resultats << QStringLiteral("%1, %2 s:").arg(QLatin1String(ligne.nom)).arg(secondes);
    for (int essai = 0; essai < 3; ++essai) {
        for (qsizetype i = 0; i < resultats.size(); ++i) {
            const Mesure mesure = mesurer(lignes[i].cas, secondes);
            if (mesure.part < 0)
                resultats[i] += QStringLiteral(" (not measured: the window did not reach the state)");
            else
                resultats[i] += QStringLiteral(" %1 % (%2 looks)").arg(mesure.part, 0, 'f', 3).arg(mesure.releves);
        }
    }
    std::printf("one enumeration of the system's ports (%d found): %.2f ms of CPU\n", ports, enumeration_ms);
    for (const QString& resultat : std::as_const(resultats))
        std::printf("%s\n", qPrintable(resultat));
    return 0;
}
