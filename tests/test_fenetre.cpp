#include "fenetre_test.h"
#include "widgets.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSignalSpy>
#include <QTest>

class TestFenetre : public QObject
{
    Q_OBJECT

private:
    static QList<QWidget*> controles_soumis(const MonIHM& ihm)
    {
        return {ihm.bouton_start, ihm.bouton_stop, ihm.bouton_rotation, ihm.bouton_index, ihm.spin_vitesse,
                ihm.radio_vitesse, ihm.radio_angle, ihm.bouton_envoyer, ihm.line_commande};
    }
    static void verifier_soumis(const MonIHM& ihm, bool actifs)
    {
        for (QWidget* controle : controles_soumis(ihm))
            QVERIFY2(controle->isEnabled() == actifs, qPrintable(controle->objectName()));
    }

private slots:
    void etat_initial();
    void fond_et_logo();
    void disposition();
    void choix_du_port_connecte();
    void choix_en_mode_angle_montre_le_champ();
    void choix_echoue();
    void placeholder_deconnecte();
    void clic_gauche_reconstruit_la_liste();
    void clic_gauche_garde_le_port_present();
    void autres_clics_ne_reconstruisent_pas();
};

void TestFenetre::etat_initial()
{
    MonIHM ihm;
    QCOMPARE(ihm.windowTitle(), QStringLiteral("PXR30 HMI"));
    QVERIFY(ihm.isMaximized());
    QStringList attendus{QStringLiteral("Select a port")};
    attendus += ihm.serial_comm->maj_ports_com();
    QStringList entrees;
    for (int i = 0; i < ihm.combo_ports->count(); ++i)
        entrees.append(ihm.combo_ports->itemText(i));
    QCOMPARE(entrees, attendus);
    QCOMPARE(ihm.combo_ports->currentIndex(), 0);
    QVERIFY(!ihm.serial_comm->est_connecte());
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));
    QCOMPARE(ihm.label_etat->styleSheet(), QString());
    verifier_soumis(ihm, false);
    QVERIFY(ihm.spin_angle->isHidden());
    QVERIFY(ihm.spin_angle->isEnabled());
    QVERIFY(ihm.bouton_stop->isHidden());
    QVERIFY(ihm.radio_vitesse->isChecked());
    QVERIFY(ihm.timer->isActive());
    QCOMPARE(ihm.timer->interval(), 200);
    QCOMPARE(ihm.controleur->text_donnees_serie, ihm.text_donnees_serie);
}

void TestFenetre::fond_et_logo()
{
    MonIHM ihm;
    ihm.showNormal();
    ihm.resize(1200, 800);
    QTRY_COMPARE(ihm.background_label->geometry(), QRect(0, 0, 1200, 800));
    ihm.resize(1920, 1080);
    QTRY_COMPARE(ihm.background_label->geometry(), QRect(0, 0, 1920, 1080));
    // Beneath every other child.
    QCOMPARE(ihm.children().indexOf(ihm.background_label), 0);
    QVERIFY(ihm.logo_label->maximumWidth() <= 300 && ihm.logo_label->maximumHeight() <= 100);
    // Top right: its right edge at the top row's margin.
    QCOMPARE(ihm.logo_label->geometry().right(), ihm.width() - 20 - 1);
    QVERIFY(ihm.logo_label->geometry().top() >= 20);
}

void TestFenetre::disposition()
{
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    QApplication::processEvents();
    // Stop hidden: its neighbours close up, Index stands 5 px right of Start (plus what the box
    // spreads when the column is wider than the row).
    const int ecart = ihm.bouton_index->geometry().left() - ihm.bouton_start->geometry().right() - 1;
    QVERIFY2(ecart >= 5 && ecart < 10, qPrintable(QString::number(ecart)));
    ihm.bouton_stop->show();
    QApplication::processEvents();
    QCOMPARE(ihm.bouton_stop->geometry().left(), ihm.bouton_start->geometry().right() + 1);
    QCOMPARE(ihm.bouton_index->geometry().left(), ihm.bouton_stop->geometry().right() + 1 + 5);
    ihm.bouton_stop->hide();
    QApplication::processEvents();
    // Showing the angle field moves nothing beside it.
    const QRect vitesse = ihm.spin_vitesse->geometry();
    const QRect index = ihm.bouton_index->geometry();
    ihm.radio_angle->click();
    QApplication::processEvents();
    QVERIFY(ihm.spin_angle->isVisible());
    QCOMPARE(ihm.spin_vitesse->geometry(), vitesse);
    QCOMPARE(ihm.bouton_index->geometry(), index);
    QCOMPARE(ihm.spin_angle->geometry().left(), vitesse.right() + 1 + 5);
    // The monitor stands 100 px right of the control column.
    QVERIFY(ihm.label_donnees->geometry().left() >= ihm.bouton_index->geometry().right() + 100);
    QVERIFY(ihm.text_donnees_serie->geometry().top() > ihm.label_donnees->geometry().bottom());
}

void TestFenetre::choix_du_port_connecte()
{
    FenetreConnectee banc;
    QCOMPARE(banc.ihm.label_etat->text(), QStringLiteral("Connected to port ") + banc.moteur.chemin());
    QVERIFY(banc.ihm.label_etat->styleSheet().contains(QStringLiteral("color: green")));
    verifier_soumis(banc.ihm, true);
    QVERIFY(banc.ihm.spin_angle->isHidden());
    QVERIFY(banc.ihm.bouton_stop->isHidden());
}

void TestFenetre::choix_en_mode_angle_montre_le_champ()
{
    MoteurPty moteur;
    MonIHM ihm;
    ihm.radio_angle->setChecked(true);
    choisir_port(ihm, moteur.chemin());
    QVERIFY(!ihm.spin_angle->isHidden());
}

void TestFenetre::choix_echoue()
{
    MonIHM ihm;
    choisir_port(ihm, QStringLiteral("/dev/ttyNOPE"));
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));
    QVERIFY(ihm.label_etat->styleSheet().contains(QStringLiteral("color: #36537e")));
    verifier_soumis(ihm, false);
}

void TestFenetre::placeholder_deconnecte()
{
    FenetreConnectee banc;
    banc.ihm.radio_angle->click();
    QVERIFY(!banc.ihm.spin_angle->isHidden());
    banc.ihm.combo_ports->setCurrentIndex(0);
    QVERIFY(!banc.ihm.serial_comm->est_connecte());
    QCOMPARE(banc.ihm.label_etat->text(), QStringLiteral("No connection"));
    QVERIFY(banc.ihm.label_etat->styleSheet().contains(QStringLiteral("color: #36537e")));
    verifier_soumis(banc.ihm, false);
    QVERIFY(banc.ihm.spin_angle->isHidden());
    QVERIFY(banc.ihm.spin_angle->isEnabled());
    // Not gated: clear still works.
    QVERIFY(banc.ihm.bouton_clear->isEnabled());
    QVERIFY(banc.ihm.combo_ports->isEnabled());
}

void TestFenetre::clic_gauche_reconstruit_la_liste()
{
    FenetreConnectee banc;
    banc.ihm.combo_ports->addItem(QStringLiteral("disparu"));
    const QString etat = banc.ihm.label_etat->text();
    QTest::mousePress(banc.ihm.combo_ports, Qt::LeftButton);
    banc.ihm.combo_ports->hidePopup();
    QCOMPARE(banc.ihm.combo_ports->findText(QStringLiteral("disparu")), -1);
    // The pty is not enumerated: the list silently falls back to its placeholder, nothing else moves.
    QCOMPARE(banc.ihm.combo_ports->currentIndex(), 0);
    QCOMPARE(banc.ihm.label_etat->text(), etat);
    QVERIFY(banc.ihm.serial_comm->est_connecte());
    verifier_soumis(banc.ihm, true);
}

void TestFenetre::clic_gauche_garde_le_port_present()
{
    MonIHM ihm;
    const QStringList ports = ihm.serial_comm->maj_ports_com();
    if (ports.isEmpty())
        QSKIP("this machine enumerates no serial port");
    {
        const QSignalBlocker bloqueur(ihm.combo_ports);
        ihm.combo_ports->setCurrentText(ports.last());
    }
    QSignalSpy changements(ihm.combo_ports, &QComboBox::currentTextChanged);
    QTest::mousePress(ihm.combo_ports, Qt::LeftButton);
    ihm.combo_ports->hidePopup();
    QCOMPARE(ihm.combo_ports->currentText(), ports.last());
    QCOMPARE(changements.count(), 0);
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));
}

void TestFenetre::autres_clics_ne_reconstruisent_pas()
{
    MonIHM ihm;
    ihm.combo_ports->addItem(QStringLiteral("ajoute"));
    QTest::mousePress(ihm.combo_ports, Qt::RightButton);
    QTest::mousePress(ihm.combo_ports, Qt::MiddleButton);
    ihm.combo_ports->hidePopup();
    QVERIFY(ihm.combo_ports->findText(QStringLiteral("ajoute")) > 0);
}

QTEST_MAIN(TestFenetre)
#include "test_fenetre.moc"
