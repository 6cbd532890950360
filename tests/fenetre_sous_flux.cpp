// The real window as the program builds it, connected to a motor on a pseudo-terminal that streams
// numbered lines for a few seconds, on whatever screen and scale it is started with. Exits 0 once
// the last line shows and the monitor, full of text, shows on the screen what a translucent view
// shows; 1 when the last line does not show, 2 when the see-through differs; a crash fails it too.
// Run by test_demarrage_echelle.sh.
// Usage: fenetre_sous_flux [seconds]

#include "fenetre_test.h"
#include "moniteur_serie.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

// How many pixels of what the monitor shows after the stream, as the polls painted it, differ from
// what a translucent view shows once repainted whole, at this scale.
int ecarts_au_translucide(MonIHM& ihm)
{
    auto* moniteur = static_cast<MoniteurSerie*>(ihm.text_donnees_serie);
    QTest::qWait(200); // the last poll's paint reaches the screen
    const QImage vu = moniteur_a_l_ecran(ihm, false);
    moniteur->voir_a_travers(nullptr);
    const QImage attendu = moniteur_a_l_ecran(ihm, true);
    moniteur->voir_a_travers(ihm.background_label);
    // A window the screen does not show grabs as one flat colour, the same either way.
    const auto* premier = reinterpret_cast<const QRgb*>(attendu.constBits());
    const bool plat = std::all_of(premier, premier + attendu.sizeInBytes() / 4, [premier](QRgb c) { return c == *premier; });
    if (attendu.isNull() || vu.size() != attendu.size() || plat)
        return std::max(1, vu.width() * vu.height());
    int ecarts = 0;
    for (int y = 0; y < vu.height(); ++y) {
        for (int x = 0; x < vu.width(); ++x)
            ecarts += vu.pixel(x, y) != attendu.pixel(x, y);
    }
    return ecarts;
}

} // namespace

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
    int ecarts = -1;
    QTimer verification;
    QObject::connect(&verification, &QTimer::timeout, &ihm, [&] {
        if (paragraphes(ihm).value(paragraphes(ihm).size() - 1) == derniere) {
            verification.stop();
            ihm.timer->stop();
            // Checked while the window is up: quitting closes it.
            ecarts = ecarts_au_translucide(ihm);
            code = ecarts == 0 ? 0 : 2;
            application.quit();
        }
    });
    verification.start(100);
    QTimer::singleShot((secondes + 30) * 1000, &application, &QApplication::quit);
    application.exec();
    arret = true;
    flux.join();
    std::printf("%s\n", ecarts >= 0 ? "last line shown" : "last line NOT shown");
    if (ecarts >= 0)
        std::printf("see-through: %d pixels unlike a translucent view\n", ecarts);
    return code;
}
