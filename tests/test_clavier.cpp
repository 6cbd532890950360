// The operator's hands and a screen reader's eyes on the real window: the keys that start and stop
// a run, the port list under the keyboard during a run, what disabled and focused controls look
// like, the names a screen reader hears, and a content that stays whole on a smaller screen.

#include "fenetre_journal.h"
#include "fenetre_test.h"
#include "reconnexion.h"
#include "widgets.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QHash>
#include <QInputMethodEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Every control the keyboard reaches, and the state in which it is shown: "connected" (angle
// mode, so the angle field shows) or "running".
const QList<std::pair<QString, QString>> CONTROLES_FOCALISABLES{
    {QStringLiteral("combo_ports"), QStringLiteral("connected")},
    {QStringLiteral("radio_vitesse"), QStringLiteral("connected")},
    {QStringLiteral("radio_angle"), QStringLiteral("connected")},
    {QStringLiteral("spin_vitesse"), QStringLiteral("connected")},
    {QStringLiteral("spin_angle"), QStringLiteral("connected")},
    {QStringLiteral("bouton_start"), QStringLiteral("connected")},
    {QStringLiteral("bouton_stop"), QStringLiteral("running")},
    {QStringLiteral("bouton_index"), QStringLiteral("connected")},
    {QStringLiteral("bouton_rotation"), QStringLiteral("connected")},
    {QStringLiteral("text_donnees_serie"), QStringLiteral("connected")},
    {QStringLiteral("line_commande"), QStringLiteral("connected")},
    {QStringLiteral("bouton_envoyer"), QStringLiteral("connected")},
    {QStringLiteral("bouton_clear"), QStringLiteral("connected")},
};

// Where each control lies in the window.
using Places = QList<std::pair<QString, QRect>>;

PeripheriqueSerie adaptateur(const QString& nom, const QString& numero)
{
    return {nom, QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"), numero, 0x0403, 0x6001};
}

// Three motors, each behind an adapter with a serial number of its own, listed in this order; the
// window is connected to the middle one. Its cable can be pulled and plugged back: the adapter
// comes back on a fresh pseudo-terminal, a new name.
struct TroisMoteurs
{
    MoteurPty avant;
    std::unique_ptr<MoteurPty> moteur = std::make_unique<MoteurPty>();
    MoteurPty apres;
    QList<PeripheriqueSerie> presents{adaptateur(avant.chemin(), QStringLiteral("AVANT")),
                                      adaptateur(moteur->chemin(), QStringLiteral("MOTEUR")),
                                      adaptateur(apres.chemin(), QStringLiteral("APRES"))};
    MonIHM ihm;

    TroisMoteurs()
    {
        ihm.source_ports = [this] { return presents; };
        ihm.initialiser_ports_com();
        choisir_port(ihm, moteur->chemin());
    }

    // The node first, then the line, as an unplug goes.
    void arracher()
    {
        presents.removeAt(1);
        moteur->raccrocher();
    }

    void rebrancher()
    {
        moteur = std::make_unique<MoteurPty>();
        presents.append(adaptateur(moteur->chemin(), QStringLiteral("MOTEUR")));
    }

    // Nothing reached the two motors that do not run.
    void verifier_autres_muets()
    {
        QCOMPARE(avant.lire_jusqua("$", 100), QByteArray());
        QCOMPARE(apres.lire_jusqua("$", 100), QByteArray());
    }
};

// WCAG's contrast ratio of two colours.
double contraste(QRgb a, QRgb b)
{
    auto luminance = [](QRgb c) {
        auto canal = [](int v) {
            const double x = v / 255.0;
            return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * canal(qRed(c)) + 0.7152 * canal(qGreen(c)) + 0.0722 * canal(qBlue(c));
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

int ecart(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// A widget that is part of another control (a spin box's editor, a scroll area's viewport).
bool est_interne(const QWidget* w)
{
    const QWidget* parent = w->parentWidget();
    return qobject_cast<const QAbstractSpinBox*>(parent) || qobject_cast<const QComboBox*>(parent)
           || qobject_cast<const QAbstractScrollArea*>(parent) || qobject_cast<const QScrollBar*>(w)
           || qobject_cast<const QScrollArea*>(w) || w->focusProxy() != nullptr;
}

bool est_focalisable(const QWidget* w)
{
    return (w->focusPolicy() & Qt::TabFocus) && !est_interne(w);
}

} // namespace

class TestClavier : public QObject
{
    Q_OBJECT

private:
    // The window as it is painted, over the rectangle of `controle` grown by `marge`.
    static QImage vue(MonIHM& ihm, QWidget* controle, int marge = 0)
    {
        const QRect zone = QRect(controle->mapTo(&ihm, QPoint(0, 0)), controle->size()).adjusted(-marge, -marge, marge, marge);
        return ihm.grab(zone).toImage().convertToFormat(QImage::Format_RGB32);
    }

    static void sans_focus()
    {
        if (QWidget* focus = QApplication::focusWidget())
            focus->clearFocus();
        QTRY_VERIFY(!QApplication::focusWidget());
    }

    static void activer(MonIHM& ihm)
    {
        ihm.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&ihm));
    }

    // Brings the window into the state a row names.
    static void mettre_dans_l_etat(FenetreConnectee& banc, const QString& etat)
    {
        if (etat == QStringLiteral("idle")) {
            banc.ihm.combo_ports->setCurrentIndex(0);
            QVERIFY(!banc.ihm.serial_comm->est_connecte());
        } else if (etat == QStringLiteral("running")) {
            banc.ihm.bouton_start->click();
            QVERIFY(banc.ihm.bouton_stop->isVisible() && banc.ihm.bouton_stop->isEnabled());
        } else if (etat == QStringLiteral("lost")) {
            banc.moteur.raccrocher();
            QTRY_VERIFY(!banc.ihm.bouton_stop->isEnabled());
            QVERIFY(banc.ihm.bouton_stop->isVisible());
        }
    }

private slots:
    void initTestCase();
    void espace_arrete_ce_que_espace_a_demarre();
    void fleches_sur_stop_data();
    void fleches_sur_stop();
    void saisies_egarees_sur_la_liste_fermee_data();
    void saisies_egarees_sur_la_liste_fermee();
    void liste_hors_marche();
    void liste_ouverte_pendant_une_marche_data();
    void liste_ouverte_pendant_une_marche();
    void echappement_dans_la_liste_ouverte();
    void liste_deroulee_entiere_data();
    void liste_deroulee_entiere();
    void liste_accessible_comme_une_liste();
    void le_focus_hors_de_start_stop_y_reste();
    void perte_sans_focus_sur_un_bouton_data();
    void perte_sans_focus_sur_un_bouton();
    void echappement_dans_la_fenetre_du_journal();
    void apparence_desactivee_data();
    void apparence_desactivee();
    void anneau_de_focus_data();
    void anneau_de_focus();
    void chaque_controle_focalisable_a_son_anneau();
    void noms_accessibles_data();
    void noms_accessibles();
    void etat_lisible_au_demarrage();
    void geometrie_a_l_echelle_1_data();
    void geometrie_a_l_echelle_1();
    void contenu_entier_a_l_echelle_2();
};

void TestClavier::initTestCase()
{
    QAccessible::setActive(true);
}

void TestClavier::espace_arrete_ce_que_espace_a_demarre()
{
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    activer(ihm);
    ihm.bouton_start->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), ihm.bouton_start);
    for (int tour = 0; tour < 2; ++tour) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(ihm.bouton_stop->isVisible());
        QCOMPARE(QApplication::focusWidget(), ihm.bouton_stop);
        QVERIFY(banc.moteur.lire_jusqua("$O1\r\n").endsWith("$O1\r\n"));
        // The second Space lands where the first left the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        const QByteArray recu = banc.moteur.lire_jusqua("$O0\r\n");
        QCOMPARE(recu, QByteArray("$O0\r\n"));
        QVERIFY(ihm.bouton_start->isVisible());
        QCOMPARE(QApplication::focusWidget(), ihm.bouton_start);
    }
    // Escape stops too, and the focus goes back to Start as well.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QVERIFY(banc.moteur.lire_jusqua("$O1\r\n").endsWith("$O1\r\n"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(banc.moteur.lire_jusqua("$O0\r\n"), QByteArray("$O0\r\n"));
    QCOMPARE(QApplication::focusWidget(), ihm.bouton_start);
    QVERIFY(!banc.moteur.lire_jusqua("$I", 300).contains("$I"));
}

void TestClavier::fleches_sur_stop_data()
{
    QTest::addColumn<int>("touche");
    QTest::newRow("Left") << int(Qt::Key_Left);
    QTest::newRow("Right") << int(Qt::Key_Right);
    QTest::newRow("Up") << int(Qt::Key_Up);
    QTest::newRow("Down") << int(Qt::Key_Down);
}

void TestClavier::fleches_sur_stop()
{
    // Qt's buttons pass the focus on under the arrows, as Tab does: to Index ("$C20" and "$I") or
    // to the direction button ("$S1"). Stop keeps it, and the Space that follows stops.
    QFETCH(int, touche);
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    activer(ihm);
    ihm.bouton_start->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), ihm.bouton_start);
    QTest::keyClick(ihm.bouton_start, Qt::Key_Space);
    QVERIFY(banc.moteur.lire_jusqua("$O1\r\n").endsWith("$O1\r\n"));
    QCOMPARE(QApplication::focusWidget(), ihm.bouton_stop);

    QTest::keyClick(ihm.bouton_stop, Qt::Key(touche));
    QCOMPARE(QApplication::focusWidget(), ihm.bouton_stop);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(banc.moteur.lire_jusqua("$O0\r\n"), QByteArray("$O0\r\n"));
    QCOMPARE(banc.moteur.lire_jusqua("$", 300), QByteArray());
    QVERIFY(ihm.bouton_start->isVisible());
}

void TestClavier::saisies_egarees_sur_la_liste_fermee_data()
{
    QTest::addColumn<bool>("perdu");        // the run's link lost, and its device awaited
    QTest::addColumn<int>("touche");
    QTest::addColumn<int>("modificateurs");
    QTest::addColumn<QString>("texte");     // typed instead of the key when given; from an input method without a key
    QTest::addColumn<int>("molette");       // a wheel notch instead, up (1) or down (-1)
    const int aucun = Qt::NoModifier;
    for (const bool perdu : {false, true}) {
        const char* etat = perdu ? "waiting after a loss in a run" : "running";
        auto ligne = [etat, perdu](const char* saisie) -> QTestData& {
            return QTest::addRow("%s: %s", etat, saisie) << perdu;
        };
        ligne("Down") << int(Qt::Key_Down) << aucun << QString() << 0;
        ligne("Up") << int(Qt::Key_Up) << aucun << QString() << 0;
        // Only Alt+Down opens Qt's list; Alt+Up steps as Up does.
        ligne("Alt+Up") << int(Qt::Key_Up) << int(Qt::AltModifier) << QString() << 0;
        ligne("Page Down") << int(Qt::Key_PageDown) << aucun << QString() << 0;
        ligne("Page Up") << int(Qt::Key_PageUp) << aucun << QString() << 0;
        ligne("End") << int(Qt::Key_End) << aucun << QString() << 0;
        ligne("Home") << int(Qt::Key_Home) << aucun << QString() << 0;
        ligne("typed /") << int(Qt::Key_Slash) << aucun << QStringLiteral("/") << 0;
        // Qt's type-ahead takes "S" for "Select a port", which disconnects.
        ligne("typed Shift+S") << int(Qt::Key_S) << int(Qt::ShiftModifier) << QStringLiteral("S") << 0;
        ligne("/ from an input method") << 0 << aucun << QStringLiteral("/") << 0;
        ligne("wheel up") << 0 << aucun << QString() << 1;
        ligne("wheel down") << 0 << aucun << QString() << -1;
    }
}

void TestClavier::saisies_egarees_sur_la_liste_fermee()
{
    // From a Start until a stop is sent the motor may be running, whether its link is up, lost or
    // awaited: nothing on the closed list but a pick from the opened list moves the console to
    // another motor, and Escape stops the one that runs.
    QFETCH(bool, perdu);
    QFETCH(int, touche);
    QFETCH(int, modificateurs);
    QFETCH(QString, texte);
    QFETCH(int, molette);
    TroisMoteurs banc;
    MonIHM& ihm = banc.ihm;
    QCOMPARE(ihm.combo_ports->currentIndex(), 2);
    activer(ihm);
    ihm.bouton_start->click();
    QVERIFY(banc.moteur->lire_jusqua("$O1\r\n").endsWith("$O1\r\n"));
    if (perdu) {
        banc.arracher();
        QTRY_VERIFY(ihm.attente_reconnexion->en_attente());
        QCOMPARE(ihm.combo_ports->currentIndex(), 0); // the placeholder: the next entry down is another motor
    }
    const int index = ihm.combo_ports->currentIndex();
    const QString etat = ihm.label_etat->text();
    ihm.combo_ports->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(ihm.combo_ports->hasFocus());

    if (molette) {
        tourner_molette(ihm.combo_ports, molette > 0);
    } else if (texte.isEmpty()) {
        QTest::keyClick(ihm.combo_ports, Qt::Key(touche), Qt::KeyboardModifiers(modificateurs));
    } else if (touche) {
        // Qt's type-ahead: "/" matches every "/dev/…".
        QTest::keyClick(ihm.combo_ports, texte.front().toLatin1(), Qt::KeyboardModifiers(modificateurs));
    } else {
        QInputMethodEvent saisie;
        saisie.setCommitString(texte);
        QApplication::sendEvent(ihm.combo_ports, &saisie);
    }
    QVERIFY(!ihm.combo_ports->view()->isVisible());
    QCOMPARE(ihm.combo_ports->currentIndex(), index);
    QCOMPARE(ihm.label_etat->text(), etat);
    QCOMPARE(ihm.serial_comm->est_connecte(), !perdu);
    QVERIFY(ihm.bouton_stop->isVisible());
    if (perdu) {
        QVERIFY(ihm.attente_reconnexion->en_attente());
        QTest::keyClick(ihm.combo_ports, Qt::Key_Escape); // nothing to stop through
        banc.verifier_autres_muets();
        // The awaited device comes back, and is reopened.
        banc.rebrancher();
        QTRY_COMPARE_WITH_TIMEOUT(ihm.label_etat->text(), QStringLiteral("Connected to port ") + banc.moteur->chemin(),
                                  10000);
    }
    QVERIFY(ihm.bouton_stop->isEnabled());

    // Escape stops the motor that runs, and the others heard nothing.
    QTest::keyClick(ihm.combo_ports, Qt::Key_Escape);
    QCOMPARE(banc.moteur->lire_jusqua("$O0\r\n"), QByteArray("$O0\r\n"));
    banc.verifier_autres_muets();
    QVERIFY(ihm.bouton_start->isVisible());
}

void TestClavier::liste_hors_marche()
{
    MoteurPty autre;
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    {
        const QSignalBlocker bloqueur(ihm.combo_ports);
        ihm.combo_ports->addItem(autre.chemin());
    }
    activer(ihm);
    ihm.combo_ports->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(ihm.combo_ports->hasFocus());

    // Outside a run the closed list steps as Qt's does, and the step connects.
    QTest::keyClick(ihm.combo_ports, Qt::Key_Down);
    QCOMPARE(ihm.combo_ports->currentText(), autre.chemin());
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("Connected to port ") + autre.chemin());
    QTest::keyClick(ihm.combo_ports, Qt::Key_Up);
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("Connected to port ") + banc.moteur.chemin());
}

void TestClavier::liste_ouverte_pendant_une_marche_data()
{
    QTest::addColumn<int>("touche");
    QTest::addColumn<int>("modificateurs");
    QTest::newRow("Alt+Down") << int(Qt::Key_Down) << int(Qt::AltModifier);
    QTest::newRow("F4") << int(Qt::Key_F4) << int(Qt::NoModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
}

void TestClavier::liste_ouverte_pendant_une_marche()
{
    QFETCH(int, touche);
    QFETCH(int, modificateurs);
    MoteurPty autre;
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    activer(ihm);
    ihm.bouton_start->click();
    banc.moteur.lire_jusqua("$O1\r\n");
    ihm.combo_ports->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(ihm.combo_ports->hasFocus());

    // During a run the keys that open the list still do, and a pick from it is still a pick. The
    // list is listed afresh as it opens, without the ptys: they go back in once it is open.
    QTest::keyClick(ihm.combo_ports, Qt::Key(touche), Qt::KeyboardModifiers(modificateurs));
    QTRY_VERIFY(ihm.combo_ports->view()->isVisible());
    {
        const QSignalBlocker bloqueur(ihm.combo_ports);
        for (const QString& port : {banc.moteur.chemin(), autre.chemin()})
            if (ihm.combo_ports->findText(port) < 0)
                ihm.combo_ports->addItem(port);
    }
    QAbstractItemView* vue_liste = ihm.combo_ports->view();
    vue_liste->setCurrentIndex(vue_liste->model()->index(ihm.combo_ports->findText(autre.chemin()), 0));
    QTest::keyClick(vue_liste, Qt::Key_Return);
    QTRY_VERIFY(!vue_liste->isVisible());
    QCOMPARE(ihm.combo_ports->currentText(), autre.chemin());
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("Connected to port ") + autre.chemin());
}

void TestClavier::echappement_dans_la_liste_ouverte()
{
    // Escape in the open list, its highlight on another motor: the run stops, nothing is picked.
    TroisMoteurs banc;
    MonIHM& ihm = banc.ihm;
    activer(ihm);
    ihm.bouton_start->click();
    QVERIFY(banc.moteur->lire_jusqua("$O1\r\n").endsWith("$O1\r\n"));
    ihm.combo_ports->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(ihm.combo_ports->hasFocus());
    QTest::keyClick(ihm.combo_ports, Qt::Key_F4);
    QAbstractItemView* vue_liste = ihm.combo_ports->view();
    QTRY_VERIFY(vue_liste->isVisible());
    QTest::keyClick(vue_liste, Qt::Key_Down);
    QCOMPARE(vue_liste->currentIndex().data().toString(), banc.apres.chemin());

    QTest::keyClick(vue_liste, Qt::Key_Escape);
    QCOMPARE(banc.moteur->lire_jusqua("$O0\r\n"), QByteArray("$O0\r\n"));
    QTRY_VERIFY(!vue_liste->isVisible());
    QVERIFY(ihm.bouton_start->isVisible());
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("Connected to port ") + banc.moteur->chemin());
    banc.verifier_autres_muets();
}

void TestClavier::liste_deroulee_entiere_data()
{
    QTest::addColumn<int>("adaptateurs");
    QTest::newRow("a dozen adapters") << 12;
    QTest::newRow("more than the screen holds") << 60;
}

void TestClavier::liste_deroulee_entiere()
{
    // A drop-down under the closed list with every entry the screen holds, not one row at a time
    // between scroll arrows; the row under the keys in the window's dark blue, the current entry
    // marked even once the highlight has left it; each adapter described to a screen reader.
    QFETCH(int, adaptateurs);
    MonIHM ihm;
    ihm.timer->stop();
    QList<PeripheriqueSerie> presents{{QStringLiteral("/dev/ttyS0"), {}, {}, {}, std::nullopt, std::nullopt}};
    for (int i = 0; i < adaptateurs; ++i)
        presents.append(adaptateur(QStringLiteral("/dev/ttyUSB%1").arg(i), QStringLiteral("A5028%1BI").arg(i)));
    ihm.source_ports = [&presents] { return presents; };
    ihm.initialiser_ports_com();
    const int courante = 3;
    {
        const QSignalBlocker bloqueur(ihm.combo_ports); // shown, not connected
        ihm.combo_ports->setCurrentIndex(courante);
    }
    activer(ihm);
    ihm.combo_ports->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(ihm.combo_ports->hasFocus());
    QTest::keyClick(ihm.combo_ports, Qt::Key_F4);
    QAbstractItemView* vue_liste = ihm.combo_ports->view();
    QTRY_VERIFY(vue_liste->isVisible());
    QCOMPARE(ihm.combo_ports->count(), adaptateurs + 2);

    const QRect liste(ihm.combo_ports->mapToGlobal(QPoint(0, 0)), ihm.combo_ports->size());
    const QRect deroulee(vue_liste->window()->mapToGlobal(QPoint(0, 0)), vue_liste->window()->size());
    QVERIFY2(deroulee.top() >= liste.bottom(), "the drop-down lies under the closed list");
    QVERIFY(ihm.screen()->availableGeometry().contains(deroulee));
    QVERIFY(deroulee.width() >= liste.width());
    auto visibles = [vue_liste] {
        int n = 0;
        for (int i = 0; i < vue_liste->model()->rowCount(); ++i)
            n += vue_liste->viewport()->rect().contains(vue_liste->visualRect(vue_liste->model()->index(i, 0)));
        return n;
    };
    const int hauteur_ligne = vue_liste->visualRect(vue_liste->model()->index(0, 0)).height();
    QVERIFY(hauteur_ligne > 0);
    const int place = ihm.screen()->availableGeometry().bottom() - liste.bottom(); // under the list
    if (ihm.combo_ports->count() * hauteur_ligne < place) {
        QCOMPARE(visibles(), ihm.combo_ports->count());
    } else {
        // As many as that room holds, then a scroll bar.
        QVERIFY2(visibles() * hauteur_ligne >= place - 2 * hauteur_ligne, qPrintable(QString::number(visibles())));
        QVERIFY(vue_liste->verticalScrollBar()->isVisible());
    }

    // Opened, the current entry is the highlighted one; two rows down, it keeps a mark of its own.
    auto fond = [vue_liste](int ligne) {
        const QRect r = vue_liste->visualRect(vue_liste->model()->index(ligne, 0));
        const QImage image = vue_liste->viewport()->grab(r).toImage();
        return image.pixel(image.width() - 3, image.height() / 2); // right of any text
    };
    QCOMPARE(vue_liste->currentIndex().row(), courante);
    const QRgb ordinaire = fond(1);
    QVERIFY2(contraste(fond(courante), ordinaire) >= 3.0, qPrintable(QString::number(contraste(fond(courante), ordinaire))));
    QTest::keyClick(vue_liste, Qt::Key_Down);
    QTest::keyClick(vue_liste, Qt::Key_Down);
    QCOMPARE(vue_liste->currentIndex().row(), courante + 2);
    QVERIFY2(contraste(fond(courante + 2), ordinaire) >= 3.0, "the highlight follows the keys");
    QVERIFY2(ecart(fond(courante), ordinaire) > 30, "the current entry stays marked");
    QVERIFY(ecart(fond(courante), fond(courante + 2)) > 30);
    QCOMPARE(fond(courante + 1), ordinaire);

    // What the tooltips show a mouse, in a few words, to a screen reader.
    QAccessibleInterface* lignes = QAccessible::queryAccessibleInterface(vue_liste);
    QVERIFY(lignes);
    QCOMPARE(lignes->childCount(), ihm.combo_ports->count());
    QCOMPARE(lignes->child(0)->text(QAccessible::Name), QStringLiteral("Select a port"));
    QCOMPARE(lignes->child(0)->text(QAccessible::Description), QString());
    QCOMPARE(lignes->child(1)->text(QAccessible::Description), QString()); // a port known by its name alone
    for (int i = 0; i < adaptateurs; ++i) {
        QCOMPARE(lignes->child(i + 2)->text(QAccessible::Name), QStringLiteral("/dev/ttyUSB%1").arg(i));
        QCOMPARE(lignes->child(i + 2)->text(QAccessible::Description),
                 QStringLiteral("FT232R USB UART, serial number A5028%1BI").arg(i));
    }
    QTest::keyClick(vue_liste, Qt::Key_Escape);
    QTRY_VERIFY(!vue_liste->isVisible());
    QCOMPARE(ihm.combo_ports->currentIndex(), courante);
}

void TestClavier::liste_accessible_comme_une_liste()
{
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    QComboBox temoin;
    temoin.addItems({QStringLiteral("a"), QStringLiteral("b")});
    QAccessibleInterface* qt = QAccessible::queryAccessibleInterface(&temoin);
    QAccessibleInterface* liste = QAccessible::queryAccessibleInterface(ihm.combo_ports);
    QVERIFY(qt && liste);

    // Named by what it is for, its value the entry it shows.
    QCOMPARE(liste->text(QAccessible::Name), QStringLiteral("Serial port"));
    QCOMPARE(liste->text(QAccessible::Value), banc.moteur.chemin());
    QCOMPARE(liste->text(QAccessible::Value), ihm.combo_ports->currentText());

    // The entries, under the view as Qt's combo box gives them.
    QCOMPARE(liste->childCount(), qt->childCount());
    QAccessibleInterface* vue_liste = liste->child(0);
    QVERIFY(vue_liste);
    QCOMPARE(vue_liste->object(), ihm.combo_ports->view());
    QCOMPARE(liste->indexOfChild(vue_liste), 0);
    QVERIFY(vue_liste->childCount() >= ihm.combo_ports->count());

    // The actions Qt's combo box has, and they open the list.
    QVERIFY(qt->actionInterface() && liste->actionInterface());
    QCOMPARE(liste->actionInterface()->actionNames(), qt->actionInterface()->actionNames());
    for (const QString& action : liste->actionInterface()->actionNames()) {
        activer(ihm);
        liste->actionInterface()->doAction(action);
        QTRY_VERIFY2(ihm.combo_ports->view()->isVisible(), qPrintable(action));
        ihm.combo_ports->hidePopup();
        QTRY_VERIFY(!ihm.combo_ports->view()->isVisible());
    }
}

void TestClavier::le_focus_hors_de_start_stop_y_reste()
{
    // Only a focus on Start or Stop follows the button that takes the other's place: Escape while
    // typing a command leaves the focus in the command field, so the next Space is a space.
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    activer(ihm);
    ihm.line_commande->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(ihm.line_commande->hasFocus());
    ihm.bouton_start->click();
    QVERIFY(banc.moteur.lire_jusqua("$O1\r\n").endsWith("$O1\r\n"));
    QCOMPARE(QApplication::focusWidget(), ihm.line_commande);
    QTest::keyClicks(ihm.line_commande, QStringLiteral("$V"));
    QTest::keyClick(ihm.line_commande, Qt::Key_Escape);
    QCOMPARE(banc.moteur.lire_jusqua("$O0\r\n"), QByteArray("$O0\r\n"));
    QVERIFY(ihm.bouton_start->isVisible());
    QCOMPARE(QApplication::focusWidget(), ihm.line_commande);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(ihm.line_commande->text(), QStringLiteral("$V "));
    QCOMPARE(banc.moteur.lire_jusqua("$", 300), QByteArray());
}

void TestClavier::perte_sans_focus_sur_un_bouton_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<bool>("marche");
    QTest::newRow("command field, typing") << "line_commande" << false;
    QTest::newRow("Send") << "bouton_envoyer" << false;
    QTest::newRow("Index") << "bouton_index" << false;
    QTest::newRow("Stop during a run") << "bouton_stop" << true;
}

void TestClavier::perte_sans_focus_sur_un_bouton()
{
    // The control that holds the focus is disabled by the loss: the focus goes to the monitor, where
    // the next Space destroys nothing. Qt's next control in the chain was "Erased", and the Space
    // cleared the monitor with the lost-link line.
    QFETCH(QString, nom);
    QFETCH(bool, marche);
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    auto* controle = ihm.findChild<QWidget*>(nom);
    QVERIFY(controle);
    activer(ihm);
    if (marche) {
        ihm.bouton_start->click();
        QVERIFY(banc.moteur.lire_jusqua("$O1\r\n").endsWith("$O1\r\n"));
    }
    controle->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), controle);
    if (controle == ihm.line_commande)
        QTest::keyClicks(ihm.line_commande, QStringLiteral("$V"));

    banc.moteur.raccrocher();
    QTRY_VERIFY(!controle->isEnabled());
    QCOMPARE(QApplication::focusWidget(), ihm.text_donnees_serie);
    const QStringList perte = paragraphes(ihm);
    QVERIFY(perte.join(u'\n').contains(QStringLiteral("Port série non connecté")));
    for (const int touche : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Delete, Qt::Key_Backspace})
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(touche));
    QCOMPARE(paragraphes(ihm), perte);
    QVERIFY(!qobject_cast<QAbstractButton*>(QApplication::focusWidget()));
}

void TestClavier::echappement_dans_la_fenetre_du_journal()
{
    // Ctrl+J during a run: the journal window has the focus, and Escape is still the stop key
    // there, as in the main window; closing the window alone leaves the motor running.
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    activer(ihm);
    ihm.bouton_start->click();
    QVERIFY(banc.moteur.lire_jusqua("$O1\r\n").endsWith("$O1\r\n"));
    QTest::keyClick(&ihm, Qt::Key_J, Qt::ControlModifier);
    QTRY_VERIFY(ihm.fenetre_journal && ihm.fenetre_journal->isVisible());
    ihm.fenetre_journal->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(ihm.fenetre_journal));
    QTRY_COMPARE(QApplication::activeWindow(), ihm.fenetre_journal.data());
    QTest::keyClick(ihm.fenetre_journal->table, Qt::Key_Escape);
    QCOMPARE(banc.moteur.lire_jusqua("$O0\r\n"), QByteArray("$O0\r\n"));
}

void TestClavier::apparence_desactivee_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("actif");    // the state in which it is enabled
    QTest::addColumn<QString>("inactif");  // the state in which it is disabled
    QTest::addColumn<bool>("angle");
    const QString connecte = QStringLiteral("connected");
    const QString repos = QStringLiteral("idle");
    for (const char* nom : {"bouton_start", "bouton_index", "bouton_rotation", "radio_vitesse", "radio_angle",
                            "spin_vitesse", "bouton_envoyer", "line_commande"})
        QTest::addRow("%s before a connection", nom) << QString::fromLatin1(nom) << connecte << repos << false;
    QTest::newRow("speed field during a run") << "spin_vitesse" << connecte << "running" << false;
    QTest::newRow("angle field during a run") << "spin_angle" << connecte << "running" << true;
    QTest::newRow("Stop after the cable is pulled") << "bouton_stop" << "running" << "lost" << false;
}

void TestClavier::apparence_desactivee()
{
    QFETCH(QString, nom);
    QFETCH(QString, actif);
    QFETCH(QString, inactif);
    QFETCH(bool, angle);
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    auto* controle = ihm.findChild<QWidget*>(nom);
    QVERIFY(controle);
    if (angle)
        QTest::mouseClick(ihm.radio_angle, Qt::LeftButton);
    mettre_dans_l_etat(banc, actif);
    QVERIFY(controle->isEnabled() && controle->isVisible());
    sans_focus();
    const QImage avant = vue(ihm, controle);
    mettre_dans_l_etat(banc, inactif);
    QVERIFY(!controle->isEnabled() && controle->isVisible());
    sans_focus();
    const QImage apres = vue(ihm, controle);

    QCOMPARE(apres.size(), avant.size());
    // Clearly different at a glance: a good part of the control changes, and strongly. A spin
    // field's own look too, not only its arrows: most of its text area (its background and text)
    // changes, if more softly.
    struct Zone
    {
        QString nom;
        QRect rect;
        int seuil;    // the change of a channel that counts
        double part;  // the share of the zone that must change so
    };
    QList<Zone> zones{{QStringLiteral("control"), avant.rect(), 40, 0.08}};
    if (auto* spin = qobject_cast<QSpinBox*>(controle)) {
        const auto* texte = controle->findChild<QLineEdit*>();
        QVERIFY(texte);
        const double dpr = avant.devicePixelRatio();
        auto en_pixels = [dpr, &avant](const QRect& r) {
            return QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr).toAlignedRect() & avant.rect();
        };
        zones.append({QStringLiteral("text area"), en_pixels(texte->geometry()), 16, 0.5});
        // The green and red arrow buttons turn grey too: the arrows alone are not what a click would change.
        QStyleOptionSpinBox options;
        options.initFrom(spin);
        options.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
        for (const auto& [nom_bouton, sous_controle] : {std::pair{"up button", QStyle::SC_SpinBoxUp},
                                                        std::pair{"down button", QStyle::SC_SpinBoxDown}}) {
            const QRect bouton = spin->style()->subControlRect(QStyle::CC_SpinBox, &options, sous_controle, spin);
            QVERIFY(!bouton.isEmpty());
            zones.append({QLatin1String(nom_bouton), en_pixels(bouton), 40, 0.5});
        }
    }
    for (const Zone& zone : zones) {
        qsizetype differents = 0;
        for (int y = zone.rect.top(); y <= zone.rect.bottom(); ++y)
            for (int x = zone.rect.left(); x <= zone.rect.right(); ++x)
                differents += ecart(avant.pixel(x, y), apres.pixel(x, y)) > zone.seuil;
        const double part = double(differents) / (zone.rect.width() * zone.rect.height());
        QVERIFY2(part >= zone.part,
                 qPrintable(QStringLiteral("%1: %2% of the pixels changed").arg(zone.nom).arg(100 * part, 0, 'f', 1)));
    }
}

void TestClavier::anneau_de_focus_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("etat");
    for (const auto& [nom, etat] : CONTROLES_FOCALISABLES)
        QTest::newRow(qPrintable(nom)) << nom << etat;
}

void TestClavier::anneau_de_focus()
{
    QFETCH(QString, nom);
    QFETCH(QString, etat);
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    activer(ihm);
    QTest::mouseClick(ihm.radio_angle, Qt::LeftButton);
    mettre_dans_l_etat(banc, etat);
    auto* controle = ihm.findChild<QWidget*>(nom);
    QVERIFY(controle && controle->isVisible() && controle->isEnabled());
    constexpr int MARGE = 2;
    sans_focus();
    const QImage sans = vue(ihm, controle, MARGE);
    controle->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(controle->hasFocus());
    const QImage avec = vue(ihm, controle, MARGE);

    // On each side, from outside inwards: the first pixel the focus changed is within a few
    // pixels of the edge and stands out 3:1 from what lies just outside the control.
    const int l = avec.width(), h = avec.height();
    struct Cote
    {
        const char* nom;
        QPoint dehors;
        QPoint pas;
    };
    const Cote cotes[]{{"top", {l / 2, 0}, {0, 1}},
                       {"bottom", {l / 2, h - 1}, {0, -1}},
                       {"left", {0, h / 2}, {1, 0}},
                       {"right", {l - 1, h / 2}, {-1, 0}}};
    for (const Cote& cote : cotes) {
        const QRgb dehors = avec.pixel(cote.dehors);
        double meilleur = 0;
        for (int i = MARGE; i < MARGE + 4; ++i) {
            const QPoint p = cote.dehors + cote.pas * i;
            if (ecart(sans.pixel(p), avec.pixel(p)) > 40) {
                meilleur = contraste(avec.pixel(p), dehors);
                break;
            }
        }
        QVERIFY2(meilleur >= 3.0, qPrintable(QStringLiteral("%1 side: ring contrast %2").arg(QLatin1String(cote.nom)).arg(meilleur)));
    }
}

void TestClavier::chaque_controle_focalisable_a_son_anneau()
{
    // A control added later without a focus look shows up here.
    for (const QString& etat : {QStringLiteral("connected"), QStringLiteral("running")}) {
        FenetreConnectee banc;
        QTest::mouseClick(banc.ihm.radio_angle, Qt::LeftButton);
        mettre_dans_l_etat(banc, etat);
        for (QWidget* w : banc.ihm.findChildren<QWidget*>()) {
            if (!w->isVisible() || !est_focalisable(w))
                continue;
            const bool liste = std::any_of(CONTROLES_FOCALISABLES.begin(), CONTROLES_FOCALISABLES.end(),
                                           [w](const auto& ligne) { return ligne.first == w->objectName(); });
            QVERIFY2(liste, qPrintable(QStringLiteral("%1 (%2) is focusable and not tried")
                                           .arg(w->objectName(), QLatin1String(w->metaObject()->className()))));
        }
    }
}

void TestClavier::noms_accessibles_data()
{
    QTest::addColumn<QString>("etat");
    QTest::newRow("idle") << "idle";
    QTest::newRow("connected") << "connected";
    QTest::newRow("running") << "running";
}

void TestClavier::noms_accessibles()
{
    QFETCH(QString, etat);
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    QTest::mouseClick(ihm.radio_angle, Qt::LeftButton);
    mettre_dans_l_etat(banc, etat);
    auto nom = [](QWidget* w) {
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(w);
        return interface ? interface->text(QAccessible::Name) : QString();
    };
    int vus = 0;
    for (QWidget* w : ihm.findChildren<QWidget*>()) {
        if (!w->isVisible() || w == ihm.background_label || est_interne(w))
            continue;
        // Focusable, or there to be read (a label's text or picture).
        if (!est_focalisable(w) && !qobject_cast<QLabel*>(w))
            continue;
        ++vus;
        QVERIFY2(!nom(w).trimmed().isEmpty(),
                 qPrintable(QStringLiteral("%1 (%2) has no name").arg(w->objectName(), QLatin1String(w->metaObject()->className()))));
    }
    QVERIFY(vus >= 15);
    QCOMPARE(nom(ihm.bouton_rotation), QStringLiteral("Direction of rotation"));
    QCOMPARE(nom(ihm.spin_vitesse), QStringLiteral("Speed (rpm)"));
    QCOMPARE(nom(ihm.spin_angle), QStringLiteral("Angle (degrees)"));
    QCOMPARE(nom(ihm.text_donnees_serie), QStringLiteral("Serial monitor"));
    QCOMPARE(nom(ihm.line_commande), QStringLiteral("Command to send"));
    QCOMPARE(nom(ihm.combo_ports), QStringLiteral("Serial port"));
    QVERIFY(nom(ihm.combo_ports) != ihm.combo_ports->currentText());
    // What a press does, where the button's text does not say it.
    QCOMPARE(ihm.bouton_clear->text(), QStringLiteral("Erased"));
    QCOMPARE(nom(ihm.bouton_clear), QStringLiteral("Clear the monitor"));

    // The fields and the list say what they take, the speed field its limit.
    auto description = [](QWidget* w) {
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(w);
        return interface ? interface->text(QAccessible::Description) : QString();
    };
    for (QWidget* w : std::initializer_list<QWidget*>{ihm.combo_ports, ihm.spin_vitesse, ihm.spin_angle,
                                                      ihm.text_donnees_serie, ihm.line_commande})
        QVERIFY2(!description(w).trimmed().isEmpty(), qPrintable(w->objectName() + QStringLiteral(" has no description")));
    QVERIFY2(description(ihm.spin_vitesse).contains(QString::number(widgets::VITESSE_MAX)),
             qPrintable(description(ihm.spin_vitesse)));

    // The direction the picture shows is in the toggle's description, as it changes.
    auto* sens = ihm.findChild<QLabel*>(QStringLiteral("label_sens"));
    QVERIFY(sens);
    QAccessibleInterface* bouton = QAccessible::queryAccessibleInterface(ihm.bouton_rotation);
    QCOMPARE(bouton->text(QAccessible::Description), sens->text());
    if (ihm.bouton_rotation->isEnabled()) {
        QTest::mouseClick(ihm.bouton_rotation, Qt::LeftButton);
        QCOMPARE(bouton->text(QAccessible::Description), QStringLiteral("Clockwise"));
    }
}

void TestClavier::etat_lisible_au_demarrage()
{
    MonIHM ihm;
    ihm.timer->stop();
    QVERIFY(QTest::qWaitForWindowExposed(&ihm));
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));
    // The text's core against the background around it: the most common colour is the background,
    // the one that stands out most from it is the text.
    const QImage image = vue(ihm, ihm.label_etat);
    QHash<QRgb, int> comptes;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++comptes[image.pixel(x, y)];
    const QRgb fond = std::max_element(comptes.keyValueBegin(), comptes.keyValueEnd(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; })->first;
    double texte = 1;
    for (auto it = comptes.keyBegin(); it != comptes.keyEnd(); ++it)
        texte = std::max(texte, contraste(*it, fond));
    QVERIFY2(texte >= 4.5, qPrintable(QStringLiteral("contrast %1").arg(texte)));
}

void TestClavier::geometrie_a_l_echelle_1_data()
{
    // Measured on the window before its content went into a scroll area, logical pixels.
    QTest::addColumn<QSize>("taille");
    QTest::addColumn<Places>("places");
    const Places plein{
        {QStringLiteral("combo_ports"), QRect(20, 20, 200, 50)},
        {QStringLiteral("label_etat"), QRect(20, 70, 87, 50)},
        {QStringLiteral("bouton_rotation"), QRect(323, 434, 100, 100)},
        {QStringLiteral("label_sens"), QRect(428, 468, 181, 31)},
        {QStringLiteral("radio_vitesse"), QRect(323, 539, 266, 47)},
        {QStringLiteral("radio_angle"), QRect(323, 586, 266, 47)},
        {QStringLiteral("spin_vitesse"), QRect(323, 638, 234, 74)},
        {QStringLiteral("bouton_start"), QRect(325, 717, 230, 70)},
        {QStringLiteral("bouton_index"), QRect(562, 717, 230, 70)},
        {QStringLiteral("label_donnees"), QRect(896, 434, 220, 36)},
        {QStringLiteral("text_donnees_serie"), QRect(896, 471, 700, 206)},
        {QStringLiteral("line_commande"), QRect(896, 682, 700, 50)},
        {QStringLiteral("bouton_envoyer"), QRect(896, 737, 348, 50)},
        {QStringLiteral("bouton_clear"), QRect(1249, 737, 347, 50)},
    };
    const Places moyen{
        {QStringLiteral("combo_ports"), QRect(20, 20, 200, 50)},
        {QStringLiteral("bouton_rotation"), QRect(113, 344, 100, 100)},
        {QStringLiteral("spin_vitesse"), QRect(113, 548, 234, 74)},
        {QStringLiteral("bouton_start"), QRect(115, 627, 230, 70)},
        {QStringLiteral("bouton_index"), QRect(352, 627, 230, 70)},
        {QStringLiteral("text_donnees_serie"), QRect(686, 381, 700, 206)},
        {QStringLiteral("bouton_envoyer"), QRect(686, 647, 348, 50)},
        {QStringLiteral("bouton_clear"), QRect(1039, 647, 347, 50)},
    };
    const Places juste{
        {QStringLiteral("combo_ports"), QRect(20, 20, 200, 50)},
        {QStringLiteral("bouton_rotation"), QRect(20, 194, 100, 100)},
        {QStringLiteral("spin_vitesse"), QRect(20, 398, 234, 74)},
        {QStringLiteral("bouton_start"), QRect(22, 477, 230, 70)},
        {QStringLiteral("bouton_index"), QRect(259, 477, 230, 70)},
        {QStringLiteral("text_donnees_serie"), QRect(593, 231, 487, 206)},
        {QStringLiteral("line_commande"), QRect(593, 442, 487, 50)},
        {QStringLiteral("bouton_envoyer"), QRect(593, 497, 241, 50)},
        {QStringLiteral("bouton_clear"), QRect(839, 497, 241, 50)},
    };
    QTest::newRow("maximized 1920x1080") << QSize() << plein;
    QTest::newRow("1500x900") << QSize(1500, 900) << moyen;
    QTest::newRow("1100x600, just above the content") << QSize(1100, 600) << juste;
}

void TestClavier::geometrie_a_l_echelle_1()
{
    QFETCH(QSize, taille);
    QFETCH(Places, places);
    if (!qEnvironmentVariable("QT_QPA_PLATFORM").startsWith(QStringLiteral("offscreen")))
        QSKIP("measured on the offscreen 1920x1080 screen, where the window is maximized");
    MonIHM ihm;
    ihm.timer->stop();
    QVERIFY(QTest::qWaitForWindowExposed(&ihm));
    if (taille.isValid()) {
        ihm.showNormal();
        ihm.resize(taille);
    }
    QTRY_COMPARE(ihm.size(), taille.isValid() ? taille : QSize(1920, 1080));
    for (const auto& [nom, place] : places) {
        auto* controle = ihm.findChild<QWidget*>(nom);
        QVERIFY(controle);
        QTRY_COMPARE(QRect(controle->mapTo(&ihm, QPoint(0, 0)), controle->size()), place);
    }
    // Where it fits, the scroll area adds nothing: no bar, nothing scrolled.
    auto* zone = ihm.findChild<QScrollArea*>();
    QVERIFY(zone);
    QVERIFY(!zone->horizontalScrollBar()->isVisible() && !zone->verticalScrollBar()->isVisible());
    QCOMPARE(zone->widget()->geometry(), ihm.rect());
}

void TestClavier::contenu_entier_a_l_echelle_2()
{
    if (qApp->devicePixelRatio() < 2)
        QSKIP("run on the real window under Xvfb with QT_SCALE_FACTOR=2 (a 1920x1080 screen is 960x540)");
    MoteurPty moteur;
    MonIHM ihm;
    ihm.timer->stop();
    QVERIFY(QTest::qWaitForWindowExposed(&ihm));
    // No window manager maximizes here: the window takes the screen's room itself.
    const QSize ecran = ihm.screen()->availableGeometry().size();
    ihm.resize(ecran);
    QTRY_COMPARE(ihm.size(), ecran);
    choisir_port(ihm, moteur.chemin());
    QTest::mouseClick(ihm.radio_angle, Qt::LeftButton);
    auto* zone = ihm.findChild<QScrollArea*>();
    QVERIFY(zone);
    QWidget* contenu = zone->widget();
    QCoreApplication::processEvents(); // the layout settles at the new size

    const QList<QWidget*> controles{ihm.combo_ports,   ihm.label_etat,   ihm.logo_label,         ihm.bouton_rotation,
                                    ihm.findChild<QLabel*>(QStringLiteral("label_sens")),
                                    ihm.radio_vitesse, ihm.radio_angle,  ihm.spin_vitesse,       ihm.spin_angle,
                                    ihm.bouton_start,  ihm.bouton_index, ihm.label_donnees,      ihm.text_donnees_serie,
                                    ihm.line_commande, ihm.bouton_envoyer, ihm.bouton_clear};
    auto place = [contenu](QWidget* w) { return QRect(w->mapTo(contenu, QPoint(0, 0)), w->size()); };
    for (qsizetype i = 0; i < controles.size(); ++i) {
        QVERIFY(controles[i] && controles[i]->isVisible());
        QVERIFY2(contenu->rect().contains(place(controles[i])), qPrintable(controles[i]->objectName()));
        for (qsizetype j = i + 1; j < controles.size(); ++j)
            QVERIFY2(!place(controles[i]).intersects(place(controles[j])),
                     qPrintable(controles[i]->objectName() + QStringLiteral(" overlaps ") + controles[j]->objectName()));
    }

    // The screen is smaller than the content: the window scrolls.
    QVERIFY(contenu->width() > zone->viewport()->width() || contenu->height() > zone->viewport()->height());

    // Each control the keyboard reaches is scrolled into view, whole, when it takes the focus.
    activer(ihm);
    for (QWidget* w : controles) {
        if (!est_focalisable(w))
            continue;
        w->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w->hasFocus());
        QTRY_VERIFY2(zone->viewport()->rect().contains(QRect(w->mapTo(zone->viewport(), QPoint(0, 0)), w->size())),
                     qPrintable(w->objectName()));
    }
}

QTEST_MAIN(TestClavier)
#include "test_clavier.moc"
