/*
 * Checks the panel that offers a choice of motor functions. Choosing an entry fades out the old
 * controls and, after a delay, places a Start button, a Stop button and a number field. A change
 * of the field goes through the controller and the link to a motor on a pty, where the test reads
 * the command, but only while the controller's startfonction gate is open. Most of the checks
 * concern the time between two entries, when old and new controls exist together. The last test
 * covers the fade helpers alone, on a plain label.
 */
#include "controleur.h"
#include "ihm_panel_function.h"
#include "moteur_pty.h"
#include "serial_comm.h"
#include "transitions.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// A panel built on a motor controller whose link talks to a motor on a pty.
struct BancPanel
{
    // The order of the fields matters: they are destroyed from last to first, so the panel goes
    // before the controller it points to, then the link, then the motor.
    MoteurPty moteur;
    SerialCommunication liaison;
    ControleurMoteur controleur{&liaison};
    std::unique_ptr<PanelFonction> panel;

    BancPanel()
    {
        QVERIFY(liaison.connecter_port(moteur.chemin()).first);
        // Built only once the port is open, which is why the panel is held by pointer and not as a
        // plain field.
        panel = std::make_unique<PanelFonction>(&controleur);
        // Without a shown parent, isVisible() would stay false for the controls.
        panel->show();
    }

    // The widgets of the parameter area in layout order. Hidden ones count too, so an entry with a
    // field gives three although its Stop button is hidden; items that are not widgets are passed
    // over.
    QList<QWidget*> zone() const
    {
        QList<QWidget*> widgets;
        for (int i = 0; i < panel->layout_parametres->count(); ++i) {
            if (QWidget* widget = panel->layout_parametres->itemAt(i)->widget())
                widgets.append(widget);
        }
        return widgets;
    }

    QSpinBox* champ() const
    {
        const auto widgets = zone();
        // The field comes last in the area. The result is null when the area is empty, and during
        // a fade it can still be the old entry's field.
        return widgets.isEmpty() ? nullptr : qobject_cast<QSpinBox*>(widgets.last());
    }

    // Chooses an entry and waits until its controls have been placed.
    void choisir(const QString& fonction, int attendus)
    {
        panel->combo_fonctions->setCurrentText(fonction);
        // The wait ends as soon as the count fits. Going from one entry with three controls to
        // another, it would end at once on the old ones, so the tests call this only with an empty
        // area.
        QTRY_COMPARE_WITH_TIMEOUT(zone().size(), attendus, 3000);
    }
};

// These must match the list's texts exactly: setCurrentText() on a list that is not editable does
// nothing when no entry has that text.
const QString ANGULAIRE = QStringLiteral("Positionnement angulaire rapide");
const QString TOURS = QStringLiteral("Plusieurs rotation complete");
const QString AUCUNE = QStringLiteral("Aucunes fonctions");

// The two entries with a field, for every table that walks them.
void entrees_avec_champ()
{
    // A test fetches only the columns it needs: the gate test takes the suffix and the command
    // name, the range test takes the maximum.
    QTest::addColumn<QString>("fonction");
    QTest::addColumn<QString>("suffixe");
    QTest::addColumn<QByteArray>("cle"); // the command's name on the line
    QTest::addColumn<int>("maximum");
    QTest::newRow("fast angle") << ANGULAIRE << " °" << QByteArray("anglefast") << 360;
    QTest::newRow("turns") << TOURS << " Turns" << QByteArray("nbtours") << 100;
}

} // namespace

// Each test builds its own BancPanel, except the last, which needs neither a motor nor a panel.
class TestPanel : public QObject
{
    Q_OBJECT

private slots:
    void colonne_d_un_panneau_neuf();
    void choix_apparait_apres_300_ms();
    void porte_des_commandes_data();
    void porte_des_commandes();
    void changement_pendant_marche_garde_la_porte();
    void aucune_fonction_vide_la_zone();
    void deux_changements_rapproches();
    void clic_sur_l_ancien_start_pendant_le_fondu_data();
    void clic_sur_l_ancien_start_pendant_le_fondu();
    void rien_ne_survit_au_panneau();
    void bornes_des_champs_data();
    void bornes_des_champs();
    void fondus_sans_accumulation();
};

// Pins the layout from top to bottom: a fixed gap of 200, the label, the list, a stretching gap
// and the parameter area.
void TestPanel::colonne_d_un_panneau_neuf()
{
    BancPanel banc;
    QVBoxLayout* colonne = banc.panel->layout;
    QCOMPARE(colonne->count(), 5);
    QSpacerItem* haut = colonne->itemAt(0)->spacerItem();
    QVERIFY(haut);
    QCOMPARE(haut->sizeHint(), QSize(0, 200));
    QCOMPARE(haut->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(colonne->itemAt(1)->widget(), banc.panel->label_avance);
    QCOMPARE(banc.panel->label_avance->text(), QStringLiteral("Fonctions avancées :"));
    QCOMPARE(colonne->itemAt(2)->widget(), banc.panel->combo_fonctions);
    QCOMPARE(colonne->itemAt(3)->spacerItem()->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(colonne->itemAt(4)->layout(), banc.panel->layout_parametres);
    QCOMPARE(banc.panel->combo_fonctions->count(), 3);
    QCOMPARE(banc.panel->combo_fonctions->currentText(), AUCUNE);
    QCOMPARE(banc.panel->combo_fonctions->itemText(1), ANGULAIRE);
    QCOMPARE(banc.panel->combo_fonctions->itemText(2), TOURS);
    // Longer than the transition, to show that the initial entry places no controls even after the
    // delay.
    QTest::qWait(400);
    QVERIFY(banc.zone().isEmpty());
    QCOMPARE(banc.panel->controleur_function->startfonction, 0);
    QCOMPARE(banc.panel->controleur_function->serial, &banc.liaison);
}

void TestPanel::choix_apparait_apres_300_ms()
{
    BancPanel banc;
    // Timed from before the change: the controls may come late on a busy machine, never early.
    QElapsedTimer depuis;
    depuis.start();
    banc.panel->combo_fonctions->setCurrentText(ANGULAIRE);
    // Looks every 5 ms, and gives up after 3 s so that controls that never come fail the test
    // instead of blocking it.
    while (banc.zone().isEmpty() && depuis.elapsed() < 3000)
        QTest::qWait(5);
    QVERIFY2(depuis.elapsed() >= PanelFonction::DUREE_TRANSITION_MS, qPrintable(QString::number(depuis.elapsed())));
    QCOMPARE(banc.zone().size(), 3);
    const auto widgets = banc.zone();
    QCOMPARE(widgets.at(0), banc.panel->start_button);
    QCOMPARE(widgets.at(1), banc.panel->stop_button);
    QTRY_VERIFY(banc.panel->start_button->isVisible());
    // isHidden() tells whether the widget itself was hidden, while isVisible() also depends on its
    // parents.
    QVERIFY(banc.panel->stop_button->isHidden());
    QTRY_VERIFY(banc.champ()->isVisible());
    QCOMPARE(banc.champ()->value(), 0);
    QCOMPARE(banc.champ()->suffix(), QStringLiteral(" °"));
    // Fading in, then fully opaque.
    auto* effet = qobject_cast<QGraphicsOpacityEffect*>(banc.champ()->graphicsEffect());
    QVERIFY(effet);
    QTRY_COMPARE_WITH_TIMEOUT(effet->opacity(), 1.0, 3000);
}

void TestPanel::porte_des_commandes_data()
{
    entrees_avec_champ();
}

// Follows the gate through a whole cycle. 45 is set while it is closed and never goes out; after
// Start, 90 gives "anglefast:90\n"; after Stop, 91 gives nothing. The value differs at each step
// because a spin box signals only real changes.
void TestPanel::porte_des_commandes()
{
    QFETCH(QString, fonction);
    QFETCH(QString, suffixe);
    QFETCH(QByteArray, cle);
    BancPanel banc;
    banc.choisir(fonction, 3);
    QCOMPARE(banc.champ()->suffix(), suffixe);
    banc.champ()->setValue(45); // gate closed
    QTest::mouseClick(banc.panel->start_button, Qt::LeftButton);
    QVERIFY(banc.panel->start_button->isHidden());
    QVERIFY(!banc.panel->stop_button->isHidden());
    QCOMPARE(banc.moteur.lire(), QByteArray()); // Start sends nothing by itself
    banc.champ()->setValue(90);
    QCOMPARE(banc.moteur.lire_jusqua("\n"), cle + ":90\n");
    QTest::mouseClick(banc.panel->stop_button, Qt::LeftButton);
    QVERIFY(!banc.panel->start_button->isHidden());
    QVERIFY(banc.panel->stop_button->isHidden());
    banc.champ()->setValue(91);
    // Waits 100 ms for a text that is not expected. An empty result shows that neither Stop nor
    // the new value sent anything.
    QCOMPARE(banc.moteur.lire_jusqua("never", 100), QByteArray());
}

// Switching entries while started leaves the gate open, although the new entry shows its Start
// button again.
void TestPanel::changement_pendant_marche_garde_la_porte()
{
    BancPanel banc;
    banc.choisir(ANGULAIRE, 3);
    QTest::mouseClick(banc.panel->start_button, Qt::LeftButton);
    QPointer<QSpinBox> ancien = banc.champ();
    banc.panel->combo_fonctions->setCurrentText(TOURS);
    // A QPointer becomes null when its object is destroyed. This wait has to come first, because
    // the old area also has three widgets and would satisfy the count.
    QTRY_VERIFY_WITH_TIMEOUT(ancien.isNull(), 3000);
    QTRY_COMPARE_WITH_TIMEOUT(banc.zone().size(), 3, 3000);
    QCOMPARE(banc.champ()->suffix(), QStringLiteral(" Turns"));
    QVERIFY(banc.panel->stop_button->isHidden());
    QCOMPARE(banc.panel->controleur_function->startfonction, 1);
    banc.champ()->setValue(3); // sent without pressing this entry's Start
    QCOMPARE(banc.moteur.lire_jusqua("\n"), QByteArray("nbtours:3\n"));
}

void TestPanel::aucune_fonction_vide_la_zone()
{
    BancPanel banc;
    banc.choisir(ANGULAIRE, 3);
    QPointer<QWidget> champ = banc.champ();
    banc.panel->combo_fonctions->setCurrentText(AUCUNE);
    QCOMPARE(banc.zone().size(), 3); // still fading out
    QTRY_VERIFY_WITH_TIMEOUT(banc.zone().isEmpty(), 3000);
    // Leaving the layout does not prove that the field was destroyed, so that is waited for
    // separately.
    QTRY_VERIFY(champ.isNull());
}

void TestPanel::deux_changements_rapproches()
{
    BancPanel banc;
    banc.choisir(ANGULAIRE, 3);
    // No event is handled between the two changes, so the second one arrives while the first is
    // still pending.
    banc.panel->combo_fonctions->setCurrentText(TOURS);
    banc.panel->combo_fonctions->setCurrentText(ANGULAIRE);
    // Once every shot of both changes has fired: the latest controls, and nothing else left.
    auto seulement_les_derniers = [&banc] {
        const auto widgets = banc.zone();
        // findChildren() also finds controls that are outside the layout, so a leftover button or
        // field from the skipped entry would be counted.
        return widgets.size() == 3 && widgets.at(0) == banc.panel->start_button
               && widgets.at(1) == banc.panel->stop_button && banc.panel->findChildren<QPushButton*>().size() == 2
               && banc.panel->findChildren<QSpinBox*>().size() == 1;
    };
    QTRY_VERIFY_WITH_TIMEOUT(seulement_les_derniers(), 5000);
    QCOMPARE(banc.champ()->suffix(), QStringLiteral(" °"));
    QVERIFY(banc.panel->stop_button->isHidden());
    QTRY_VERIFY(banc.panel->start_button->isVisible());

    // And towards nothing: the pending controls go as well.
    banc.panel->combo_fonctions->setCurrentText(TOURS);
    banc.panel->combo_fonctions->setCurrentText(AUCUNE);
    QTRY_VERIFY_WITH_TIMEOUT(banc.zone().isEmpty() && banc.panel->findChildren<QPushButton*>().isEmpty(), 5000);
    QTest::qWait(500); // no late shot brings anything back
    QVERIFY(banc.zone().isEmpty());
}

void TestPanel::clic_sur_l_ancien_start_pendant_le_fondu_data()
{
    QTest::addColumn<bool>("demarre");   // the gate is open before the change
    QTest::addColumn<QString>("ensuite"); // the entry chosen while the old controls fade
    QTest::addColumn<QString>("bouton");  // the old button clicked during the fade
    QTest::newRow("old Start, towards turns") << false << TOURS << "start_button";
    QTest::newRow("old Start, towards nothing") << false << AUCUNE << "start_button";
    QTest::newRow("old Stop while started, towards turns") << true << TOURS << "stop_button";
}

// Old buttons can still be clicked while they fade. Such a click must not move the gate: an old
// Start does not open it and an old Stop does not close it.
void TestPanel::clic_sur_l_ancien_start_pendant_le_fondu()
{
    QFETCH(bool, demarre);
    QFETCH(QString, ensuite);
    QFETCH(QString, bouton);
    BancPanel banc;
    banc.choisir(ANGULAIRE, 3);
    if (demarre)
        QTest::mouseClick(banc.panel->start_button, Qt::LeftButton);
    // Taken before the change, since the panel's members come to point to the new entry's buttons.
    QPushButton* ancien = bouton == QStringLiteral("start_button") ? banc.panel->start_button : banc.panel->stop_button;
    banc.panel->combo_fonctions->setCurrentText(ensuite);
    QVERIFY(!ancien->isHidden()); // still fading out, still under the pointer
    QTest::mouseClick(ancien, Qt::LeftButton);
    QCOMPARE(banc.panel->controleur_function->startfonction, demarre ? 1 : 0);

    const int attendus = ensuite == AUCUNE ? 0 : 3;
    // Towards turns, this can pass at once on the three old widgets; the fixed wait that follows
    // is what lets the change finish.
    QTRY_COMPARE_WITH_TIMEOUT(banc.zone().size(), attendus, 3000);
    QTest::qWait(2 * PanelFonction::DUREE_TRANSITION_MS); // every shot of the change has fired
    if (ensuite == AUCUNE) {
        QVERIFY(banc.zone().isEmpty());
        // Choosing no function leaves the gate closed, so the 12 set below must not reach the
        // motor.
        QCOMPARE(banc.panel->controleur_function->startfonction, 0);
        // Choosing an entry again sends nothing by itself.
        banc.choisir(ANGULAIRE, 3);
        banc.champ()->setValue(12);
        QCOMPARE(banc.moteur.lire_jusqua("never", 100), QByteArray());
        return;
    }
    // Exactly one of the current Start and Stop shows (Start after a plain switch, even while started).
    QCOMPARE(banc.panel->start_button->isHidden() + banc.panel->stop_button->isHidden(), 1);
}

// Destroying the panel in the middle of two changes must destroy the fading and the pending fields
// with it.
void TestPanel::rien_ne_survit_au_panneau()
{
    auto champs = [] {
        QList<QWidget*> trouves;
        // allWidgets() also lists widgets without a parent, so a field never attached to the panel
        // is found too.
        for (QWidget* widget : QApplication::allWidgets()) {
            if (widget->objectName().startsWith(QStringLiteral("spin_")))
                trouves << widget;
        }
        return trouves;
    };
    const qsizetype avant = champs().size();
    {
        BancPanel banc;
        banc.choisir(ANGULAIRE, 3);
        // Two changes pending when the panel goes.
        banc.panel->combo_fonctions->setCurrentText(TOURS);
        banc.panel->combo_fonctions->setCurrentText(ANGULAIRE);
        // At least two fields exist at this point: the one fading out and one still waiting to be
        // placed.
        QVERIFY(champs().size() >= avant + 2);
    }
    // Compared without a wait, so fields left for a later event to delete would fail the test.
    QCOMPARE(champs().size(), avant);
}

void TestPanel::bornes_des_champs_data()
{
    entrees_avec_champ();
}

// Values outside the range are brought back to its ends: for the angle 360 + 50 = 410 becomes 360,
// for the turns 150 becomes 100, and -5 becomes 0.
void TestPanel::bornes_des_champs()
{
    QFETCH(QString, fonction);
    QFETCH(int, maximum);
    BancPanel banc;
    banc.choisir(fonction, 3);
    QSpinBox* champ = banc.champ();
    champ->setValue(maximum + 50);
    QCOMPARE(champ->value(), maximum);
    champ->setValue(-5);
    QCOMPARE(champ->value(), 0);
}

// Repeated fades on one widget must replace each other instead of piling up effects and
// animations.
void TestPanel::fondus_sans_accumulation()
{
    QLabel cible(QStringLiteral("x"));
    for (int i = 0; i < 20; ++i) {
        QPropertyAnimation* animation = (i % 2) ? transitions::fade_out(&cible, 50) : transitions::fade_in(&cible, 50);
        // As a child of the label, the animation is destroyed with it and is found by the count
        // below.
        QCOMPARE(animation->parent(), &cible);
        QCOMPARE(animation->targetObject(), cible.graphicsEffect());
    }
    // No event loop has run since the first fade, so earlier effects and animations must have been
    // deleted at once, not later.
    QCOMPARE(cible.findChildren<QGraphicsOpacityEffect*>().size(), 1);
    QCOMPARE(cible.findChildren<QPropertyAnimation*>().size(), 1);
    QPropertyAnimation* dernier = transitions::fade_in(&cible, 50);
    QCOMPARE(dernier->startValue().toDouble(), 0.0);
    QCOMPARE(dernier->endValue().toDouble(), 1.0);
    // The animation is still read after it ends, so it must not delete itself when it stops.
    QTRY_COMPARE(dernier->state(), QAbstractAnimation::Stopped);
    QCOMPARE(static_cast<QGraphicsOpacityEffect*>(cible.graphicsEffect())->opacity(), 1.0);
}

QTEST_MAIN(TestPanel)
#include "test_panel.moc"
