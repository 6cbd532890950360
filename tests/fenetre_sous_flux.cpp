// The real window as the program builds it, connected to a motor on a pseudo-terminal that streams
// numbered lines for a few seconds, on whatever screen and scale it is started with. Exits 0 once
// the last line shows; a crash or a lost line fails it. Run by test_demarrage_echelle.sh.
// Usage: fenetre_sous_flux [seconds]

#include "fenetre_test.h"

#include <QApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    const int secondes = argc > 1 ? std::atoi(argv[1]) : 3;
    application.setStyleSheet(QStringLiteral("* { font-family: 'Consolas', sans-serif; }"));
    std::printf("device pixel ratio %g\n", application.devicePixelRatio());
    std::fflush(stdout);

    MoteurPty moteur;
    MonIHM ihm;
    choisir_port(ihm, moteur.chemin());
    if (!ihm.serial_comm->est_connecte()) {
        std::fprintf(stderr, "could not open %s\n", qPrintable(moteur.chemin()));
        return 1;
    }
    // 100 lines a second, each write scheduled from the time it is made.
    const int total = secondes * 100;
    std::atomic<bool> arret = false;
    std::thread flux([&] {
        for (int i = 1; i <= total && !arret; ++i) {
            moteur.ecrire("ligne " + QByteArray::number(i) + " vitesse 120 rpm\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const QString derniere = QStringLiteral("RX: ligne %1 vitesse 120 rpm").arg(total);
    int code = 1;
    QTimer verification;
    QObject::connect(&verification, &QTimer::timeout, &ihm, [&] {
        if (paragraphes(ihm).value(paragraphes(ihm).size() - 1) == derniere) {
            code = 0;
            application.quit();
        }
    });
    verification.start(100);
    QTimer::singleShot((secondes + 30) * 1000, &application, &QApplication::quit);
    application.exec();
    arret = true;
    flux.join();
    std::printf("%s\n", code == 0 ? "last line shown" : "last line NOT shown");
    return code;
}
