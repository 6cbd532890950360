/*
 * Checks the display widgets: the smoothed speed gauge, the rpm label, the KI field and the speed
 * chart. Tests of the gauge's movement do not wait for real time: they stop its timer, set a
 * target and call update_lissage() themselves, which makes step counts exact. Each slot ending in
 * _data fills the rows for the slot of the same name, which Qt Test runs once per row. The chart's
 * movement test shows a real window, because it takes its mouse positions from the laid-out plot
 * area.
 */
#include "widgets.h"

#include <QApplication>
#include <QChart>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>

#include <memory>

class TestAffichages : public QObject
{
    Q_OBJECT

private:
    // A gauge whose own timer is stopped: the test runs the smoothing steps itself.
    static std::unique_ptr<JaugeVitesseLissee> jauge_au_repos(double vitesse)
    {
        auto jauge = std::make_unique<JaugeVitesseLissee>();
        jauge->timer_lissage->stop();
        jauge->set_vitesse_cible(vitesse);
        // Exact comparison of doubles works because the gauge finally lands on the target itself.
        // The limit of 1000 steps keeps a gauge that never lands from hanging the run.
        for (int i = 0; i < 1000 && jauge->vitesse_actuelle != vitesse; ++i)
            jauge->update_lissage();
        return jauge;
    }

    static bool bornes_positives(const GraphVitesse& graphe)
    {
        return graphe.axe_temps->min() >= 0 && graphe.axe_vitesse->min() >= 0;
    }

private slots:
    void jauge_neuve();
    void lissage_data();
    void lissage();
    void descente_lit_0_des_le_26e_pas();
    void cible_hors_echelle_data();
    void cible_hors_echelle();
    void petite_cible_pas_saisie_tout_de_suite();
    void niveau_de_vert_data();
    void niveau_de_vert();
    void valeur_imposee_ignoree();
    void mettre_a_jauge();
    void label_rpm();
    void champ_ki();
    void graphe_reglages();
    void graphe_jamais_sous_zero();
};

void TestAffichages::jauge_neuve()
{
    JaugeVitesseLissee jauge;
    QCOMPARE(jauge.value(), 0);
    QCOMPARE(jauge._last_painted_value, 0);
    QVERIFY(jauge.styleSheet().contains(QStringLiteral("rgb(0, 0, 0)")));
    QCOMPARE(jauge.orientation(), Qt::Vertical);
    QCOMPARE(jauge.maximum(), 280);
    // Disabled, so the operator cannot drag it: it only displays.
    QVERIFY(!jauge.isEnabled());
    QCOMPARE(jauge.size(), QSize(60, 300));
    QVERIFY(jauge.timer_lissage->isActive());
    QCOMPARE(jauge.timer_lissage->interval(), 16);
}

// `premiers` holds the first values shown and `pas_de_saisie` the step that lands exactly on the
// target. From 0 to 100 a step first covers a tenth of what remains: 10, 19, 27.1 and so on, shown
// without decimals. After seven steps the speed is about 52.17; the eighth shows 59, not 56, so
// the share grows as the target nears.
void TestAffichages::lissage_data()
{
    QTest::addColumn<double>("depart");
    QTest::addColumn<double>("cible");
    QTest::addColumn<QList<int>>("premiers");
    QTest::addColumn<int>("pas_de_saisie");
    QTest::newRow("0 to 100") << 0.0 << 100.0 << QList<int>{10, 19, 27, 34, 40, 46, 52, 59} << 38;
    QTest::newRow("100 to 0") << 100.0 << 0.0 << QList<int>{90, 81, 72} << 38;
    QTest::newRow("0 to 280") << 0.0 << 280.0 << QList<int>{28, 53, 75, 96} << 48;
}

void TestAffichages::lissage()
{
    QFETCH(double, depart);
    QFETCH(double, cible);
    QFETCH(QList<int>, premiers);
    QFETCH(int, pas_de_saisie);
    auto jauge = jauge_au_repos(depart);
    jauge->set_vitesse_cible(cible);
    QList<int> vus;
    int saisie = 0;
    // Stops at the first landing; `saisie` stays 0 when 100 steps are not enough, which fails the
    // comparison below.
    for (int pas = 1; pas <= 100 && saisie == 0; ++pas) {
        jauge->update_lissage();
        if (vus.size() < premiers.size())
            vus.append(jauge->value());
        if (jauge->vitesse_actuelle == cible)
            saisie = pas;
    }
    QCOMPARE(vus, premiers);
    QCOMPARE(saisie, pas_de_saisie);
    QCOMPARE(jauge->value(), static_cast<int>(cible));
}

// The slider holds whole numbers, so it reads 0 as soon as the speed falls below 1, at step 26,
// while the speed itself reaches 0 only at step 38 (see the "100 to 0" row).
void TestAffichages::descente_lit_0_des_le_26e_pas()
{
    auto jauge = jauge_au_repos(100);
    jauge->set_vitesse_cible(0);
    for (int pas = 1; pas <= 25; ++pas)
        jauge->update_lissage();
    QVERIFY(jauge->value() > 0);
    jauge->update_lissage();
    QCOMPARE(jauge->value(), 0);
    QVERIFY(jauge->vitesse_actuelle > 0);
}

// The speed follows the target beyond the scale, while the slider and its colour stay within 0 to
// 280. The 1e300 row matters because converting such a double to int without clamping it first is
// undefined.
void TestAffichages::cible_hors_echelle_data()
{
    QTest::addColumn<double>("cible");
    QTest::addColumn<int>("affiche");
    QTest::addColumn<QString>("remplissage");
    QTest::newRow("300") << 300.0 << 280 << "rgb(0, 255, 0)";
    QTest::newRow("negative") << -40.0 << 0 << "rgb(0, 0, 0)";
    QTest::newRow("far beyond") << 1e300 << 280 << "rgb(0, 255, 0)";
}

void TestAffichages::cible_hors_echelle()
{
    QFETCH(double, cible);
    QFETCH(int, affiche);
    QFETCH(QString, remplissage);
    auto jauge = jauge_au_repos(cible);
    QCOMPARE(jauge->vitesse_actuelle, cible);
    QCOMPARE(jauge->value(), affiche);
    QVERIFY(jauge->styleSheet().contains(remplissage));
}

// From 0 towards 0.1, the first step covers a fifth, giving 0.02. The remaining 0.08 is then
// closed in one go: a gap of 0.1 is still smoothed, one of 0.08 is not. The display reads 0
// throughout.
void TestAffichages::petite_cible_pas_saisie_tout_de_suite()
{
    auto jauge = jauge_au_repos(0);
    jauge->set_vitesse_cible(0.1);
    jauge->update_lissage();
    QCOMPARE(jauge->vitesse_actuelle, 0.1 * 0.2);
    jauge->update_lissage();
    QCOMPARE(jauge->vitesse_actuelle, 0.1);
    QCOMPARE(jauge->value(), 0);
}

// Green is the value scaled from 0..280 to 0..255 and cut to a whole number: 140 gives 127.5,
// hence 127, and 250 gives 227.7, hence 227. At 1 the result is 0.9, so the fill is still black.
void TestAffichages::niveau_de_vert_data()
{
    QTest::addColumn<int>("valeur");
    QTest::addColumn<int>("vert");
    for (const auto& [valeur, vert] : {std::pair{0, 0}, {1, 0}, {2, 1}, {140, 127}, {250, 227}, {280, 255}})
        QTest::addRow("%d", valeur) << valeur << vert;
}

void TestAffichages::niveau_de_vert()
{
    QFETCH(int, valeur);
    QFETCH(int, vert);
    auto jauge = jauge_au_repos(valeur);
    QCOMPARE(jauge->_last_painted_value, valeur);
    QVERIFY2(jauge->styleSheet().contains(QStringLiteral("rgb(0, %1, 0)").arg(vert)), qPrintable(jauge->styleSheet()));
}

// A value set from outside does not stick, since the smoothing owns what is shown. With the timer
// stopped, the new target of 100 cannot move the display from 42 either.
void TestAffichages::valeur_imposee_ignoree()
{
    auto jauge = jauge_au_repos(42);
    jauge->setValue(200);
    widgets::mettre_a_jauge(jauge.get(), 100); // only the target moves
    QCOMPARE(jauge->value(), 42);
    QCOMPARE(jauge->vitesse_cible, 100.0);
}

void TestAffichages::mettre_a_jauge()
{
    QSlider ordinaire;
    // A plain QSlider stops at 99 by default, which would cut 123 short. Having no smoothing, it
    // takes the value at once.
    ordinaire.setRange(0, 300);
    widgets::mettre_a_jauge(&ordinaire, 123.0);
    QCOMPARE(ordinaire.value(), 123);
}

void TestAffichages::label_rpm()
{
    std::unique_ptr<QLabel> label(widgets::create_label_rpm());
    QCOMPARE(label->text(), QStringLiteral("0 rpm"));
    QVERIFY(label->styleSheet().contains(QStringLiteral("color: #9c9a9a")));
}

void TestAffichages::champ_ki()
{
    // French writes a decimal comma, so a field that followed the default locale would fail the
    // text checks. The C locale is put back right after construction to leave the other tests
    // unaffected.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France)); // the field keeps its point anyway
    std::unique_ptr<QDoubleSpinBox> champ(widgets::create_spinbox_KI());
    QLocale::setDefault(QLocale::c());
    QCOMPARE(champ->value(), 0.0);
    // The six decimals go with the step: with fewer, the field would round 0.000001 to 0 and never
    // move.
    QCOMPARE(champ->decimals(), 6);
    QCOMPARE(champ->singleStep(), 0.000001);
    champ->stepUp();
    QCOMPARE(champ->value(), 0.000001);
    QCOMPARE(champ->text(), QStringLiteral("0.000001 KI"));
    champ->stepDown();
    // The first step down returns to 0; the second checks that the field stops there.
    champ->stepDown();
    QCOMPARE(champ->value(), 0.0);
    champ->setValue(250.0);
    QCOMPARE(champ->value(), 100.0);
    QCOMPARE(champ->text(), QStringLiteral("100.000000 KI"));
    QVERIFY(champ->isAccelerated());
}

void TestAffichages::graphe_reglages()
{
    std::unique_ptr<GraphVitesse> graphe(widgets::create_graph_vitesse());
    QChart* graphique = graphe->chart();
    QCOMPARE(graphique->backgroundBrush().color(), QColor(QStringLiteral("#120D16")));
    QCOMPARE(graphique->title(), QStringLiteral("Vitesse du moteur"));
    QCOMPARE(graphique->titleFont().pointSize(), 16);
    QCOMPARE(graphique->titleBrush().color(), QColor(Qt::white));
    QCOMPARE(graphe->axe_vitesse->titleText(), QStringLiteral("Vitesse (tr/min)"));
    QCOMPARE(graphe->axe_temps->titleText(), QStringLiteral("Temps (s)"));
    QCOMPARE(graphe->axe_temps->titleFont().pointSize(), 12);
    QVERIFY(graphe->axe_temps->isGridLineVisible() && graphe->axe_vitesse->isGridLineVisible());
    QCOMPARE(graphe->axe_vitesse->max(), 300.0);
    QCOMPARE(graphe->axe_temps->max(), 100.0);
    // A new chart has its axes but no curve yet.
    QVERIFY(graphique->series().isEmpty());
}

void TestAffichages::graphe_jamais_sous_zero()
{
    GraphVitesse graphe;
    graphe.resize(800, 500);
    graphe.show();
    // The window must be on the screen first: the plot area used below comes from the chart's
    // layout.
    QVERIFY(QTest::qWaitForWindowExposed(&graphe));
    QChart* graphique = graphe.chart();

    // Converts the plot's centre from chart to scene to view coordinates, the ones mouse and wheel
    // positions use.
    const QPointF centre = graphe.mapFromScene(graphique->mapToScene(graphique->plotArea().center()));
    graphe.deplacer(QPointF(5000, -5000)); // drag far right and down
    QVERIFY(bornes_positives(graphe));
    // In the full view the time axis already starts at 0, so this drag must leave its end at 100
    // rather than shrink or shift the range.
    QCOMPARE(graphe.axe_temps->max(), 100.0);
    graphe.zoomer(4.0, centre);
    QVERIFY(graphe.axe_temps->max() < 100.0);
    graphe.deplacer(QPointF(500, -500));
    QVERIFY(bornes_positives(graphe));
    graphe.zoomer(0.01, centre); // far out
    QVERIFY(bornes_positives(graphe));
    // Zooming out by 100 has to extend the upper end, as the lower one cannot pass 0.
    QVERIFY(graphe.axe_temps->max() > 1000.0);
    graphe.vue_complete();

    for (int i = 0; i < 6; ++i) {
        // An angle of -120 is one wheel notch towards the operator. The limits are checked after
        // each notch, so a brief dip below zero is caught too.
        QWheelEvent roue(centre, graphe.mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(graphe.viewport(), &roue);
        QVERIFY(bornes_positives(graphe));
    }

    // Zoom in, then drag the content right and up: towards negative times and speeds.
    graphe.zoomer(3.0, centre);
    QWidget* vue = graphe.viewport();
    const QPoint depart = centre.toPoint();
    QTest::mousePress(vue, Qt::LeftButton, Qt::NoModifier, depart);
    // Ten moves of 100 px right and 60 px up add up to more than the 800 by 500 view, enough to
    // push both axes against zero.
    for (int pas = 1; pas <= 10; ++pas) {
        QTest::mouseMove(vue, depart + QPoint(100 * pas, -60 * pas));
        QVERIFY(bornes_positives(graphe));
    }
    QTest::mouseRelease(vue, Qt::LeftButton, Qt::NoModifier, depart + QPoint(1000, -600));
    QVERIFY(bornes_positives(graphe));
    // Both axes must stop exactly at 0, not merely somewhere above it.
    QCOMPARE(graphe.axe_temps->min(), 0.0);
    QCOMPARE(graphe.axe_vitesse->min(), 0.0);

    // Double-click: back to the full view.
    QTest::mouseDClick(vue, Qt::LeftButton, Qt::NoModifier, depart);
    QCOMPARE(graphe.axe_temps->min(), 0.0);
    QCOMPARE(graphe.axe_temps->max(), 100.0);
    QCOMPARE(graphe.axe_vitesse->max(), 300.0);

    // Ctrl+drag draws a rubber band and zooms into it.
    const QRectF zone = graphique->plotArea();
    // The band runs from a quarter to three quarters of the plot in both directions. Half of the
    // 100 s range is about 50 s, and the limit of 60 leaves room for pixel rounding.
    const QPoint coin = zone.topLeft().toPoint() + QPoint(zone.width() / 4, zone.height() / 4);
    QTest::mousePress(vue, Qt::LeftButton, Qt::ControlModifier, coin);
    QTest::mouseMove(vue, coin + QPoint(zone.width() / 2, zone.height() / 2));
    QTest::mouseRelease(vue, Qt::LeftButton, Qt::ControlModifier, coin + QPoint(zone.width() / 2, zone.height() / 2));
    QVERIFY2(graphe.axe_temps->max() - graphe.axe_temps->min() < 60.0, qPrintable(QString::number(graphe.axe_temps->max())));
    QVERIFY(bornes_positives(graphe));
}

QTEST_MAIN(TestAffichages)
#include "test_affichages.moc"
