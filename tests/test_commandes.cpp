/*
 * Plays the user of a motor control window whose serial port ends in a pseudo-terminal instead of
 * a motor. The tests click, type or call the controller directly, then compare what came out at
 * the motor's end, the "TX:" paragraphs of the monitor and the state of the controls. Bytes left
 * over from an earlier step would spoil an exact comparison, so several tests read the line up to
 * a known command before the step they check. The controller's pause is a replaceable function:
 * tests of pacing wrap it, and some others empty it to run without waiting.
 */
#include "controleur.h"
#include "controleur_function.h"
#include "fenetre_test.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <chrono>

using namespace std::chrono;

class TestCommandes : public QObject
{
    Q_OBJECT

private:
    // Wraps the controller's pause: the journal gets the command that reached the motor before each
    // pause, then the pause, so the pacing is checked where it happens and not by when a thread woke.
    static void noter_pauses(ControleurMoteur& controleur, MoteurPty& moteur, QByteArray& journal)
    {
        // The capture copies the current pause before the assignment replaces it, so the wrapper
        // still waits for real. The motor and the journal are held by reference and must be alive
        // whenever the controller pauses.
        controleur.pause = [&moteur, &journal, dormir = controleur.pause](milliseconds duree) {
            // Reads one command off the line: the first pause of a start adds "$L1\r\n|100 ms|". A
            // pause that came before its command would be noted without that command in front.
            journal += moteur.lire_jusqua("\n") + "|" + QByteArray::number(duree.count()) + " ms|";
            // A pause that returns early adds "short|", which no expected journal contains, so the
            // comparison in the test fails. The steady clock is not moved by changes of the system
            // time.
            const auto debut = steady_clock::now();
            dormir(duree);
            if (steady_clock::now() - debut < duree)
                journal += "short|";
        };
    }

    // Visible and enabled, control by control, in a fixed order.
    static QString etats(const MonIHM& ihm)
    {
        // A control gives two characters, so "-E" is hidden but enabled. isHidden() reads the
        // control's own flag, which works even when the window was never shown; isVisible() would
        // then be false for all of them.
        QStringList parties;
        // The strings in etats_des_controles depend on this order.
        const QList<QWidget*> controles{ihm.radio_vitesse, ihm.radio_angle, ihm.spin_vitesse, ihm.spin_angle,
                                        ihm.bouton_start, ihm.bouton_stop, ihm.bouton_rotation, ihm.bouton_index};
        for (QWidget* controle : controles)
            parties << QString::fromLatin1(controle->isHidden() ? "-" : "+") + QString::fromLatin1(controle->isEnabled() ? "E" : "d");
        return parties.join(u' ');
    }

private slots:
    // Qt Test runs these slots in the order of declaration. A slot ending in _data is no test: it
    // fills the table for the test of the same name, which then runs once per row.
    void texte_ki_data();
    void texte_ki();
    void demarrage_data();
    void demarrage();
    void arret();
    void rotation();
    void index_remplace_0_par_50();
    void bornage_pendant_une_marche_data();
    void bornage_pendant_une_marche();
    void collage_au_repos_n_envoie_rien();
    void changements_sans_marche_n_envoient_rien();
    void etats_des_controles();
    void demarrage_sur_liaison_fermee_data();
    void demarrage_sur_liaison_fermee();
    void controleur_sans_moniteur();
    void echos_par_le_moniteur();
    void mode_inconnu();
    void ki_et_demande_de_vitesse();
    void commandes_avancees_et_leur_porte();
    void echappement_arrete_la_marche();
};

void TestCommandes::texte_ki_data()
{
    // A whole number keeps ".0". The rows sit on both sides of the two changes to exponent form:
    // 0.0001 stays plain while 0.000015 becomes "1.5e-05", and 1e15 stays plain while 1e16 becomes
    // "1e+16".
    QTest::addColumn<double>("valeur");
    QTest::addColumn<QString>("texte");
    QTest::newRow("5") << 5.0 << "5.0";
    QTest::newRow("0") << 0.0 << "0.0";
    QTest::newRow("100") << 100.0 << "100.0";
    QTest::newRow("12.5") << 12.5 << "12.5";
    QTest::newRow("0.0001") << 0.0001 << "0.0001";
    QTest::newRow("0.00012") << 0.00012 << "0.00012";
    QTest::newRow("0.000001") << 0.000001 << "1e-06";
    QTest::newRow("0.000015") << 0.000015 << "1.5e-05";
    QTest::newRow("1e15") << 1e15 << "1000000000000000.0";
    QTest::newRow("1e16") << 1e16 << "1e+16";
    QTest::newRow("123456789012345.6") << 123456789012345.6 << "123456789012345.6";
    // This sum is not the double nearest to 0.3, so it takes 17 digits to tell the two apart.
    QTest::newRow("0.1+0.2") << (0.1 + 0.2) << "0.30000000000000004";
    QTest::newRow("1.5e300") << 1.5e300 << "1.5e+300";
    QTest::newRow("negative") << -2.5 << "-2.5";
}

void TestCommandes::texte_ki()
{
    QFETCH(double, valeur);
    QFETCH(QString, texte);
    // The leading :: is needed: inside the class, the bare name finds this test method and hides
    // the function under test.
    QCOMPARE(::texte_ki(valeur), texte);
    // Checks the table itself. QCOMPARE accepts a tiny difference between doubles, so the exact
    // digits rest on the comparison of texts above.
    QCOMPARE(texte.toDouble(), valeur);
}

void TestCommandes::demarrage_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("commandes"); // what reached the motor, each followed by its pause
    QTest::addColumn<QString>("echo");
    // A start is several commands on the line but one paragraph in the monitor, joined by " | ".
    // Angle mode adds "$A90" after the speed and before "$O1".
    QTest::newRow("speed") << "vitesse" << QByteArray("$L1\r\n|100 ms|$C120\r\n|100 ms|$O1\r\n|100 ms|")
                           << "TX: $L1 | $C120 | $O1";
    QTest::newRow("angle") << "angle" << QByteArray("$L1\r\n|100 ms|$C120\r\n|100 ms|$A90\r\n|100 ms|$O1\r\n|100 ms|")
                           << "TX: $L1 | $C120 | $A90 | $O1";
}

void TestCommandes::demarrage()
{
    QFETCH(QString, mode);
    QFETCH(QByteArray, commandes);
    QFETCH(QString, echo);
    const bool angle = mode == QStringLiteral("angle");
    FenetreConnectee banc;
    QByteArray journal;
    // Has to be in place before the click, which runs the whole start.
    noter_pauses(*banc.ihm.controleur, banc.moteur, journal);
    QTest::mouseClick(angle ? banc.ihm.radio_angle : banc.ihm.radio_vitesse, Qt::LeftButton);
    QCOMPARE(banc.ihm.spin_angle->isHidden(), !angle);
    // The typed digits must replace the text in the field, not be added to it.
    banc.ihm.spin_vitesse->selectAll();
    QTest::keyClicks(banc.ihm.spin_vitesse, QStringLiteral("120"));
    banc.ihm.spin_angle->setValue(90); // set in speed mode too: a hidden angle is no part of the start
    // One pause is due for each newline in the expected journal: at least 300 ms in speed mode and
    // 400 ms in angle mode.
    const auto debut = steady_clock::now();
    QTest::mouseClick(banc.ihm.bouton_start, Qt::LeftButton);
    // The start returns once its last pause is over.
    QVERIFY(steady_clock::now() - debut >= commandes.count("\n") * 100ms);
    // No command contains "never", so this reads until its limit and would bring any byte sent
    // after the last pause into the journal.
    journal += banc.moteur.lire_jusqua("never", 50);
    QCOMPARE(journal, commandes);
    QCOMPARE(paragraphes(banc.ihm), QStringList{echo});
    QCOMPARE(banc.ihm.controleur->start, 1);
    // The run disables the angle field but neither shows nor hides it.
    QCOMPARE(banc.ihm.spin_angle->isHidden(), !angle);
    QVERIFY(!banc.ihm.spin_angle->isEnabled());
}

void TestCommandes::arret()
{
    FenetreConnectee banc;
    QTest::mouseClick(banc.ihm.bouton_start, Qt::LeftButton);
    // Takes the start commands off the line, so that the recording begins with the stop.
    banc.moteur.lire_jusqua("$O1\r\n");
    banc.moteur.enregistrer();
    QTest::mouseClick(banc.ihm.bouton_stop, Qt::LeftButton);
    QVERIFY(banc.moteur.attendre_recu("$O0\r\n"));
    QCOMPARE(banc.moteur.recu(), QByteArray("$O0\r\n"));
    QCOMPARE(paragraphes(banc.ihm).last(), QStringLiteral("TX: $O0"));
    QCOMPARE(banc.ihm.controleur->start, 0);
    // Stop while stopped still sends.
    banc.ihm.controleur->arreter();
    // The recording still holds the first stop, hence the pair.
    QVERIFY(banc.moteur.attendre_recu("$O0\r\n$O0\r\n"));
}

void TestCommandes::rotation()
{
    FenetreConnectee banc;
    banc.moteur.enregistrer();
    // Looked up by object name, so renaming the label in the widget breaks this test at the next
    // line.
    auto* sens = banc.ihm.bouton_rotation_widget->findChild<QLabel*>(QStringLiteral("label_sens"));
    QVERIFY(sens);
    QCOMPARE(sens->text(), QStringLiteral("Counterclockwise"));
    QVERIFY(banc.ihm.bouton_rotation->styleSheet().contains(QStringLiteral("Fleches/fleche-rotative-sens_anti_horaire")));

    QTest::mouseClick(banc.ihm.bouton_rotation, Qt::LeftButton);
    QCOMPARE(sens->text(), QStringLiteral("Clockwise"));
    // The quote ends the path in the style sheet, so a longer file name with the same beginning
    // would not match.
    QVERIFY(banc.ihm.bouton_rotation->styleSheet().contains(QStringLiteral("Fleches/fleche-rotative-senshoraire'")));
    QTest::mouseClick(banc.ihm.bouton_rotation, Qt::LeftButton);
    QCOMPARE(sens->text(), QStringLiteral("Counterclockwise"));
    // The bytes take time to cross the terminal, so the test waits for them first; the exact
    // comparison then rejects anything else received by that moment.
    QVERIFY(banc.moteur.attendre_recu("$S1\r\n$S0\r\n"));
    QCOMPARE(banc.moteur.recu(), QByteArray("$S1\r\n$S0\r\n"));
    QCOMPARE(paragraphes(banc.ihm), (QStringList{QStringLiteral("TX: $S1"), QStringLiteral("TX: $S0")}));
}

void TestCommandes::index_remplace_0_par_50()
{
    FenetreConnectee banc;
    QByteArray journal;
    noter_pauses(*banc.ihm.controleur, banc.moteur, journal);
    // The "$I" echo is in the monitor before the pause, so before "$I" goes out.
    QStringList moniteur_pendant_la_pause;
    // A second wrapper around the one from noter_pauses. It holds a copy of that one, as a
    // reference to the member would make it call itself.
    banc.ihm.controleur->pause = [&, noter = banc.ihm.controleur->pause](milliseconds duree) {
        moniteur_pendant_la_pause = paragraphes(banc.ihm);
        noter(duree);
    };
    QTest::mouseClick(banc.ihm.bouton_index, Qt::LeftButton);
    journal += banc.moteur.lire_jusqua("$I\r\n");
    // The only pause lies between the two commands. None follows "$I", so that command is not in
    // the journal yet when the click returns and is read from the motor.
    QCOMPARE(journal, QByteArray("$C50\r\n|100 ms|$I\r\n"));
    const QStringList echos{QStringLiteral("TX: $C50"), QStringLiteral("TX: $I")};
    QCOMPARE(moniteur_pendant_la_pause, echos);
    QCOMPARE(paragraphes(banc.ihm), echos);
    // An index search is not a run, so the flag stays at 0.
    QCOMPARE(banc.ihm.controleur->start, 0);
}

void TestCommandes::bornage_pendant_une_marche_data()
{
    // During a run every key that changes the value sends at once, so typing 300 first sends 3 and
    // 30.
    QTest::addColumn<int>("depart");
    QTest::addColumn<QList<Qt::Key>>("touches");
    QTest::addColumn<QList<int>>("vitesses"); // each one sent as "$C<n>\r\n"
    // Above 250 the field takes 250 back: the value typed and the value clamped each send 250.
    QTest::newRow("300 typed") << 0 << QList<Qt::Key>{Qt::Key_3, Qt::Key_0, Qt::Key_0} << QList<int>{3, 30, 250, 250};
    QTest::newRow("up from 250") << 250 << QList<Qt::Key>{Qt::Key_Up} << QList<int>{250, 250};
}

void TestCommandes::bornage_pendant_une_marche()
{
    QFETCH(int, depart);
    QFETCH(QList<Qt::Key>, touches);
    QFETCH(QList<int>, vitesses);
    FenetreConnectee banc;
    // Set before the start, so this change is not among the sends compared below.
    banc.ihm.spin_vitesse->setValue(depart);
    QTest::mouseClick(banc.ihm.bouton_start, Qt::LeftButton);
    // The start disabled the speed field and a new port enables it again, which lets the test type
    // during a run. This motor also never saw the start commands, so its recording holds speeds
    // only.
    MoteurPty autre;
    autre.enregistrer();
    choisir_port(banc.ihm, autre.chemin()); // a successful choice during the run
    QVERIFY(banc.ihm.spin_vitesse->isEnabled());
    // Opened after the start and the choice of port, to hold only the lines printed for the keys.
    CaptureSortie sortie;
    banc.ihm.spin_vitesse->selectAll();
    for (Qt::Key touche : std::as_const(touches))
        QTest::keyClick(banc.ihm.spin_vitesse, touche);
    QCOMPARE(banc.ihm.spin_vitesse->value(), 250);

    QByteArray octets;
    QStringList lignes;
    QStringList echos;
    // Each speed leaves three traces. For 30 they are the bytes "$C30\r\n", the line "Envoi
    // commande vitesse: $C30 (valeur: 30)" and the echo "TX: $C30".
    for (int vitesse : std::as_const(vitesses)) {
        const QString commande = QStringLiteral("$C%1").arg(vitesse);
        octets += commande.toLatin1() + "\r\n";
        lignes << QStringLiteral("Envoi commande vitesse: %1 (valeur: %2)").arg(commande).arg(vitesse);
        echos << QStringLiteral("TX: ") + commande;
    }
    QVERIFY(autre.attendre_recu(octets));
    QCOMPARE(autre.recu(), octets);
    QCOMPARE(sortie.lignes(), lignes);
    // The first paragraph is the echo of the start, which stays in the monitor when the port
    // changes.
    QCOMPARE(paragraphes(banc.ihm).mid(1), echos);
}

// Same keys as the "300 typed" row but with no run: the field still ends at 250, while nothing is
// sent or echoed.
void TestCommandes::collage_au_repos_n_envoie_rien()
{
    FenetreConnectee banc;
    banc.ihm.spin_vitesse->selectAll();
    QTest::keyClicks(banc.ihm.spin_vitesse, QStringLiteral("300"));
    QCOMPARE(banc.ihm.spin_vitesse->value(), 250);
    QCOMPARE(banc.moteur.lire(), QByteArray());
    QVERIFY(banc.ihm.text_donnees_serie->document()->isEmpty());
}

void TestCommandes::changements_sans_marche_n_envoient_rien()
{
    FenetreConnectee banc;
    CaptureSortie sortie;
    // Called on the controller, past the fields of the window, so it is the controller's own check
    // of the run that is tested, here before a run and below after one.
    banc.ihm.controleur->changer_vitesse(10);
    banc.ihm.controleur->changer_angle(10);
    QTest::mouseClick(banc.ihm.bouton_start, Qt::LeftButton);
    QTest::mouseClick(banc.ihm.bouton_stop, Qt::LeftButton);
    // Empties the line up to the stop, so the read below can only find what the last two changes
    // sent.
    banc.moteur.lire_jusqua("$O0\r\n");
    banc.ihm.controleur->changer_vitesse(10);
    banc.ihm.controleur->changer_angle(10);
    QCOMPARE(banc.moteur.lire(), QByteArray());
    QCOMPARE(sortie.lignes(), QStringList{});
    // One paragraph for the start and one for the stop.
    QCOMPARE(paragraphes(banc.ihm).size(), 2);
}

void TestCommandes::etats_des_controles()
{
    // Order: speed mode, angle mode, speed field, angle field, Start, Stop, rotation, Index.
    MoteurPty moteur;
    MonIHM ihm;
    // Without a port everything is disabled except the angle field, which is hidden in speed mode
    // and keeps its enabled flag.
    QCOMPARE(etats(ihm), QStringLiteral("+d +d +d -E +d -d +d +d"));
    choisir_port(ihm, moteur.chemin());
    QCOMPARE(etats(ihm), QStringLiteral("+E +E +E -E +E -E +E +E"));
    QTest::mouseClick(ihm.radio_angle, Qt::LeftButton);
    QTest::mouseClick(ihm.bouton_start, Qt::LeftButton);
    // Start and Stop swap places during a run. The modes and both fields are locked, while
    // rotation and Index stay usable.
    QCOMPARE(etats(ihm), QStringLiteral("+d +d +d +d -d +E +E +E"));

    MoteurPty autre;
    choisir_port(ihm, autre.chemin());
    // A new port does not end the run, so Stop stays shown. It unlocks the modes and the speed
    // field, but the angle field remains disabled.
    QCOMPARE(etats(ihm), QStringLiteral("+E +E +E +d -E +E +E +E"));
    ihm.combo_ports->setCurrentIndex(0); // a failed choice during the run
    // Everything is disabled and the angle field is hidden too. Stop remains in the place of
    // Start, since the run is not over for the window.
    QCOMPARE(etats(ihm), QStringLiteral("+d +d +d -d -d +d +d +d"));
    choisir_port(ihm, moteur.chemin());
    QCOMPARE(etats(ihm), QStringLiteral("+E +E +E +d -E +E +E +E"));
    QTest::mouseClick(ihm.bouton_stop, Qt::LeftButton);
    // Only the stop enables the angle field again and brings Start back.
    QCOMPARE(etats(ihm), QStringLiteral("+E +E +E +E +E -d +E +E"));
    QTest::mouseClick(ihm.radio_vitesse, Qt::LeftButton);
    QCOMPARE(etats(ihm), QStringLiteral("+E +E +E -E +E -d +E +E"));
}

void TestCommandes::demarrage_sur_liaison_fermee_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("raccrochee"); // else never opened
    QTest::addColumn<QString>("echo");
    // The echo is the same as on a working link: it shows what was asked for, not what reached a
    // motor.
    QTest::newRow("speed, no port") << "vitesse" << false << "TX: $L1 | $C7 | $O1";
    QTest::newRow("angle, no port") << "angle" << false << "TX: $L1 | $C7 | $A45 | $O1";
    QTest::newRow("speed, hung up before any poll") << "vitesse" << true << "TX: $L1 | $C7 | $O1";
    QTest::newRow("angle, hung up before any poll") << "angle" << true << "TX: $L1 | $C7 | $A45 | $O1";
}

void TestCommandes::demarrage_sur_liaison_fermee()
{
    QFETCH(QString, mode);
    QFETCH(bool, raccrochee);
    QFETCH(QString, echo);
    MoteurPty moteur;
    SerialCommunication liaison;
    // A plain text widget is enough for the echoes. It is declared before the controller that
    // points to it, so it is destroyed after it.
    QTextEdit moniteur;
    ControleurMoteur controleur(&liaison);
    controleur.text_donnees_serie = &moniteur;
    if (raccrochee) {
        QVERIFY(liaison.connecter_port(moteur.chemin()).first);
        // Nothing polls the link between this and the start, so the first command is the one that
        // meets the dead line.
        moteur.raccrocher();
    }
    CaptureSortie sortie;
    controleur.demarrer(mode, 7, 45);
    QCoreApplication::processEvents(); // whatever the dead port still signals
    // One failure, one line; then each further command finds no port.
    QStringList attendues(echo.count(u'$'), QStringLiteral("Port série non connecté"));
    // The expected count comes from the "$" signs of the echo: three lines in speed mode, four in
    // angle mode.
    QStringList lignes = sortie.lignes();
    if (raccrochee) {
        QVERIFY2(!lignes.isEmpty() && lignes.first().startsWith(QStringLiteral("Erreur envoi commande: ")),
                 qPrintable(lignes.join(u'|')));
        // The end of this line varies with the error, so only its beginning is checked. It is then
        // replaced by the common text, and one comparison serves both cases.
        lignes.first() = attendues.first();
    }
    QCOMPARE(lignes, attendues);
    QCOMPARE(moniteur.document()->toPlainText(), echo);
    // The flag follows the request to start, not the success of the sends.
    QCOMPARE(controleur.start, 1);
}

void TestCommandes::controleur_sans_moniteur()
{
    // No window handed it a monitor: no echo, and every command still goes out.
    MoteurPty moteur;
    SerialCommunication liaison;
    QVERIFY(liaison.connecter_port(moteur.chemin()).first);
    ControleurMoteur controleur(&liaison);
    controleur.pause = [](milliseconds) {};
    controleur.demarrer(QStringLiteral("angle"), 20, 30);
    // These two changes go out because the start above set the run flag; when stopped they send
    // nothing.
    controleur.changer_vitesse(25);
    controleur.changer_angle(35);
    controleur.changer_rotation(true);
    controleur.envoyer_index(0);
    controleur.arreter();
    QCOMPARE(moteur.lire_jusqua("$O0\r\n"),
             QByteArray("$L1\r\n$C20\r\n$A30\r\n$O1\r\n$C25\r\n$A35\r\n$S1\r\n$C50\r\n$I\r\n$O0\r\n"));
}

// Every echo goes in through the monitor, which tells what it showed (the journal takes the
// commands from there).
void TestCommandes::echos_par_le_moniteur()
{
    FenetreConnectee banc;
    // No test of pacing here, so the waits are dropped.
    banc.ihm.controleur->pause = [](milliseconds) {};
    QStringList dites;
    auto* moniteur = qobject_cast<MoniteurSerie*>(banc.ihm.text_donnees_serie);
    QVERIFY(moniteur);
    // A line of any kind other than Tx gets "? " in front and so fails the comparison with the
    // monitor's text.
    connect(moniteur, &MoniteurSerie::lignes_affichees, this, [&dites](GenreLigne genre, const QStringList& textes) {
        for (const QString& texte : textes)
            dites << (genre == GenreLigne::Tx ? QStringLiteral("TX: ") : QStringLiteral("? ")) + texte;
    });
    QTest::mouseClick(banc.ihm.bouton_start, Qt::LeftButton);
    banc.ihm.spin_vitesse->setValue(40);
    QTest::mouseClick(banc.ihm.bouton_rotation, Qt::LeftButton);
    QTest::mouseClick(banc.ihm.bouton_index, Qt::LeftButton);
    QTest::mouseClick(banc.ihm.bouton_stop, Qt::LeftButton);
    QVERIFY(banc.moteur.lire_jusqua("$O0\r\n").endsWith("$O0\r\n"));
    // One line for the whole start, one for the speed, one for the rotation, two for Index and one
    // for the stop.
    QCOMPARE(dites.size(), 6);
    QCOMPARE(dites, paragraphes(banc.ihm));
}

// An unknown mode sends no command, yet it leaves an empty echo and sets the run flag.
void TestCommandes::mode_inconnu()
{
    FenetreConnectee banc;
    banc.ihm.controleur->demarrer(QStringLiteral("turbo"), 10, 10);
    QCOMPARE(paragraphes(banc.ihm), QStringList{QStringLiteral("TX: ")});
    QCOMPARE(banc.ihm.controleur->start, 1);
    QCOMPARE(banc.moteur.lire(), QByteArray());
}

void TestCommandes::ki_et_demande_de_vitesse()
{
    FenetreConnectee banc;
    banc.moteur.enregistrer();
    banc.ihm.changer_KI(0.000015);
    banc.ihm.demander_vitesse();
    QVERIFY(banc.moteur.attendre_recu("$DS\r\n"));
    // The KI line ends with "\n" alone, unlike the "$" commands, and takes its number in the form
    // checked by texte_ki. Neither of the two requests is echoed.
    QCOMPARE(banc.moteur.recu(), QByteArray("KI:1.5e-05\r\n$DS\r\n"));
    QVERIFY(banc.ihm.text_donnees_serie->document()->isEmpty());

    MonIHM seule;
    CaptureSortie sortie;
    // With no port this request is silent, whereas a start prints a line for each command.
    seule.demander_vitesse();
    QCOMPARE(sortie.lignes(), QStringList{});
}

void TestCommandes::commandes_avancees_et_leur_porte()
{
    MoteurPty moteur;
    SerialCommunication liaison;
    QVERIFY(liaison.connecter_port(moteur.chemin()).first);
    ControleurMoteurAdvance avance(&liaison);
    QCOMPARE(avance.startfonction, 0);
    // Calls made while the gate is closed are dropped, not kept for later: 10 and 2 never come out
    // once it opens, nor does 11 after it closes. Opening and closing send nothing themselves.
    avance.fonction_angulaire_rapide(10);
    avance.fonction_nb_tours(2);
    avance.demarrer_fonction();
    avance.fonction_angulaire_rapide(90);
    avance.fonction_nb_tours(3);
    avance.stopper_fonction();
    avance.fonction_angulaire_rapide(11);
    QCOMPARE(moteur.lire_jusqua("nbtours:3\n"), QByteArray("anglefast:90\nnbtours:3\n"));
    QCOMPARE(moteur.lire(), QByteArray());
}

void TestCommandes::echappement_arrete_la_marche()
{
    FenetreConnectee banc;
    banc.ihm.activateWindow();
    // Keyboard focus is only given inside an active window, so the keys would miss their target
    // without this wait.
    QVERIFY(QTest::qWaitForWindowActive(&banc.ihm));
    banc.ihm.line_commande->setFocus();
    QTest::keyClick(banc.ihm.line_commande, Qt::Key_Escape);
    QCOMPARE(banc.moteur.lire(), QByteArray()); // idle: nothing
    QTest::mouseClick(banc.ihm.bouton_start, Qt::LeftButton);
    banc.moteur.lire_jusqua("$O1\r\n");
    banc.ihm.spin_vitesse->setFocus();
    // Pressed in a number field this time, after the text field above: Escape must stop the run
    // although a field has the focus.
    QTest::keyClick(banc.ihm.spin_vitesse, Qt::Key_Escape);
    QCOMPARE(banc.moteur.lire_jusqua("$O0\r\n"), QByteArray("$O0\r\n"));
    QVERIFY(banc.ihm.bouton_stop->isHidden());
    QVERIFY(!banc.ihm.bouton_start->isHidden());
    QCOMPARE(banc.ihm.controleur->start, 0);
}

QTEST_MAIN(TestCommandes)
#include "test_commandes.moc"
