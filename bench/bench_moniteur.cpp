// Measures the serial monitor of the real window, shown on a 1920x1080 offscreen screen, fed by a
// motor on a pseudo-terminal: cost per line, CPU at 115200 baud and idle, time to the first paint.

#include "ihm.h"
#include "moteur_pty.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSerialPort>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace {

double cpu_ms(clockid_t horloge)
{
    timespec t{};
    clock_gettime(horloge, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The program's CPU: every thread of the process (the window's, the link's reader, Qt's painting
// pool), less what a bench's own motor thread reports.
double cpu_processus_ms()
{
    return cpu_ms(CLOCK_PROCESS_CPUTIME_ID);
}

QByteArray lignes_de_20(int nombre, int debut)
{
    QByteArray octets;
    for (int i = 0; i < nombre; ++i)
        octets += QByteArray("VIT ") + QByteArray::number(debut + i).rightJustified(14, '0') + "\r\n"; // 20 bytes
    return octets;
}

// The bytes reach the program (Qt's buffer or the terminal); the poll that follows is what is timed.
// More than the terminal's 4 KB in one poll needs a link that reads continuously, as under load.
void livrer(MoteurPty& moteur, SerialCommunication& liaison, const QByteArray& octets)
{
    qsizetype livres = 0;
    for (qsizetype debut = 0; debut < octets.size(); debut += 2000) {
        const QByteArray morceau = octets.mid(debut, 2000);
        moteur.ecrire(morceau);
        livres += morceau.size();
        if (!attendre_reception(liaison, livres))
            std::fprintf(stderr, "bytes did not arrive: the figures below are not valid\n");
    }
}

// Runs the event loop as the program does, blocking while there is nothing to do.
void tourner(int ms)
{
    QEventLoop boucle;
    QTimer::singleShot(ms, &boucle, &QEventLoop::quit);
    boucle.exec();
}

void cout_par_ligne(MonIHM& ihm, MoteurPty& moteur)
{
    ihm.timer->stop();
    SerialCommunication& liaison = *ihm.serial_comm;
    int numero = 0;
    // One line alone, then what one poll every PERIODE_LECTURE_MS takes at 576 and 5,760 lines/s,
    // then more than the history holds.
    constexpr int a_576 = 576 * MonIHM::PERIODE_LECTURE_MS / 1000;
    constexpr int a_5760 = 5760 * MonIHM::PERIODE_LECTURE_MS / 1000;
    for (const auto& [par_releve, repetitions] : {std::pair{1, 300}, {a_576, 40}, {a_5760, 15}, {2000, 15}}) {
        // A full history first; 200 lines also tell the link the line is busy, for 2,000 at once.
        livrer(moteur, liaison, lignes_de_20(200, numero));
        numero += 200;
        ihm.lire_serie();
        QCoreApplication::processEvents();
        double total_us = 0;
        for (int r = 0; r < repetitions; ++r) {
            livrer(moteur, liaison, lignes_de_20(par_releve, numero));
            numero += par_releve;
            QElapsedTimer montre;
            montre.start();
            ihm.lire_serie();
            QCoreApplication::processEvents(); // layout and paint of the shown view
            total_us += montre.nsecsElapsed() / 1e3;
        }
        std::printf("poll of %4d lines at a full history: %8.1f us a poll, %7.2f us per line\n", par_releve,
                    total_us / repetitions, total_us / (repetitions * double(par_releve)));
    }
    ihm.timer->start();
}

// A steady stream of `longueur`-byte lines (CR LF included) for 10 s, the program's share of one core.
void flux(MonIHM& ihm, MoteurPty& moteur, int lignes_par_seconde, int longueur, const char* nom)
{
    constexpr int secondes = 10;
    const QByteArray remplissage(longueur - 20, 'x');
    auto lignes = [&](int nombre, int debut) {
        if (longueur == 20)
            return lignes_de_20(nombre, debut);
        QByteArray octets;
        for (int i = 0; i < nombre; ++i)
            octets += QByteArray("VIT ") + QByteArray::number(debut + i).rightJustified(14, '0') + remplissage + "\r\n";
        return octets;
    };
    std::atomic<bool> fini = false;
    std::atomic<int> envoyees = 0;
    std::atomic<double> cpu_moteur_ms = 0;
    std::thread ecrivain([&] {
        const double cpu_depart = cpu_ms(CLOCK_THREAD_CPUTIME_ID);
        const auto depart = std::chrono::steady_clock::now();
        while (!fini) {
            const double ecoule = std::chrono::duration<double>(std::chrono::steady_clock::now() - depart).count();
            const int dues = std::min(int(ecoule * lignes_par_seconde), secondes * lignes_par_seconde);
            if (dues > envoyees) {
                moteur.ecrire(lignes(dues - envoyees, envoyees));
                envoyees = dues;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        cpu_moteur_ms = cpu_ms(CLOCK_THREAD_CPUTIME_ID) - cpu_depart;
    });
    const double cpu = cpu_processus_ms();
    QElapsedTimer montre;
    montre.start();
    tourner(secondes * 1000);
    fini = true;
    ecrivain.join();
    const double part = (cpu_processus_ms() - cpu - cpu_moteur_ms) / montre.elapsed() * 100.0;
    tourner(500);
    std::printf("%s (%d lines/s of %d bytes) for %d s: %.2f %% of one core\n", nom, lignes_par_seconde, longueur,
                secondes, part);
    std::printf("  lines sent %d, last line shown: %s\n", envoyees.load(),
                qPrintable(ihm.text_donnees_serie->document()->lastBlock().text().left(40)));
}

void repos(MonIHM& ihm)
{
    Q_UNUSED(ihm);
    tourner(500);
    const double cpu = cpu_processus_ms();
    QElapsedTimer montre;
    montre.start();
    tourner(10000);
    std::printf("idle and connected for 10 s: %.3f %% of one core\n", (cpu_processus_ms() - cpu) / montre.elapsed() * 100.0);
}

// Starts the real program and waits for its first paint, which Qt's painting log reports.
void premier_rendu(const QString& programme, const QString& plateforme)
{
    QList<double> durees;
    for (int essai = 0; essai < 7; ++essai) {
        QProcess processus;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), plateforme);
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting=true"));
        processus.setProcessEnvironment(env);
        processus.setProcessChannelMode(QProcess::SeparateChannels);
        processus.setReadChannel(QProcess::StandardError);
        QElapsedTimer montre;
        montre.start();
        processus.start(programme, {});
        bool dessine = false;
        double duree = -1;
        while (duree < 0 && processus.state() != QProcess::NotRunning && montre.elapsed() < 10000) {
            processus.waitForReadyRead(50);
            while (processus.canReadLine()) {
                const QByteArray ligne = processus.readLine();
                if (ligne.contains("Painting and flushing"))
                    dessine = true;
                else if (dessine && !ligne.contains("Drawing")) {
                    duree = montre.nsecsElapsed() / 1e6;
                    break;
                }
            }
        }
        processus.kill();
        processus.waitForFinished();
        if (duree >= 0)
            durees.append(duree);
    }
    std::sort(durees.begin(), durees.end());
    if (durees.isEmpty())
        std::printf("first paint: not seen\n");
    else
        std::printf("process start to first paint: median %.0f ms (min %.0f, max %.0f, %lld runs)\n",
                    durees.at(durees.size() / 2), durees.first(), durees.last(), static_cast<long long>(durees.size()));
}

} // namespace

int main(int argc, char* argv[])
{
    const QByteArray plateforme = "offscreen:configfile=" PXR30_ECRAN;
    qputenv("QT_QPA_PLATFORM", plateforme);
    QApplication application(argc, argv);

    // One part alone, by name, for a profiler: premier-rendu, cout, flux, longues, repos.
    const QString seul = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    auto choisi = [&seul](const char* partie) { return seul.isEmpty() || seul == QLatin1String(partie); };

    if (choisi("premier-rendu"))
        premier_rendu(QStringLiteral(PXR30_PROGRAMME), QString::fromLatin1(plateforme));

    MoteurPty moteur;
    MonIHM ihm;
    ihm.combo_ports->addItem(moteur.chemin());
    ihm.combo_ports->setCurrentText(moteur.chemin());
    if (!ihm.serial_comm->est_connecte()) {
        std::fprintf(stderr, "could not open %s\n", qPrintable(moteur.chemin()));
        return 1;
    }
    // PXR30_MONITEUR_TRANSLUCIDE=1: the viewport lets Qt repaint the window beneath it at every
    // update, for a comparison with the see-through it paints itself.
    if (qEnvironmentVariableIntValue("PXR30_MONITEUR_TRANSLUCIDE") == 1)
        static_cast<MoniteurSerie*>(ihm.text_donnees_serie)->voir_a_travers(nullptr);
    tourner(300);
    if (choisi("cout"))
        cout_par_ligne(ihm, moteur);
    if (choisi("flux"))
        flux(ihm, moteur, 11520 / 20, 20, "115200 baud stream");
    if (choisi("longues"))
        flux(ihm, moteur, 50, int(LIGNE_MAX_OCTETS), "stream of the longest lines the link takes");
    if (choisi("repos"))
        repos(ihm);
    return 0;
}
