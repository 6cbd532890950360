/*
 * Drives the main window against pseudo-terminals that play the motor, and checks what the
 * operator sees when a port is chosen, refused, kept or dropped. Choices go in through the combo
 * box by code, mouse, keyboard or wheel; results are read from the connection flag, the status
 * label and its tooltip, the enabled state of the controls and the red lines in the monitor.
 * Several tests of the refill replace source_ports, so that the list they expect does not depend
 * on the machine's devices. Each test builds its own window, so none is shared between them.
 */
#include "fenetre_test.h"
#include "widgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QSerialPort>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QSignalSpy>
#include <QTest>

#include <memory>

class TestFenetre : public QObject
{
    Q_OBJECT

private:
    // The controls that must be enabled exactly while a port is connected. The clear button, the
    // port list and the angle field are left out on purpose: they stay enabled without a
    // connection.
    static QList<QWidget*> controles_soumis(const MonIHM& ihm)
    {
        return {ihm.bouton_start, ihm.bouton_stop, ihm.bouton_rotation, ihm.bouton_index, ihm.spin_vitesse,
                ihm.radio_vitesse, ihm.radio_angle, ihm.bouton_envoyer, ihm.line_commande};
    }
    static void verifier_soumis(const MonIHM& ihm, bool actifs)
    {
        // A failing QVERIFY2 returns from this helper only. The failure is recorded, but the
        // calling test goes on to its next line.
        for (QWidget* controle : controles_soumis(ihm))
            QVERIFY2(controle->isEnabled() == actifs, qPrintable(controle->objectName()));
    }
    // Opens the list and picks `port` in it with the keyboard, as an operator does.
    static void choisir_dans_la_liste(MonIHM& ihm, const QString& port)
    {
        // Opening the list refills it, so the entry is looked up only afterwards; an index taken
        // before could point at another port.
        ihm.combo_ports->showPopup();
        const int index = ihm.combo_ports->findText(port);
        QVERIFY(index >= 0);
        QAbstractItemView* vue = ihm.combo_ports->view();
        // This only moves the highlight in the popup. The Return key below is what commits the
        // choice, and it does so even when the entry is already the current one, which
        // setCurrentIndex on the combo box would ignore.
        vue->setCurrentIndex(vue->model()->index(index, 0));
        QTest::keyClick(vue, Qt::Key_Return);
        QVERIFY(!vue->isVisible());
    }
    static bool plus_d_une_couleur(const QImage& image)
    {
        // Compares each pixel with the top left one and stops at the first difference. An empty
        // image has no pixel to differ, so it counts as flat and fails the caller's check.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (image.pixel(x, y) != image.pixel(0, 0))
                    return true;
            }
        }
        return false;
    }
    static QStringList lignes_rouges(const MonIHM& ihm)
    {
        QStringList rouges;
        // Errors are recognised by their prefix, not by their colour; choix_echoue checks the
        // colour itself in the HTML.
        for (const QString& ligne : paragraphes(ihm)) {
            if (ligne.startsWith(QStringLiteral("Erreur: ")))
                rouges << ligne;
        }
        return rouges;
    }

private slots:
    void etat_initial();
    void fond_et_logo();
    void disposition();
    void choix_du_port_connecte();
    void choix_en_mode_angle_montre_le_champ();
    void choix_echoue_data();
    void choix_echoue();
    void placeholder_deconnecte();
    void clic_gauche_reconstruit_la_liste();
    void clic_gauche_garde_le_port_present();
    void port_occupe_ne_derange_pas_son_detenteur();
    void autres_clics_ne_reconstruisent_pas();
    void liste_ouverte_reconstruite_data();
    void liste_ouverte_reconstruite();
    void port_refuse_choisi_de_nouveau();
    void molette_sur_la_liste_fermee();
};

void TestFenetre::etat_initial()
{
    MonIHM ihm;
    QCOMPARE(ihm.windowTitle(), QStringLiteral("PXR30 HMI"));
    QVERIFY(ihm.isMaximized());
    // What the list holds beyond its placeholder is the refill's, tested with ports of the test's own.
    QCOMPARE(ihm.combo_ports->itemText(0), QStringLiteral("Select a port"));
    QCOMPARE(ihm.combo_ports->currentIndex(), 0);
    QVERIFY(!ihm.serial_comm->est_connecte());
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));
    QCOMPARE(ihm.label_etat->styleSheet(), QString());
    verifier_soumis(ihm, false);
    QVERIFY(ihm.radio_vitesse->isChecked());
    QVERIFY(ihm.timer->isActive());
    QCOMPARE(ihm.timer->interval(), 200);
    // Compares pointers: the controller must write to the very widget the window shows.
    QCOMPARE(ihm.controleur->text_donnees_serie, ihm.text_donnees_serie);
}

void TestFenetre::fond_et_logo()
{
    MonIHM ihm;
    // The window opens maximized, so it is first brought back to normal for the explicit sizes to
    // apply.
    ihm.showNormal();
    ihm.resize(1200, 800);
    QTRY_COMPARE(ihm.background_label->geometry(), QRect(0, 0, 1200, 800));
    // At this width the logo's right edge is expected at 1920 - 20 - 1 = 1899, because
    // QRect::right() is the last column inside the rectangle, not the one after it.
    ihm.resize(1920, 1080);
    QTRY_COMPARE(ihm.background_label->geometry(), QRect(0, 0, 1920, 1080));
    // Beneath every other child.
    QCOMPARE(ihm.children().indexOf(ihm.background_label), 0);
    QVERIFY(ihm.logo_label->maximumWidth() <= 300 && ihm.logo_label->maximumHeight() <= 100);
    // Top right: its right edge at the top row's margin.
    QCOMPARE(ihm.logo_label->geometry().right(), ihm.width() - 20 - 1);
    QVERIFY(ihm.logo_label->geometry().top() >= 20);

    // The pictures were found and drawn: none of them is a flat area.
    QStyleOptionSpinBox options;
    // The arrow has no widget of its own. Its rectangle is asked of the style, with the options
    // filled from the spin box, so the grab follows whatever layout the style gives.
    options.initFrom(ihm.spin_vitesse);
    options.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    const QRect fleche_haut
        = ihm.spin_vitesse->style()->subControlRect(QStyle::CC_SpinBox, &options, QStyle::SC_SpinBoxUp, ihm.spin_vitesse);
    const QList<std::pair<const char*, QImage>> images{
        {"background", ihm.background_label->grab().toImage()},
        {"logo", ihm.logo_label->grab().toImage()},
        {"direction button", ihm.bouton_rotation->grab().toImage()},
        // Inside the button, away from its rounded corners: the arrow's picture or a flat area.
        {"spin box arrow", ihm.spin_vitesse->grab(fleche_haut.adjusted(3, 3, -3, -3)).toImage()},
    };
    // The name goes with the image so that a failure tells which picture is flat.
    for (const auto& [nom, image] : images)
        QVERIFY2(plus_d_une_couleur(image), nom);
}

void TestFenetre::disposition()
{
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    // Lets pending show and layout events run; geometry read before that could still be the old
    // one.
    QApplication::processEvents();
    // Stop hidden: its neighbours close up, Index stands 5 px right of Start (plus what the box
    // spreads when the column is wider than the row).
    const int ecart = ihm.bouton_index->geometry().left() - ihm.bouton_start->geometry().right() - 1;
    // QRect::right() is the last column inside, hence the extra 1: with Start ending at 99 and
    // Index beginning at 105, the gap is 105 - 99 - 1 = 5.
    QVERIFY2(ecart >= 5 && ecart < 10, qPrintable(QString::number(ecart)));
    ihm.bouton_stop->show();
    QApplication::processEvents();
    // Stop touches Start with no gap, and the 5 px now come after Stop. With Start ending at 99,
    // Stop begins at 100; if Stop then ends at 149, Index begins at 155.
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
}

void TestFenetre::choix_en_mode_angle_montre_le_champ()
{
    // Declared before the window, so destroyed after it: the terminal outlives the connection that
    // uses it.
    MoteurPty moteur;
    MonIHM ihm;
    // The controls are still disabled here, and click() does nothing on a disabled button, so the
    // mode is set directly. The connection that follows must then show the field for a mode chosen
    // beforehand.
    ihm.radio_angle->setChecked(true);
    choisir_port(ihm, moteur.chemin());
    QVERIFY(!ihm.spin_angle->isHidden());
}

void TestFenetre::choix_echoue_data()
{
    // The case name picks the setup in the test body. An empty word list marks a disconnection the
    // operator asked for, which must leave neither a red line nor a tooltip.
    QTest::addColumn<QString>("cas");
    QTest::addColumn<QStringList>("mots"); // words the red line and the tooltip must hold
    QTest::newRow("device that does not exist") << "absent" << QStringList{"/dev/ttyNOPE", "introuvable", "débranché"};
    QTest::newRow("pty held by another program") << "occupe" << QStringList{"occupé", "autre programme"};
    QTest::newRow("placeholder: the operator disconnects") << "placeholder" << QStringList{};
    QTest::newRow("no name: the operator disconnects") << "sans nom" << QStringList{};
}

void TestFenetre::choix_echoue()
{
    QFETCH(QString, cas);
    QFETCH(QStringList, mots);
    MoteurPty moteur;
    // Only built here; it takes the port in the "occupe" case alone, where it is opened before the
    // window tries.
    QSerialPort detenteur(moteur.chemin());
    MonIHM ihm;
    QString port = QStringLiteral("/dev/ttyNOPE");
    if (cas == QStringLiteral("occupe")) {
        QVERIFY(detenteur.open(QIODevice::ReadWrite));
        port = moteur.chemin();
        // The refusal must also name the port, whose path is known only at run time and so cannot
        // stand in the data table.
        mots << port;
    } else if (cas == QStringLiteral("placeholder") || cas == QStringLiteral("sans nom")) {
        // Both disconnection cases start from a live connection; otherwise the checks below would
        // pass on a window that had never connected.
        choisir_port(ihm, moteur.chemin());
        QVERIFY(ihm.serial_comm->est_connecte());
        port = cas == QStringLiteral("placeholder") ? QStringLiteral("Select a port") : QString();
    }
    // An empty name is no entry of the list, so it is handed straight to the slot.
    if (port.isEmpty())
        ihm.selection_port(port);
    else
        choisir_port(ihm, port);
    QVERIFY(!ihm.serial_comm->est_connecte());

    QCOMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));
    QVERIFY(ihm.label_etat->styleSheet().contains(QStringLiteral("color: #36537e")));
    verifier_soumis(ihm, false);
    const QStringList rouges = lignes_rouges(ihm);
    const QString infobulle = ihm.label_etat->toolTip();
    if (mots.isEmpty()) {
        QCOMPARE(rouges, QStringList{});
        QCOMPARE(infobulle, QString());
        return;
    }
    QCOMPARE(rouges.size(), 1);
    QVERIFY(ihm.text_donnees_serie->toHtml().contains(QStringLiteral("#ff4444")));
    // The tooltip and the red line carry the same explanation; only the prefix differs. The words
    // checked below on the tooltip therefore hold for the line too.
    QCOMPARE(rouges.first(), QStringLiteral("Erreur: ") + infobulle);
    for (const QString& mot : std::as_const(mots))
        QVERIFY2(infobulle.contains(mot), qPrintable(infobulle + QStringLiteral(" lacks ") + mot));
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
    // The angle field is withdrawn by hiding, not by disabling, so it is ready for use as soon as
    // it is shown again.
    QVERIFY(banc.ihm.spin_angle->isEnabled());
    // Not gated: clear still works.
    QVERIFY(banc.ihm.bouton_clear->isEnabled());
    QVERIFY(banc.ihm.combo_ports->isEnabled());
}

void TestFenetre::clic_gauche_reconstruit_la_liste()
{
    FenetreConnectee banc;
    // A marker that no device stands behind: the refill must drop it. The press both refills and
    // opens the list, so the popup is closed before the checks.
    banc.ihm.combo_ports->addItem(QStringLiteral("disparu"));
    const QString etat = banc.ihm.label_etat->text();
    QTest::mousePress(banc.ihm.combo_ports, Qt::LeftButton);
    banc.ihm.combo_ports->hidePopup();
    QCOMPARE(banc.ihm.combo_ports->findText(QStringLiteral("disparu")), -1);
    // The pty is not enumerated, yet it is the port connected: its entry stays, nothing else moves.
    QCOMPARE(banc.ihm.combo_ports->currentText(), banc.moteur.chemin());
    QCOMPARE(banc.ihm.label_etat->text(), etat);
    QVERIFY(banc.ihm.serial_comm->est_connecte());
    verifier_soumis(banc.ihm, true);
}

void TestFenetre::clic_gauche_garde_le_port_present()
{
    MoteurPty moteur;
    MonIHM ihm;
    const PeripheriqueSerie usb{QStringLiteral("ttyUSB7"), QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"),
                                QStringLiteral("A10K3"), 0x0403, 0x6001};
    // Mixes the ways a detail can be missing: an empty manufacturer, a serial number of spaces
    // only and no vendor ID. The tooltip must skip all three and keep the product ID's leading
    // zeros, so 0x00ab reads 00ab.
    const PeripheriqueSerie banc{moteur.chemin(), QStringLiteral("Motor bench"), QString(), QStringLiteral("  "),
                                 std::nullopt, 0x00ab};
    QList<PeripheriqueSerie> presents{banc};
    // Captures the list by reference, so a device added to it later shows up at the next refill
    // without setting the source again.
    ihm.source_ports = [&presents] { return presents; };
    QTest::mousePress(ihm.combo_ports, Qt::LeftButton);
    ihm.combo_ports->hidePopup();
    choisir_port(ihm, moteur.chemin());
    QVERIFY(ihm.serial_comm->est_connecte());
    QCOMPARE(ihm.label_etat->toolTip(), QStringLiteral("Description: Motor bench\nUSB product ID: 00ab"));

    // A device plugged in meanwhile: listed, described, and the current port stays as it is.
    presents.prepend(usb);
    // The connected port moves from index 1 to index 2 when ttyUSB7 is put in front of it. The spy
    // proves that the move is silent: no change of text is announced and the connection is left
    // alone.
    QSignalSpy changements(ihm.combo_ports, &QComboBox::currentTextChanged);
    QTest::mousePress(ihm.combo_ports, Qt::LeftButton);
    ihm.combo_ports->hidePopup();
    QStringList entrees;
    for (int i = 0; i < ihm.combo_ports->count(); ++i)
        entrees << ihm.combo_ports->itemText(i);
    QCOMPARE(entrees, (QStringList{QStringLiteral("Select a port"), QStringLiteral("ttyUSB7"), moteur.chemin()}));
    QCOMPARE(ihm.combo_ports->itemData(1, Qt::ToolTipRole).toString(),
             QStringLiteral("Description: FT232R USB UART\nManufacturer: FTDI\nSerial number: A10K3\n"
                            "USB vendor ID: 0403\nUSB product ID: 6001"));
    // The placeholder is no device, so it holds no tooltip at all: an invalid QVariant, not an
    // empty string.
    QCOMPARE(ihm.combo_ports->itemData(0, Qt::ToolTipRole), QVariant());
    QCOMPARE(ihm.combo_ports->currentText(), moteur.chemin());
    QCOMPARE(changements.count(), 0);
    QVERIFY(ihm.serial_comm->est_connecte());
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("Connected to port ") + moteur.chemin());
}

void TestFenetre::port_occupe_ne_derange_pas_son_detenteur()
{
    // Two consoles, one port: the second is refused and the first goes on reading and sending.
    FenetreConnectee premiere;
    MonIHM seconde;
    choisir_port(seconde, premiere.moteur.chemin());
    QVERIFY(!seconde.serial_comm->est_connecte());
    QVERIFY(premiere.ihm.serial_comm->est_connecte());
    // Traffic is tried both ways, since a refused second open could still have disturbed the first
    // console's settings or data.
    premiere.moteur.ecrire("encore là\n");
    QTRY_COMPARE_WITH_TIMEOUT(paragraphes(premiere.ihm), QStringList{QStringLiteral("RX: encore là")}, 3000);
    premiere.ihm.line_commande->setText(QStringLiteral("$DS"));
    premiere.ihm.envoyer_commande_manuelle();
    // The typed text goes out unchanged, ended by carriage return and line feed.
    QCOMPARE(premiere.moteur.lire_jusqua("\n"), QByteArray("$DS\r\n"));
    QCOMPARE(premiere.ihm.label_etat->text(), QStringLiteral("Connected to port ") + premiere.moteur.chemin());
}

void TestFenetre::autres_clics_ne_reconstruisent_pas()
{
    MonIHM ihm;
    ihm.combo_ports->addItem(QStringLiteral("ajoute"));
    QTest::mousePress(ihm.combo_ports, Qt::RightButton);
    QTest::mousePress(ihm.combo_ports, Qt::MiddleButton);
    ihm.combo_ports->hidePopup();
    // The marker is still there, so no refill ran. findText gives -1 for a missing entry and 0 is
    // the placeholder, hence the strict comparison.
    QVERIFY(ihm.combo_ports->findText(QStringLiteral("ajoute")) > 0);
}

void TestFenetre::liste_ouverte_reconstruite_data()
{
    QTest::addColumn<int>("touche");
    QTest::addColumn<Qt::KeyboardModifiers>("modificateurs");
    QTest::addColumn<bool>("apres_un_clic"); // the list opened by a left press and closed first
    // The key is stored as an int in the table and turned back into a Qt::Key when it is pressed.
    QTest::newRow("F4") << int(Qt::Key_F4) << Qt::KeyboardModifiers() << false;
    QTest::newRow("Alt+Down") << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::AltModifier) << false;
    QTest::newRow("F4 after a left press") << int(Qt::Key_F4) << Qt::KeyboardModifiers() << true;
    QTest::newRow("Alt+Down after a left press") << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::AltModifier) << true;
}

void TestFenetre::liste_ouverte_reconstruite()
{
    QFETCH(int, touche);
    QFETCH(Qt::KeyboardModifiers, modificateurs);
    QFETCH(bool, apres_un_clic);
    MonIHM ihm;
    QList<PeripheriqueSerie> presents;
    ihm.source_ports = [&presents] { return presents; };
    // The key tests need the window active, or the focus given to the list below would not take
    // effect.
    ihm.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&ihm));
    if (apres_un_clic) {
        // That press's refill served its own opening only.
        QTest::mousePress(ihm.combo_ports, Qt::LeftButton);
        ihm.combo_ports->hidePopup();
        QCoreApplication::processEvents();
    }
    // Added only after any earlier press, so the entry can come from nothing but the refill made
    // by the key.
    presents.append({QStringLiteral("ttyUSB9"), {}, {}, {}, std::nullopt, std::nullopt});
    ihm.combo_ports->setFocus();
    QTest::keyClick(ihm.combo_ports, Qt::Key(touche), modificateurs);
    QVERIFY(ihm.combo_ports->view()->isVisible());
    ihm.combo_ports->hidePopup();
    // Index 1 is the first place after the placeholder.
    QCOMPARE(ihm.combo_ports->findText(QStringLiteral("ttyUSB9")), 1);
}

void TestFenetre::port_refuse_choisi_de_nouveau()
{
    // Another program holds the port: refused. Once it lets go, picking the same entry connects.
    MoteurPty moteur;
    // Held by pointer so that the port can be released in the middle of the test.
    auto detenteur = std::make_unique<QSerialPort>(moteur.chemin());
    QVERIFY(detenteur->open(QIODevice::ReadWrite));
    MonIHM ihm;
    ihm.source_ports = [&moteur] {
        return QList<PeripheriqueSerie>{{moteur.chemin(), {}, {}, {}, std::nullopt, std::nullopt}};
    };
    choisir_dans_la_liste(ihm, moteur.chemin());
    QVERIFY(!ihm.serial_comm->est_connecte());
    QCOMPARE(lignes_rouges(ihm).size(), 1);
    QVERIFY(!ihm.label_etat->toolTip().isEmpty());

    // Destroying the object closes the port, which frees it for the window's second attempt.
    detenteur.reset();
    choisir_dans_la_liste(ihm, moteur.chemin());
    QVERIFY(ihm.serial_comm->est_connecte());
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("Connected to port ") + moteur.chemin());
    verifier_soumis(ihm, true);
    // A device the system describes with nothing: no tooltip, and none left from the refusal.
    QCOMPARE(ihm.label_etat->toolTip(), QString());
    // Still the one line of the refusal: the successful attempt adds none and leaves the monitor's
    // history in place.
    QCOMPARE(lignes_rouges(ihm).size(), 1);

    // The connected entry picked again: the port is not reopened.
    const QSerialPort* ouvert = ihm.serial_comm->serial_conn;
    choisir_dans_la_liste(ihm, moteur.chemin());
    // The same object by address, so the connection was not replaced.
    QCOMPARE(ihm.serial_comm->serial_conn, ouvert);
    QVERIFY(ihm.serial_comm->est_connecte());
}

void TestFenetre::molette_sur_la_liste_fermee()
{
    // Outside a run. During one the wheel never moves the list (test_clavier's stray inputs).
    MoteurPty autre;
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    // Both ports are chosen in turn to get them into the list, ending on the bench's own. The
    // check on index + 1 then makes sure that one wheel step down lands on the other port.
    choisir_port(ihm, autre.chemin());
    choisir_port(ihm, banc.moteur.chemin());
    const int index = ihm.combo_ports->currentIndex();
    QCOMPARE(ihm.combo_ports->itemText(index + 1), autre.chemin());

    // Unfocused: the wheel is the window's, the port stays.
    ihm.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&ihm));
    // Focus is parked on another control, because the list answers the wheel only when it has the
    // focus itself.
    ihm.line_commande->setFocus();
    QVERIFY(ihm.line_commande->hasFocus());
    tourner_molette(ihm.combo_ports, false);
    // Turning the wheel over the list must not give it the focus either, or the next notch would
    // change the port.
    QVERIFY(!ihm.combo_ports->hasFocus());
    QCOMPARE(ihm.combo_ports->currentIndex(), index);
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("Connected to port ") + banc.moteur.chemin());

    // Focused, the list steps as Qt's does, and the step connects as a pick does.
    ihm.combo_ports->setFocus();
    QVERIFY(ihm.combo_ports->hasFocus());
    tourner_molette(ihm.combo_ports, false);
    QCOMPARE(ihm.combo_ports->currentIndex(), index + 1);
    QCOMPARE(ihm.label_etat->text(), QStringLiteral("Connected to port ") + autre.chemin());
}

// Widgets need a full QApplication, which this macro creates before running the tests.
QTEST_MAIN(TestFenetre)
#include "test_fenetre.moc"
