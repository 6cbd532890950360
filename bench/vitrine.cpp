// The real window, connected to a motor on a pseudo-terminal that talks to it, photographed on the
// screen it runs on (Xvfb): the README's picture, the window after a failed port choice, and the
// window connected with the keyboard's focus on Start, or with its find bar open on a match.
// Usage: vitrine <output.png> [connecte|echec|start|recherche]

#include "barre_recherche.h"
#include "ihm.h"
#include "moteur_pty.h"
#include "widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QToolTip>

#include <cstdio>

namespace {

void attendre(int ms)
{
    QEventLoop boucle;
    QTimer::singleShot(ms, &boucle, &QEventLoop::quit);
    boucle.exec();
}

void choisir_port(MonIHM& ihm, const QString& port)
{
    if (ihm.combo_ports->findText(port) < 0)
        ihm.combo_ports->addItem(port);
    ihm.combo_ports->setCurrentIndex(ihm.combo_ports->findText(port));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: vitrine <output.png> [connecte|echec|start|recherche]\n");
        return 2;
    }
    // The program's fonts and its style sheet, as it sets them at start, so the picture is its own.
    QFontDatabase::addApplicationFont(widgets::resource_path(QStringLiteral("fonts/Raleway-VariableFont_wght.ttf")));
    const QStringList futur =
        QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(widgets::resource_path(QStringLiteral("fonts/futur.ttf"))));
    if (!futur.isEmpty())
        QFont::insertSubstitution(QStringLiteral("futur"), futur.first());
    application.setStyleSheet(QStringLiteral("* { font-family: 'Consolas', sans-serif; }"));

    const QString sortie = QString::fromLocal8Bit(argv[1]);
    const bool echec = argc > 2 && QByteArray(argv[2]) == "echec";
    const bool start = argc > 2 && QByteArray(argv[2]) == "start";
    const bool recherche = argc > 2 && QByteArray(argv[2]) == "recherche";

    MoteurPty moteur;
    MonIHM ihm;
    // No window manager: the window takes the screen by itself.
    ihm.setGeometry(ihm.screen()->geometry());
    attendre(300);

    if (echec) {
        choisir_port(ihm, QStringLiteral("/dev/ttyUSB0"));
        attendre(300);
        QToolTip::showText(ihm.label_etat->mapToGlobal(ihm.label_etat->rect().center()), ihm.label_etat->toolTip(),
                           ihm.label_etat);
    } else if (start) {
        choisir_port(ihm, moteur.chemin());
        ihm.activateWindow();
        attendre(300);
        ihm.bouton_start->setFocus(Qt::TabFocusReason);
    } else if (recherche) {
        choisir_port(ihm, moteur.chemin());
        QByteArray lignes;
        for (int i = 0; i < 40; ++i) {
            lignes += "vitesse " + QByteArray::number(118 + i % 5) + " rpm  courant " + QByteArray::number(410 + 3 * i)
                      + " mA\r\n";
            if (i % 2 == 1)
                lignes += "ERR 12 surintensite phase B  courant " + QByteArray::number(900 + i) + " mA\r\n";
        }
        moteur.ecrire(lignes);
        attendre(600);
        ihm.activateWindow();
        attendre(100);
        ihm.barre_recherche->ouvrir();
        ihm.barre_recherche->champ->setText(QStringLiteral("err 12"));
        // A few matches back from the newest, the lines after it in view.
        for (int i = 0; i < 6; ++i)
            ihm.barre_recherche->precedente();
    } else {
        choisir_port(ihm, moteur.chemin());
        moteur.enregistrer(); // the motor takes what the console sends
        ihm.spin_vitesse->setValue(120);
        ihm.bouton_start->click();
        QByteArray reponses;
        for (int i = 0; i < 12; ++i)
            reponses += "vitesse " + QByteArray::number(96 + 2 * i) + " rpm  courant " + QByteArray::number(410 + 7 * i)
                        + " mA  temp 31.4 C\r\n";
        moteur.ecrire("PXR30 v2.4 pret\r\n$O1 ok\r\n" + reponses);
        attendre(600);
    }
    attendre(700);
    const bool ecrit = ihm.screen()->grabWindow(0).save(sortie);
    std::printf("%s %s\n", qPrintable(sortie), ecrit ? "written" : "NOT written");
    return ecrit ? 0 : 1;
}
