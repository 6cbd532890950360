// The find bar under the monitor, through the real window fed by a motor on a pty.

#include "barre_recherche.h"
#include "fenetre_journal.h"
#include "fenetre_test.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

class TestRecherche : public QObject
{
    Q_OBJECT

private:
    static MoniteurSerie* moniteur(const MonIHM& ihm) { return static_cast<MoniteurSerie*>(ihm.text_donnees_serie); }

    static void activer(MonIHM& ihm)
    {
        ihm.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&ihm));
    }

    // The motor sends `lignes`; each batch is polled once it has reached the link (the terminal
    // holds about 4 KB).
    static void recevoir(FenetreConnectee& banc, const QStringList& lignes)
    {
        QByteArray lot;
        const auto relever = [&banc, &lot] {
            banc.moteur.ecrire(lot);
            QVERIFY(attendre_reception(*banc.ihm.serial_comm, lot.size()));
            banc.ihm.lire_serie();
            lot.clear();
        };
        for (const QString& ligne : lignes) {
            lot += ligne.toUtf8() + "\r\n";
            if (lot.size() > 3000)
                relever();
        }
        if (!lot.isEmpty())
            relever();
    }

    // "ligne 000" to "ligne <n-1>", with " ALARM" on the lines `alarme` says.
    template<typename F>
    static QStringList lignes(int debut, int fin, F alarme)
    {
        QStringList resultat;
        for (int i = debut; i < fin; ++i)
            resultat << QStringLiteral("ligne %1").arg(i, 3, 10, QLatin1Char('0')) + (alarme(i) ? QStringLiteral(" ALARM") : QString());
        return resultat;
    }

    static void ouvrir_par_ctrl_f(MonIHM& ihm)
    {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &ihm, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(ihm.barre_recherche->isVisible());
        QCOMPARE(QApplication::focusWidget(), ihm.barre_recherche->champ);
    }

    // Where the match starts and ends, in the monitor's viewport.
    static QRect place(const MonIHM& ihm, const QTextCursor& correspondance)
    {
        QTextCursor debut = correspondance;
        debut.setPosition(correspondance.selectionStart());
        QTextCursor fin = correspondance;
        fin.setPosition(correspondance.selectionEnd());
        return ihm.text_donnees_serie->cursorRect(debut).united(ihm.text_donnees_serie->cursorRect(fin));
    }
    static bool en_vue(const MonIHM& ihm, const QTextCursor& correspondance)
    {
        return ihm.text_donnees_serie->viewport()->rect().contains(place(ihm, correspondance));
    }
    static bool en_bas(const MonIHM& ihm)
    {
        const QScrollBar* barre = ihm.text_donnees_serie->verticalScrollBar();
        return barre->value() == barre->maximum();
    }

    // The texts the monitor marks, in its order.
    static QStringList marques(const MonIHM& ihm)
    {
        QStringList textes;
        for (const QTextEdit::ExtraSelection& marque : ihm.text_donnees_serie->extraSelections())
            textes << marque.cursor.selectedText();
        return textes;
    }

    // A window of 200 lines with an alarm every tenth, the bar open on "alarm" and the view held
    // on the tenth alarm, "ligne 090 ALARM".
    static void tenir_sur_la_dixieme(FenetreConnectee& banc)
    {
        MonIHM& ihm = banc.ihm;
        ihm.timer->stop();
        recevoir(banc, lignes(0, 200, [](int i) { return i % 10 == 0; }));
        activer(ihm);
        ihm.text_donnees_serie->setFocus();
        ouvrir_par_ctrl_f(ihm);
        QTest::keyClicks(ihm.barre_recherche->champ, QStringLiteral("alarm"));
        QCOMPARE(ihm.barre_recherche->label_compte->text(), QStringLiteral("20 of 20"));
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(ihm.barre_recherche->champ, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(ihm.barre_recherche->label_compte->text(), QStringLiteral("10 of 20"));
        QCOMPARE(ihm.barre_recherche->courante().block().text(), QStringLiteral("RX: ligne 090 ALARM"));
        QVERIFY(en_vue(ihm, ihm.barre_recherche->courante()));
        QVERIFY(!moniteur(ihm)->suit_les_nouvelles_lignes());
    }

    // Every control shown, in the content's coordinates.
    static QList<QWidget*> controles_de_la_fenetre(const MonIHM& ihm)
    {
        return {ihm.combo_ports,   ihm.label_etat,    ihm.logo_label,         ihm.bouton_rotation,
                ihm.radio_vitesse, ihm.radio_angle,   ihm.spin_vitesse,       ihm.bouton_start,
                ihm.bouton_index,  ihm.label_donnees, ihm.text_donnees_serie, ihm.barre_recherche,
                ihm.line_commande, ihm.bouton_envoyer, ihm.bouton_clear};
    }

private slots:
    void flot_de_correspondances();
    void initTestCase();
    void correspondances_data();
    void correspondances();
    void suivante_et_precedente_data();
    void suivante_et_precedente();
    void vue_tenue_pendant_l_arrivee_des_lignes();
    void correspondance_rognee();
    void suivre_de_nouveau_data();
    void suivre_de_nouveau();
    void echappement_pendant_une_marche_data();
    void echappement_pendant_une_marche();
    void echappement_apres_une_perte_en_marche();
    void ouverture_par_le_menu_et_la_selection();
    void journal_propose_quand_rien_ne_correspond();
    void noms_et_ordre_de_tabulation();
    void fermee_la_fenetre_est_la_meme();
    void barre_ouverte_tient_dans_la_fenetre();
};

void TestRecherche::initTestCase()
{
    QAccessible::setActive(true);
}

void TestRecherche::correspondances_data()
{
    QTest::addColumn<QStringList>("recues");
    QTest::addColumn<QString>("texte");
    QTest::addColumn<bool>("casse");
    QTest::addColumn<QString>("compte");
    QTest::addColumn<QStringList>("marquees");
    const QStringList erreurs{QStringLiteral("ERR 42"), QStringLiteral("ok"), QStringLiteral("err 7"),
                              QStringLiteral("ERR 42 again")};
    QTest::newRow("any case") << erreurs << "err" << false << "3 of 3" << QStringList{"ERR", "err", "ERR"};
    QTest::newRow("match case") << erreurs << "err" << true << "1 of 1" << QStringList{"err"};
    QTest::newRow("match case, upper") << erreurs << "ERR 42" << true << "2 of 2" << QStringList{"ERR 42", "ERR 42"};
    QTest::newRow("several in a line") << QStringList{"abcabcabc", "xabc"} << "abc" << false << "4 of 4"
                                       << QStringList{"abc", "abc", "abc", "abc"};
    QTest::newRow("side by side, not overlapping") << QStringList{"aaaaa"} << "aa" << false << "2 of 2"
                                                   << QStringList{"aa", "aa"};
    QTest::newRow("the prefix shown") << QStringList{"a", "b"} << "rx: " << false << "2 of 2" << QStringList{"RX: ", "RX: "};
    QTest::newRow("markup shown as text") << QStringList{"<b>x</b> &amp;"} << "<b>x</b> &amp" << false << "1 of 1"
                                          << QStringList{"<b>x</b> &amp"};
    QTest::newRow("accents, any case") << QStringList{"Température élevée"} << "ÉLEVÉE" << false << "1 of 1"
                                       << QStringList{"élevée"};
    QTest::newRow("nothing") << erreurs << "zz" << false << "No match" << QStringList{};
    QTest::newRow("no line") << QStringList{} << "err" << false << "No match" << QStringList{};
}

void TestRecherche::correspondances()
{
    QFETCH(QStringList, recues);
    QFETCH(QString, texte);
    QFETCH(bool, casse);
    QFETCH(QString, compte);
    QFETCH(QStringList, marquees);
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    ihm.timer->stop();
    recevoir(banc, recues);
    activer(ihm);
    const QString avant = ihm.text_donnees_serie->toHtml();
    ouvrir_par_ctrl_f(ihm);
    BarreRecherche& barre = *ihm.barre_recherche;
    barre.case_casse->setChecked(casse);
    QTest::keyClicks(barre.champ, texte);

    QCOMPARE(barre.label_compte->text(), compte);
    QCOMPARE(barre.nombre(), marquees.size());
    QCOMPARE(marques(ihm), marquees);
    // Marked beside the text: the document is the one the lines made.
    QCOMPARE(ihm.text_donnees_serie->toHtml(), avant);
    QCOMPARE(barre.bouton_suivante->isEnabled(), !marquees.isEmpty());
    if (!marquees.isEmpty()) {
        // The one shown stands out, and is the newest.
        QCOMPARE(barre.index_courant(), marquees.size() - 1);
        const QList<QTextEdit::ExtraSelection> selections = ihm.text_donnees_serie->extraSelections();
        QVERIFY(selections.last().format.background() != selections.first().format.background()
                || selections.size() == 1);
        QCOMPARE(selections.last().cursor, barre.courante());
    }

    // The other choice of case, then an empty field: nothing marked, the view follows.
    QTest::mouseClick(barre.case_casse, Qt::LeftButton);
    QCOMPARE(barre.case_casse->isChecked(), !casse);
    barre.champ->clear();
    QCOMPARE(barre.nombre(), 0);
    QCOMPARE(barre.label_compte->text(), QString());
    QVERIFY(ihm.text_donnees_serie->extraSelections().isEmpty());
    QVERIFY(moniteur(ihm)->suit_les_nouvelles_lignes());
}

void TestRecherche::suivante_et_precedente_data()
{
    // Alarms 1, 2 and 3 on lines 10, 80 and 140 of 150; the bar starts on the newest, 3.
    QTest::addColumn<QString>("cible"); // the control that gets the key, or the button clicked
    QTest::addColumn<int>("touche");    // 0: a click
    QTest::addColumn<int>("modificateurs");
    QTest::addColumn<QList<int>>("alarmes");
    const int aucun = Qt::NoModifier;
    const QList<int> en_avant{1, 2, 3, 1};
    const QList<int> en_arriere{2, 1, 3, 2};
    QTest::newRow("Enter") << "champ_recherche" << int(Qt::Key_Return) << aucun << en_avant;
    QTest::newRow("keypad Enter") << "champ_recherche" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << en_avant;
    QTest::newRow("Shift+Enter") << "champ_recherche" << int(Qt::Key_Return) << int(Qt::ShiftModifier) << en_arriere;
    QTest::newRow("F3") << "champ_recherche" << int(Qt::Key_F3) << aucun << en_avant;
    QTest::newRow("Shift+F3") << "champ_recherche" << int(Qt::Key_F3) << int(Qt::ShiftModifier) << en_arriere;
    QTest::newRow("F3 in the monitor") << "text_donnees_serie" << int(Qt::Key_F3) << aucun << en_avant;
    QTest::newRow("Shift+F3 in the command field") << "line_commande" << int(Qt::Key_F3) << int(Qt::ShiftModifier)
                                                   << en_arriere;
    QTest::newRow("Next") << "bouton_suivante" << 0 << aucun << en_avant;
    QTest::newRow("Previous") << "bouton_precedente" << 0 << aucun << en_arriere;
}

void TestRecherche::suivante_et_precedente()
{
    QFETCH(QString, cible);
    QFETCH(int, touche);
    QFETCH(int, modificateurs);
    QFETCH(QList<int>, alarmes);
    const QList<int> ligne_de{0, 10, 80, 140};
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    ihm.timer->stop();
    recevoir(banc, lignes(0, 150, [&ligne_de](int i) { return ligne_de.mid(1).contains(i); }));
    activer(ihm);
    ouvrir_par_ctrl_f(ihm);
    BarreRecherche& barre = *ihm.barre_recherche;
    QTest::keyClicks(barre.champ, QStringLiteral("Alarm"));
    QCOMPARE(barre.label_compte->text(), QStringLiteral("3 of 3"));

    auto* controle = ihm.findChild<QWidget*>(cible);
    QVERIFY(controle);
    for (const int alarme : alarmes) {
        if (touche) {
            controle->setFocus(Qt::OtherFocusReason);
            QTest::keyClick(controle, Qt::Key(touche), Qt::KeyboardModifiers(modificateurs));
        } else {
            QTest::mouseClick(controle, Qt::LeftButton);
        }
        QCOMPARE(barre.label_compte->text(), QStringLiteral("%1 of 3").arg(alarme));
        QCOMPARE(barre.courante().block().text(), QStringLiteral("RX: ligne %1 ALARM").arg(ligne_de[alarme], 3, 10, QLatin1Char('0')));
        QCOMPARE(barre.courante().selectedText(), QStringLiteral("ALARM"));
        QVERIFY(en_vue(ihm, barre.courante()));
        QVERIFY(!moniteur(ihm)->suit_les_nouvelles_lignes());
    }
    QCOMPARE(barre.nombre(), 3);
    QCOMPARE(marques(ihm).size(), 3);
}

void TestRecherche::vue_tenue_pendant_l_arrivee_des_lignes()
{
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    tenir_sur_la_dixieme(banc);
    BarreRecherche& barre = *ihm.barre_recherche;
    const QRect avant = place(ihm, barre.courante());

    // Fifty lines with an alarm every fifth: ten alarms come, five go with the fifty oldest lines.
    recevoir(banc, lignes(200, 250, [](int i) { return i % 5 == 0; }));
    QCOMPARE(paragraphes(ihm).size(), 200);
    QCOMPARE(paragraphes(ihm).constLast(), QStringLiteral("RX: ligne 249"));
    QTRY_COMPARE(barre.label_compte->text(), QStringLiteral("5 of 25"));
    QCOMPARE(barre.nombre(), 25);
    QCOMPARE(marques(ihm).size(), 25);
    QCOMPARE(barre.courante().block().text(), QStringLiteral("RX: ligne 090 ALARM"));
    // Where it was on screen, the view away from the newest lines.
    QCOMPARE(place(ihm, barre.courante()), avant);
    QVERIFY(!en_bas(ihm));

    // A line of the console's own (the echo of a command from the run controls) leaves it there too.
    moniteur(ihm)->afficher_ligne(GenreLigne::Tx, QStringLiteral("$DS"));
    QCOMPARE(place(ihm, barre.courante()), avant);
    // And Enter goes on from it.
    QTest::keyClick(barre.champ, Qt::Key_Return);
    QCOMPARE(barre.label_compte->text(), QStringLiteral("6 of 25"));
    QCOMPARE(barre.courante().block().text(), QStringLiteral("RX: ligne 100 ALARM"));
}

// A flood of matches (every line full of them): all are counted and stepped through, only those in
// view are marked, and the marks follow the view.
void TestRecherche::flot_de_correspondances()
{
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    ihm.timer->stop();
    QStringList flot;
    for (int i = 0; i < 200; ++i)
        flot << QStringLiteral("%1 ").arg(i, 3, 10, QLatin1Char('0')) + QStringLiteral("e ").repeated(20);
    recevoir(banc, flot);
    activer(ihm);
    ouvrir_par_ctrl_f(ihm);
    BarreRecherche& barre = *ihm.barre_recherche;
    QTest::keyClicks(barre.champ, QStringLiteral("e"));
    QCOMPARE(barre.nombre(), 4000);
    QCOMPARE(barre.label_compte->text(), QStringLiteral("4000 of 4000"));
    const auto marques_en_vue = [&ihm] {
        const QList<QTextEdit::ExtraSelection> marques = ihm.text_donnees_serie->extraSelections();
        const QRect vue = ihm.text_donnees_serie->viewport()->rect();
        QStringList blocs;
        for (const QTextEdit::ExtraSelection& marque : marques) {
            if (!vue.intersects(place(ihm, marque.cursor)))
                return QStringList{QStringLiteral("out of view: ") + marque.cursor.block().text()};
            blocs << marque.cursor.block().text().left(7);
        }
        return blocs;
    };
    QStringList en_vue = marques_en_vue();
    QVERIFY(!en_vue.isEmpty() && en_vue.size() < 1000);
    QVERIFY2(!en_vue.first().startsWith(QStringLiteral("out")), qPrintable(en_vue.first()));
    QVERIFY(en_vue.last().startsWith(QStringLiteral("RX: 199")));
    // The first match: the view goes to the oldest line, and the marks with it.
    QTest::keyClick(barre.champ, Qt::Key_F3);
    QCOMPARE(barre.label_compte->text(), QStringLiteral("1 of 4000"));
    en_vue = marques_en_vue();
    QVERIFY2(!en_vue.isEmpty() && en_vue.first().startsWith(QStringLiteral("RX: 000")), qPrintable(en_vue.join(u',')));
    // Lines keep coming and trim the one shown: counted again, the view follows the newest line,
    // and the marks are those of the lines then in view.
    recevoir(banc, flot.mid(0, 10));
    QTRY_COMPARE(barre.label_compte->text(), QStringLiteral("4000 matches"));
    QTRY_VERIFY(marques_en_vue().last().startsWith(QStringLiteral("RX: 009")));
}

void TestRecherche::correspondance_rognee()
{
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    tenir_sur_la_dixieme(banc);
    BarreRecherche& barre = *ihm.barre_recherche;
    // The oldest match, on the oldest line.
    for (int i = 0; i < 9; ++i)
        QTest::keyClick(barre.champ, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(barre.label_compte->text(), QStringLiteral("1 of 20"));
    QCOMPARE(barre.courante().block().text(), QStringLiteral("RX: ligne 000 ALARM"));

    // It goes with the oldest lines: no match left to show, the view follows the newest line
    // again, and the count is that of the lines on screen.
    recevoir(banc, lignes(200, 215, [](int i) { return i == 210; }));
    QTRY_COMPARE(barre.label_compte->text(), QStringLiteral("19 matches"));
    QCOMPARE(barre.index_courant(), -1);
    QVERIFY(moniteur(ihm)->suit_les_nouvelles_lignes());
    QVERIFY(en_bas(ihm));
    recevoir(banc, lignes(215, 220, [](int) { return false; }));
    QVERIFY(en_bas(ihm));
    // Shift+F3 takes up from the lines in view: the newest match above their bottom.
    QTest::keyClick(barre.champ, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(barre.courante().block().text(), QStringLiteral("RX: ligne 210 ALARM"));
    QCOMPARE(barre.label_compte->text(), QStringLiteral("19 of 19"));
}

void TestRecherche::suivre_de_nouveau_data()
{
    QTest::addColumn<QString>("cible");
    QTest::addColumn<int>("touche"); // 0: a click
    QTest::addColumn<int>("modificateurs");
    QTest::addColumn<bool>("fermee");
    QTest::newRow("End in the monitor") << "text_donnees_serie" << int(Qt::Key_End) << int(Qt::NoModifier) << false;
    QTest::newRow("Ctrl+End in the monitor") << "text_donnees_serie" << int(Qt::Key_End) << int(Qt::ControlModifier)
                                             << false;
    QTest::newRow("Escape in the field") << "champ_recherche" << int(Qt::Key_Escape) << int(Qt::NoModifier) << true;
    QTest::newRow("Escape in the monitor") << "text_donnees_serie" << int(Qt::Key_Escape) << int(Qt::NoModifier) << true;
    QTest::newRow("the close button") << "bouton_fermer_recherche" << 0 << int(Qt::NoModifier) << true;
}

void TestRecherche::suivre_de_nouveau()
{
    QFETCH(QString, cible);
    QFETCH(int, touche);
    QFETCH(int, modificateurs);
    QFETCH(bool, fermee);
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    tenir_sur_la_dixieme(banc);
    auto* controle = ihm.findChild<QWidget*>(cible);
    QVERIFY(controle);
    if (touche) {
        controle->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(controle, Qt::Key(touche), Qt::KeyboardModifiers(modificateurs));
    } else {
        QTest::mouseClick(controle, Qt::LeftButton);
    }
    QVERIFY(moniteur(ihm)->suit_les_nouvelles_lignes());
    QVERIFY(en_bas(ihm));
    QCOMPARE(ihm.barre_recherche->isHidden(), fermee);
    QCOMPARE(marques(ihm).isEmpty(), fermee);
    if (fermee) {
        // The focus goes back to the monitor, from the bar as from the monitor itself.
        QCOMPARE(QApplication::focusWidget(), ihm.text_donnees_serie);
    }
    recevoir(banc, lignes(200, 230, [](int) { return false; }));
    QVERIFY(en_bas(ihm));
    QCOMPARE(paragraphes(ihm).constLast(), QStringLiteral("RX: ligne 229"));
}

void TestRecherche::echappement_pendant_une_marche_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("field") << "champ_recherche";
    QTest::newRow("Previous") << "bouton_precedente";
    QTest::newRow("Next") << "bouton_suivante";
    QTest::newRow("Match case") << "case_casse";
    QTest::newRow("Close") << "bouton_fermer_recherche";
}

void TestRecherche::echappement_pendant_une_marche()
{
    QFETCH(QString, focus);
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    ihm.timer->stop();
    recevoir(banc, {QStringLiteral("vitesse 120"), QStringLiteral("vitesse 118")});
    activer(ihm);
    ouvrir_par_ctrl_f(ihm);
    BarreRecherche& barre = *ihm.barre_recherche;
    QTest::keyClicks(barre.champ, QStringLiteral("vitesse"));
    ihm.bouton_start->click();
    banc.moteur.lire_jusqua("$O1\r\n");
    QVERIFY(ihm.bouton_stop->isVisible());
    auto* controle = barre.findChild<QWidget*>(focus);
    QVERIFY(controle);
    controle->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), controle);

    // In a run, Escape stops the motor, and only that: the bar stays, the focus where it was.
    QTest::keyClick(controle, Qt::Key_Escape);
    QCOMPARE(banc.moteur.lire_jusqua("$O0\r\n"), QByteArray("$O0\r\n"));
    QVERIFY(ihm.bouton_stop->isHidden());
    QCOMPARE(ihm.controleur->start, 0);
    QVERIFY(barre.isVisible());
    QCOMPARE(QApplication::focusWidget(), controle);
    QCOMPARE(barre.nombre(), 2);

    // Outside a run, it closes the bar, sends nothing, and the monitor has the focus.
    QTest::keyClick(controle, Qt::Key_Escape);
    QVERIFY(barre.isHidden());
    QCOMPARE(QApplication::focusWidget(), ihm.text_donnees_serie);
    QTest::keyClick(ihm.text_donnees_serie, Qt::Key_Escape);
    QCOMPARE(banc.moteur.lire_jusqua("$", 200), QByteArray());
}

// A run whose link was lost: no stop can reach the motor, so Escape closes the bar as outside a run.
void TestRecherche::echappement_apres_une_perte_en_marche()
{
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    activer(ihm);
    ouvrir_par_ctrl_f(ihm);
    ihm.bouton_start->click();
    banc.moteur.lire_jusqua("$O1\r\n");
    banc.moteur.raccrocher();
    QTRY_COMPARE(ihm.label_etat->text(), QStringLiteral("No connection"));
    QVERIFY(ihm.bouton_stop->isVisible());
    QVERIFY(!ihm.bouton_stop->isEnabled());
    QCOMPARE(QApplication::focusWidget(), ihm.barre_recherche->champ);
    QTest::keyClick(ihm.barre_recherche->champ, Qt::Key_Escape);
    QVERIFY(ihm.barre_recherche->isHidden());
}

void TestRecherche::ouverture_par_le_menu_et_la_selection()
{
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    ihm.timer->stop();
    recevoir(banc, {QStringLiteral("ERR 42"), QStringLiteral("ok"), QStringLiteral("ERR 42"), QStringLiteral("ERR 7")});
    activer(ihm);
    ihm.line_commande->setFocus();

    // "Find…" in the monitor's context menu, beside its shortcut.
    MoniteurSerie* vue = moniteur(ihm);
    const QPoint ici = vue->viewport()->rect().center();
    QContextMenuEvent clic(QContextMenuEvent::Mouse, ici, vue->viewport()->mapToGlobal(ici));
    QApplication::sendEvent(vue->viewport(), &clic);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QVERIFY(menu);
    auto* chercher = menu->findChild<QAction*>(QStringLiteral("action_rechercher"));
    QVERIFY(chercher);
    QCOMPARE(chercher->text(), QStringLiteral("Find…"));
    QCOMPARE(chercher->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    chercher->trigger();
    menu->close();
    QVERIFY(ihm.barre_recherche->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), ihm.barre_recherche->champ);
    QTest::keyClick(ihm.barre_recherche->champ, Qt::Key_Escape);
    QVERIFY(ihm.barre_recherche->isHidden());

    // "ERR 42" selected on the third line: Ctrl+F looks for it, from that very line.
    QTextCursor selection(vue->document()->findBlockByNumber(2));
    selection.setPosition(selection.position() + 4);
    selection.setPosition(selection.position() + 6, QTextCursor::KeepAnchor);
    vue->setTextCursor(selection);
    vue->setFocus();
    ouvrir_par_ctrl_f(ihm);
    BarreRecherche& barre = *ihm.barre_recherche;
    QCOMPARE(barre.champ->text(), QStringLiteral("ERR 42"));
    QCOMPARE(barre.champ->selectedText(), QStringLiteral("ERR 42")); // typing replaces it
    QCOMPARE(barre.label_compte->text(), QStringLiteral("2 of 2"));
    QCOMPARE(barre.courante().selectionStart(), selection.selectionStart());
    // Ctrl+F again, the bar open: the focus back in the field, the text kept.
    ihm.line_commande->setFocus();
    ouvrir_par_ctrl_f(ihm);
    QCOMPARE(barre.champ->text(), QStringLiteral("ERR 42"));
}

void TestRecherche::journal_propose_quand_rien_ne_correspond()
{
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    ihm.timer->stop();
    recevoir(banc, {QStringLiteral("vitesse 120")});
    activer(ihm);
    ouvrir_par_ctrl_f(ihm);
    BarreRecherche& barre = *ihm.barre_recherche;

    // The window's journal listens: the offer shows where Previous and Next have nowhere to go,
    // and hands over the text.
    QSignalSpy demandes(&barre, &BarreRecherche::recherche_journal_demandee);
    QTest::keyClicks(barre.champ, QStringLiteral("ERR 91"));
    QCOMPARE(barre.label_compte->text(), QStringLiteral("No match"));
    QVERIFY(!barre.bouton_precedente->isEnabled() && !barre.bouton_suivante->isEnabled());
    QVERIFY(barre.bouton_journal->isVisible());
    barre.bouton_journal->setFocus(Qt::TabFocusReason);
    QTest::keyClick(barre.bouton_journal, Qt::Key_Space);
    QCOMPARE(demandes.size(), 1);
    QCOMPARE(demandes.first().first().toString(), QStringLiteral("ERR 91"));
    // The journal window opened on it; back in the console, the offer still has the focus.
    QTRY_VERIFY(ihm.fenetre_journal && ihm.fenetre_journal->isVisible());
    ihm.fenetre_journal->close();
    activer(ihm);
    barre.bouton_journal->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), barre.bouton_journal);

    // A line that matches comes: the offer goes, and the focus it had goes back to the field.
    recevoir(banc, {QStringLiteral("ERR 91 surchauffe")});
    QTRY_COMPARE(barre.label_compte->text(), QStringLiteral("1 match"));
    QVERIFY(barre.bouton_journal->isHidden());
    QCOMPARE(QApplication::focusWidget(), barre.champ);
    QCOMPARE(demandes.size(), 1);
}

void TestRecherche::noms_et_ordre_de_tabulation()
{
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    ihm.timer->stop();
    recevoir(banc, {QStringLiteral("vitesse 120"), QStringLiteral("vitesse 118"), QStringLiteral("ok")});
    activer(ihm);
    ouvrir_par_ctrl_f(ihm);
    BarreRecherche& barre = *ihm.barre_recherche;
    QTest::keyClicks(barre.champ, QStringLiteral("vitesse"));
    connect(&barre, &BarreRecherche::recherche_journal_demandee, this, [] {});

    auto lu = [](QWidget* w, QAccessible::Text quoi) {
        QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(w);
        return interface ? interface->text(quoi) : QString();
    };
    QCOMPARE(lu(barre.champ, QAccessible::Name), QStringLiteral("Find in the monitor"));
    QCOMPARE(lu(barre.champ, QAccessible::Description), QStringLiteral("2 of 2")); // the count, read with the field
    QCOMPARE(lu(barre.bouton_precedente, QAccessible::Name), QStringLiteral("Previous match"));
    QCOMPARE(lu(barre.bouton_suivante, QAccessible::Name), QStringLiteral("Next match"));
    QCOMPARE(lu(barre.case_casse, QAccessible::Name), QStringLiteral("Match case"));
    QCOMPARE(lu(barre.label_compte, QAccessible::Name), QStringLiteral("2 of 2"));
    QCOMPARE(lu(barre.bouton_fermer, QAccessible::Name), QStringLiteral("Close the find bar"));
    QCOMPARE(lu(barre.bouton_journal, QAccessible::Name), QStringLiteral("Search the journal"));

    // From the monitor into the bar, through it, and on to the command field; back the same way.
    auto parcours = [&ihm](QWidget* depart, Qt::KeyboardModifiers sens, int pas) {
        depart->setFocus(Qt::TabFocusReason);
        QStringList noms{QApplication::focusWidget()->objectName()};
        for (int i = 0; i < pas; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, sens);
            noms << QApplication::focusWidget()->objectName();
        }
        return noms;
    };
    const QStringList aller{"text_donnees_serie", "champ_recherche", "bouton_precedente", "bouton_suivante",
                            "case_casse", "bouton_fermer_recherche", "line_commande"};
    QCOMPARE(parcours(ihm.text_donnees_serie, Qt::NoModifier, 6), aller);
    QStringList retour = aller;
    std::reverse(retour.begin(), retour.end());
    QCOMPARE(parcours(ihm.line_commande, Qt::ShiftModifier, 6), retour);

    // With nothing found, the journal's offer takes the place of Previous and Next.
    QTest::keyClicks(barre.champ, QStringLiteral("zz"));
    QCOMPARE(parcours(barre.champ, Qt::NoModifier, 4),
             (QStringList{"champ_recherche", "case_casse", "bouton_journal", "bouton_fermer_recherche", "line_commande"}));
}

void TestRecherche::fermee_la_fenetre_est_la_meme()
{
    FenetreConnectee banc;
    MonIHM& ihm = banc.ihm;
    ihm.timer->stop();
    recevoir(banc, {QStringLiteral("vitesse 120"), QStringLiteral("vitesse 118")});
    activer(ihm);
    ihm.text_donnees_serie->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(ihm.text_donnees_serie->hasFocus());
    QCoreApplication::processEvents();
    const auto places = [&ihm] {
        QList<QRect> resultat;
        for (QWidget* w : ihm.findChildren<QWidget*>())
            resultat << (w->isVisible() ? QRect(w->mapTo(&ihm, QPoint(0, 0)), w->size()) : QRect());
        return resultat;
    };
    const QList<QRect> avant = places();
    const QImage image_avant = ihm.grab().toImage();
    // Closed, it is out of the Tab order.
    QTest::keyClick(ihm.text_donnees_serie, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), ihm.line_commande);
    ihm.text_donnees_serie->setFocus();

    ouvrir_par_ctrl_f(ihm);
    QTest::keyClicks(ihm.barre_recherche->champ, QStringLiteral("vitesse"));
    QCoreApplication::processEvents();
    QVERIFY(places() != avant);
    QTest::keyClick(ihm.barre_recherche->champ, Qt::Key_Escape);
    QTRY_COMPARE(places(), avant);
    QCOMPARE(QApplication::focusWidget(), ihm.text_donnees_serie);
    QCOMPARE(ihm.grab().toImage(), image_avant);
}

void TestRecherche::barre_ouverte_tient_dans_la_fenetre()
{
    // Offscreen at scale 1, and under Xvfb at scale 2 (where the window scrolls).
    MoteurPty moteur;
    MonIHM ihm;
    ihm.timer->stop();
    QVERIFY(QTest::qWaitForWindowExposed(&ihm));
    const QSize ecran = ihm.screen()->availableGeometry().size();
    ihm.resize(ecran);
    QTRY_COMPARE(ihm.size(), ecran);
    choisir_port(ihm, moteur.chemin());
    moteur.ecrire("vitesse 120\r\n");
    QVERIFY(attendre_reception(*ihm.serial_comm, 13));
    ihm.lire_serie();
    activer(ihm);
    ouvrir_par_ctrl_f(ihm);
    BarreRecherche& barre = *ihm.barre_recherche;
    connect(&barre, &BarreRecherche::recherche_journal_demandee, this, [] {});
    auto* zone = ihm.findChild<QScrollArea*>();
    QVERIFY(zone);
    QWidget* contenu = zone->widget();
    const auto place = [contenu](QWidget* w) { return QRect(w->mapTo(contenu, QPoint(0, 0)), w->size()); };

    // Its widest state: nothing found, the journal offered.
    for (const QString& texte : {QStringLiteral("vitesse"), QStringLiteral("vitesse 999")}) {
        barre.champ->setText(texte);
        QCoreApplication::processEvents();
        const QList<QWidget*> controles = controles_de_la_fenetre(ihm);
        for (qsizetype i = 0; i < controles.size(); ++i) {
            QVERIFY2(contenu->rect().contains(place(controles[i])), qPrintable(controles[i]->objectName()));
            for (qsizetype j = i + 1; j < controles.size(); ++j)
                QVERIFY2(!place(controles[i]).intersects(place(controles[j])),
                         qPrintable(controles[i]->objectName() + QStringLiteral(" overlaps ") + controles[j]->objectName()));
        }
        // Under the monitor, above the command field, no wider than the monitor.
        QVERIFY(place(&barre).top() > place(ihm.text_donnees_serie).bottom());
        QVERIFY(place(&barre).bottom() < place(ihm.line_commande).top());
        QVERIFY(barre.width() <= ihm.text_donnees_serie->width());
        // Each of its controls whole, none over another, its text not cut.
        const QList<QWidget*> siens{barre.champ, barre.bouton_precedente, barre.bouton_suivante, barre.case_casse,
                                    barre.label_compte, barre.bouton_journal, barre.bouton_fermer};
        for (qsizetype i = 0; i < siens.size(); ++i) {
            if (siens[i]->isHidden())
                continue;
            QVERIFY2(barre.rect().contains(QRect(siens[i]->mapTo(&barre, QPoint(0, 0)), siens[i]->size())),
                     qPrintable(siens[i]->objectName()));
            QVERIFY2(siens[i]->width() >= siens[i]->minimumSizeHint().width(), qPrintable(siens[i]->objectName()));
            for (qsizetype j = i + 1; j < siens.size(); ++j)
                QVERIFY(siens[j]->isHidden() || !siens[i]->geometry().intersects(siens[j]->geometry()));
        }
        QCOMPARE(barre.bouton_journal->isVisible(), texte == QStringLiteral("vitesse 999"));
    }
    // The field in view once it has the focus, wherever the window has scrolled.
    QTRY_VERIFY(zone->viewport()->rect().contains(
        QRect(barre.champ->mapTo(zone->viewport(), QPoint(0, 0)), barre.champ->size())));
}

QTEST_MAIN(TestRecherche)
#include "test_recherche.moc"
