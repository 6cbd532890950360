/*
 * Checks how received lines, command echoes and link errors become paragraphs in the window's
 * monitor. A motor object writes bytes to the link, a poll (lire_serie, called by the test or left
 * to the window's timer) turns them into lines, and the test reads the paragraphs back; commands
 * go the other way. Two tests compare the window's batch display with a second view filled by
 * append(), one line at a time. Tests that need exact polls stop the timer first. QtTest repeats
 * each slot for every row of the global table, so tests without a link skip all rows but the
 * first.
 */
#include "fenetre_test.h"
#include "lignes_moniteur.h"
#include "widgets.h"

#include <QLabel>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QSerialPort>
#include <QTest>

#include <QApplication>
#include <QRadioButton>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

// The class has no fields: each test builds its own window, and a reference view where it needs
// one, so nothing passes from slot to slot through this object.
class TestMoniteur : public QObject
{
    Q_OBJECT

private:
    // Writes `octets` as the motor and runs one poll once they have reached the link.
    // (The terminal holds about 4 KB: a test poll stays below that.)
    static void recevoir(FenetreConnectee& banc, const QByteArray& octets)
    {
        // A failed QVERIFY returns from this helper alone: the calling test is marked as failed
        // but goes on with its next statement.
        QVERIFY(octets.size() < 4000);
        banc.moteur.ecrire(octets);
        // Waits for the full count before polling. An earlier poll could find only some of the
        // bytes, and the lines would then be spread over several batches.
        QVERIFY(attendre_reception(*banc.ihm.serial_comm, octets.size()));
        banc.ihm.lire_serie();
    }

    // A view of the monitor's kind and size, for Qt's own appends beside the window's monitor.
    static std::unique_ptr<QTextEdit> vue_de_reference(const MonIHM& ihm)
    {
        // Element 1 of the returned tuple is the text view. The unique_ptr owns it and destroys it
        // when the test ends.
        auto reference = std::unique_ptr<QTextEdit>(std::get<1>(widgets::create_terminal_serie()));
        // With the same size, long lines wrap at the same places in both views, which matters
        // because the reference trims by laid-out line.
        reference->resize(ihm.text_donnees_serie->size());
        return reference;
    }

    // Paragraph by paragraph: the text, the paragraph's format and its text's, whether the HTML
    // shows them or not.
    static void memes_paragraphes(const QTextDocument* vu, const QTextDocument* attendu)
    {
        // The counts are compared first because the loop only tests `bloc`: `autre` advances
        // beside it and must not run out sooner.
        QCOMPARE(vu->blockCount(), attendu->blockCount());
        QTextBlock autre = attendu->begin();
        for (QTextBlock bloc = vu->begin(); bloc.isValid(); bloc = bloc.next(), autre = autre.next()) {
            // Names the paragraph in a failure message, counted from 0, for example "8: RX:
            // vitesse 8".
            const QByteArray ligne = QByteArray::number(bloc.blockNumber()) + ": " + bloc.text().toUtf8();
            QVERIFY2(bloc.text() == autre.text(), ligne.constData());
            QVERIFY2(bloc.blockFormat() == autre.blockFormat(), ligne.constData());
            // Compares the first fragment only, that is, the first run of characters sharing one
            // format.
            QVERIFY2(bloc.begin().fragment().charFormat() == autre.begin().fragment().charFormat(), ligne.constData());
        }
    }

    // The monitor as it would be had each line been appended, trimmed and scrolled on its own.
    static void afficher_ligne_par_ligne(QTextEdit* vue, const QStringList& lignes)
    {
        for (const QString& ligne : lignes) {
            // A line made only of white space is trimmed to nothing but still adds a paragraph,
            // which then holds just the prefix.
            vue->append(lignes_moniteur::rx(ligne.trimmed()));
            // Appending to a view of 200 paragraphs gives 201, so the oldest goes at once. The
            // view never holds more than 200 between two lines.
            while (vue->document()->blockCount() > 200) {
                // textCursor() returns a copy. Moving it leaves the view's own cursor in place,
                // and append() takes its formats from that one.
                QTextCursor curseur = vue->textCursor();
                curseur.movePosition(QTextCursor::Start);
                // LineUnderCursor selects one laid-out line, not the whole paragraph. A wrapped
                // paragraph therefore takes several passes: the block count only drops once the
                // last piece is gone and deleteChar() removes the paragraph's end.
                curseur.select(QTextCursor::LineUnderCursor);
                curseur.removeSelectedText();
                curseur.deleteChar();
            }
            // append() follows the text only if the view was already at the bottom, so the bar is
            // moved explicitly.
            vue->verticalScrollBar()->setValue(vue->verticalScrollBar()->maximum());
        }
    }

private slots:
    // Every test that connects runs on each way to the port.
    void initTestCase_data() { colonne_voies(); }
    void ligne_recue_au_releve_suivant();
    void releve_vide_ne_touche_rien();
    void meme_document_que_ligne_par_ligne_data();
    void meme_document_que_ligne_par_ligne();
    void formats_apres_changement_du_document_data();
    void formats_apres_changement_du_document();
    void limite_de_200_blocs();
    void texte_montre_comme_texte_data();
    void texte_montre_comme_texte();
    void commande_manuelle_data();
    void commande_manuelle();
    void commande_manuelle_vide();
    void envoi_apres_perte_du_port();
    void effacer_sans_connexion();
    void raccrochage_vu_au_releve_suivant();
    void port_perdu_puis_choisi_de_nouveau();
    void historique();
    void lignes_pendant_les_sequences_de_demarrage();
};

// The timer is left running and no poll is called: the line must show up through the window's own
// polling while QTRY runs the event loop. The "\r\n" must not appear in the paragraph.
void TestMoniteur::ligne_recue_au_releve_suivant()
{
    FenetreConnectee banc(voie_du_test());
    banc.moteur.ecrire("vitesse 120\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(paragraphes(banc.ihm), QStringList{QStringLiteral("RX: vitesse 120")}, 2000);
}

// A poll with nothing to read must neither scroll the view nor alter the document, so that an
// operator reading older lines is not pulled back to the end.
void TestMoniteur::releve_vide_ne_touche_rien()
{
    FenetreConnectee banc(voie_du_test());
    banc.ihm.timer->stop();
    QStringList lignes;
    for (int i = 0; i < 60; ++i)
        lignes << QStringLiteral("ligne %1").arg(i);
    // join() puts separators between lines only, so the last line needs its own '\n' to be
    // complete. The 60 lines make 530 bytes, well below the limit of recevoir().
    recevoir(banc, lignes.join(u'\n').toUtf8() + '\n');
    QScrollBar* barre = banc.ihm.text_donnees_serie->verticalScrollBar();
    // The bar leaves the bottom, where the received lines had put it. A poll that scrolled to the
    // end would now change the value.
    barre->setValue(barre->minimum());
    const QString avant = banc.ihm.text_donnees_serie->toHtml();
    banc.ihm.lire_serie();
    QCOMPARE(barre->value(), barre->minimum());
    QCOMPARE(banc.ihm.text_donnees_serie->toHtml(), avant);
}

void TestMoniteur::meme_document_que_ligne_par_ligne_data()
{
    QTest::addColumn<int>("deja_la");
    QTest::addColumn<int>("tx_avant");
    QTest::addColumn<int>("recues");
    QTest::addColumn<int>("longueur"); // added to every line: long lines make a heavy document
    // The view's cursor put on the last TX line before the poll: append() takes the new
    // paragraphs' formats from there.
    QTest::addColumn<bool>("curseur_sur_tx");
    QTest::newRow("first line in an empty monitor") << 0 << 0 << 1 << 0 << false;
    // 200 + 1 paragraphs: exactly one is trimmed. The next row gives 150 + 100 = 250, so 50 go in
    // a single batch.
    QTest::newRow("one line on a full monitor") << 200 << 0 << 1 << 0 << false;
    QTest::newRow("100 lines on 150") << 150 << 0 << 100 << 0 << false;
    // The five TX lines go in without trimming and make 205; the RX line makes 206, so six old
    // paragraphs must go together.
    QTest::newRow("TX lines trimmed with the next RX") << 200 << 5 << 1 << 0 << false;
    // The batch alone exceeds the cap: of the 450 new lines only the last 200 remain, and
    // everything shown before them disappears, TX lines included.
    QTest::newRow("more lines than the cap") << 120 << 3 << 450 << 0 << false;
    QTest::newRow("more lines than the cap, empty monitor") << 0 << 0 << 201 << 0 << false;
    // The batch covers indexes 3 to 23, so each of the eight patterns comes up at least twice,
    // with no trimming to hide a difference.
    QTest::newRow("every kind of line") << 3 << 0 << 21 << 0 << false;
    QTest::newRow("lines of 2,000 characters") << 190 << 2 << 30 << 2000 << false;
    // 20 + 2 + 30 = 52 paragraphs, far below the cap: only the formats taken from the cursor can
    // make the two views differ.
    QTest::newRow("the view's cursor moved to a TX line between two polls") << 20 << 2 << 30 << 0 << true;
}

// Gives the same lines to the window in batches and to the reference one by one, then requires
// equal HTML, equal paragraph formats and a view scrolled to its end. The setup steps are done on
// both views in the same order, since append() depends on what the document and cursor already
// hold.
void TestMoniteur::meme_document_que_ligne_par_ligne()
{
    QFETCH(int, deja_la);
    QFETCH(int, tx_avant);
    QFETCH(int, recues);
    QFETCH(int, longueur);
    QFETCH(bool, curseur_sur_tx);
    if (voie_du_test() != acces_port::voies().constFirst())
        QSKIP("no link in this test: one way is enough");

    MonIHM ihm;
    ihm.timer->stop();
    const auto reference = vue_de_reference(ihm);
    // Shown so that the reference has a real layout, on which line selection and scroll range
    // depend.
    reference->show();

    // Lines that test how the rich-text reader treats white space and markup characters.
    const QStringList motifs{QStringLiteral("  vitesse   %1  <b>&amp;</b> & co  "),
                             QStringLiteral("a\tb \t\v\f c %1"),
                             QStringLiteral("%1 insécable\u00a0x \u00a0 y"),
                             QStringLiteral("%1\u2028ligne\u2029para\u3000cjk \u0085 z"),
                             QStringLiteral("\t\t"),
                             QStringLiteral("%1 \U0001F600 \u0301e\u0000x"),
                             QStringLiteral("'quotes' \"%1\" &lt; &#65;"),
                             QStringLiteral("%1 a\uFDD0b\uFDD1c\rd\uFDEF")};
    // Line i uses pattern i % 8 with i put in place of %1: i = 10 gives pattern 2, starting with
    // "10 insécable". replace() leaves the tabs-only pattern as it is, where arg() would warn
    // about a missing marker. Padding goes at the end, so trailing white space is then no longer
    // at the edge of the line.
    auto lot = [&motifs, longueur](int debut, int nombre) {
        QStringList lignes;
        for (int i = debut; i < debut + nombre; ++i)
            lignes << QString(motifs.at(i % motifs.size())).replace(QStringLiteral("%1"), QString::number(i))
                          + QString(longueur, u'y');
        return lignes;
    };
    // This first batch is drawn from index 0 and the polled one from deja_la, so the numbering
    // runs on without a gap or a repeat.
    if (deja_la > 0) {
        ihm.afficher_lignes_recues(lot(0, deja_la));
        afficher_ligne_par_ligne(reference.get(), lot(0, deja_la));
    }
    // append() is called directly, past the window's trimming, so the TX lines can take the
    // document above 200 paragraphs until the next batch.
    for (int i = 0; i < tx_avant; ++i) {
        ihm.text_donnees_serie->append(lignes_moniteur::tx(QStringLiteral("$C%1").arg(i)));
        reference->append(lignes_moniteur::tx(QStringLiteral("$C%1").arg(i)));
    }
    if (curseur_sur_tx) {
        for (QTextEdit* vue : {static_cast<QTextEdit*>(ihm.text_donnees_serie), reference.get()}) {
            // The last block is a TX line here, as the only row that moves the cursor has two of
            // them.
            QTextCursor curseur(vue->document()->lastBlock());
            // One character in, because a cursor's character format is that of the character
            // before it.
            curseur.movePosition(QTextCursor::NextCharacter);
            vue->setTextCursor(curseur);
        }
    }
    ihm.afficher_lignes_recues(lot(deja_la, recues));
    afficher_ligne_par_ligne(reference.get(), lot(deja_la, recues));

    QCOMPARE(ihm.text_donnees_serie->document()->toHtml(), reference->document()->toHtml());
    // The HTML can leave out some format properties, so equal HTML does not prove equal formats.
    memes_paragraphes(ihm.text_donnees_serie->document(), reference->document());
    // A failure inside memes_paragraphes() only left that helper; the test has to stop here by
    // itself.
    if (QTest::currentTestFailed())
        return;
    QScrollBar* barre = ihm.text_donnees_serie->verticalScrollBar();
    QCOMPARE(barre->value(), barre->maximum());
    // The poll's last paragraph has the formats append() gives one now.
    QTextDocument* doc = ihm.text_donnees_serie->document();
    // Kept as a block handle before the next append, which makes another paragraph the last one.
    // That append does not trim, so this block stays in the document.
    const QTextBlock derniere = doc->lastBlock();
    ihm.text_donnees_serie->append(lignes_moniteur::rx(QStringLiteral("témoin")));
    const QTextBlock temoin = doc->lastBlock();
    QCOMPARE(derniere.blockFormat(), temoin.blockFormat());
    QCOMPARE(derniere.begin().fragment().charFormat(), temoin.begin().fragment().charFormat());
}

void TestMoniteur::formats_apres_changement_du_document_data()
{
    // What the rich-text reader takes from the document, changed between two polls.
    QTest::addColumn<QString>("feuille_de_style");
    QTest::addColumn<int>("police_px"); // the monitor's font; 0 leaves it as it is
    // Each row changes one thing only: here the font stays, and in the next row the style sheet is
    // empty and is not set.
    QTest::newRow("a default style sheet") << QStringLiteral("span { font-weight: bold; font-style: italic; }") << 0;
    QTest::newRow("the monitor's font") << QString() << 31;
}

// A received line gets the formats append() would give it now, not those of the poll before.
void TestMoniteur::formats_apres_changement_du_document()
{
    QFETCH(QString, feuille_de_style);
    QFETCH(int, police_px);
    if (voie_du_test() != acces_port::voies().constFirst())
        QSKIP("no link in this test: one way is enough");

    MonIHM ihm;
    ihm.timer->stop();
    const auto reference = vue_de_reference(ihm);
    // Five numbered lines from `debut`: lot(0) goes in before the change and lot(5) after it. The
    // ten paragraphs stay below the cap.
    const auto lot = [](int debut) {
        QStringList lignes;
        for (int i = debut; i < debut + 5; ++i)
            lignes << QStringLiteral("vitesse %1").arg(i);
        return lignes;
    };
    ihm.afficher_lignes_recues(lot(0));
    afficher_ligne_par_ligne(reference.get(), lot(0));
    // Both views get the change at the same point. A default style sheet acts only on HTML
    // inserted later, so the first five paragraphs keep their formats and formats remembered from
    // the first batch would show up in the last five.
    for (QTextEdit* vue : {static_cast<QTextEdit*>(ihm.text_donnees_serie), reference.get()}) {
        if (!feuille_de_style.isEmpty())
            vue->document()->setDefaultStyleSheet(feuille_de_style);
        if (police_px > 0) {
            QFont police = vue->font();
            police.setPixelSize(police_px);
            vue->setFont(police);
        }
    }
    ihm.afficher_lignes_recues(lot(5));
    afficher_ligne_par_ligne(reference.get(), lot(5));

    memes_paragraphes(ihm.text_donnees_serie->document(), reference->document());
}

// Checks when the cap applies: received lines trim the document, while echoes of commands do not.
void TestMoniteur::limite_de_200_blocs()
{
    FenetreConnectee banc(voie_du_test());
    banc.ihm.timer->stop();
    QByteArray octets;
    for (int i = 1; i <= 200; ++i)
        octets += "R" + QByteArray::number(i) + "\n";
    // R1 to R200 take 892 bytes, so a single poll can deliver them all. The document starts as one
    // empty block that the first line fills, hence 200 blocks and not 201.
    recevoir(banc, octets);
    QCOMPARE(banc.ihm.text_donnees_serie->document()->blockCount(), 200);
    banc.moteur.enregistrer(); // the motor reads what the commands send
    for (int i = 1; i <= 5; ++i) {
        banc.ihm.line_commande->setText(QStringLiteral("$C%1").arg(i));
        banc.ihm.envoyer_commande_manuelle();
    }
    // The five echoes go above the cap and stay there until the next received line.
    QCOMPARE(banc.ihm.text_donnees_serie->document()->blockCount(), 205);
    recevoir(banc, "R201\n");
    const QStringList lignes = paragraphes(banc.ihm);
    QCOMPARE(lignes.size(), 200);
    // R201 makes 206 paragraphs, so R1 to R6 are dropped and R7 comes first. The five TX lines are
    // newer than R200 and remain.
    QCOMPARE(lignes.first(), QStringLiteral("RX: R7"));
    QCOMPARE(lignes.last(), QStringLiteral("RX: R201"));
}

void TestMoniteur::texte_montre_comme_texte_data()
{
    QTest::addColumn<QByteArray>("recu");
    QTest::addColumn<QString>("montre");
    // The text on the right is what an operator must read, character for character: tags stay
    // visible and "&amp;" remains five characters instead of becoming "&".
    QTest::newRow("markup") << QByteArray("<b>x</b>\n") << QStringLiteral("RX: <b>x</b>");
    QTest::newRow("image tag") << QByteArray("<img src=\"/etc/passwd\">\n") << QStringLiteral("RX: <img src=\"/etc/passwd\">");
    QTest::newRow("entity") << QByteArray("a &amp; b\n") << QStringLiteral("RX: a &amp; b");
    // The line is trimmed to nothing, yet the poll must still show a paragraph with the prefix
    // alone.
    QTest::newRow("tabs only") << QByteArray("\t\t\n") << QStringLiteral("RX: ");
}

void TestMoniteur::texte_montre_comme_texte()
{
    QFETCH(QByteArray, recu);
    QFETCH(QString, montre);
    FenetreConnectee banc(voie_du_test());
    banc.ihm.timer->stop();
    recevoir(banc, recu);
    // The whole list is compared, so a line split in two or an extra paragraph would fail as well.
    QCOMPARE(paragraphes(banc.ihm), QStringList{montre});
}

void TestMoniteur::commande_manuelle_data()
{
    QTest::addColumn<QString>("tape");
    QTest::addColumn<bool>("par_retour");
    QTest::addColumn<QString>("commande");
    // The spaces around are removed before sending: the motor gets "$I\r\n" and the monitor shows
    // "TX: $I".
    QTest::newRow("Send, spaces around") << "  $I  " << false << "$I";
    QTest::newRow("Return does what Send does") << "$DS" << true << "$DS";
    QTest::newRow("markup echoed as text") << "<i>x</i>" << false << "<i>x</i>";
}

// One command must have three effects, whichever of the button or the Return key sends it: the
// trimmed text with "\r\n" on the line, its echo in the monitor, and an empty field.
void TestMoniteur::commande_manuelle()
{
    QFETCH(QString, tape);
    QFETCH(bool, par_retour);
    QFETCH(QString, commande);
    FenetreConnectee banc(voie_du_test());
    QTest::keyClicks(banc.ihm.line_commande, tape);
    if (par_retour)
        QTest::keyClick(banc.ihm.line_commande, Qt::Key_Return);
    else
        QTest::mouseClick(banc.ihm.bouton_envoyer, Qt::LeftButton);
    QCOMPARE(banc.moteur.lire_jusqua("\n"), commande.toUtf8() + "\r\n");
    QCOMPARE(paragraphes(banc.ihm), QStringList{QStringLiteral("TX: ") + commande});
    QVERIFY(banc.ihm.line_commande->text().isEmpty());
}

// A command made only of spaces is ignored by both the button and Return: nothing is sent or
// echoed, and the field keeps what was typed.
void TestMoniteur::commande_manuelle_vide()
{
    FenetreConnectee banc(voie_du_test());
    banc.ihm.line_commande->setText(QStringLiteral("    "));
    QTest::mouseClick(banc.ihm.bouton_envoyer, Qt::LeftButton);
    QTest::keyClick(banc.ihm.line_commande, Qt::Key_Return);
    QCOMPARE(banc.ihm.line_commande->text(), QStringLiteral("    "));
    QVERIFY(banc.ihm.text_donnees_serie->document()->isEmpty());
    QCOMPARE(banc.moteur.lire(), QByteArray());
}

// Sending on a closed link must report the error and keep the command in the field, ready to be
// sent again.
void TestMoniteur::envoi_apres_perte_du_port()
{
    FenetreConnectee banc(voie_du_test());
    banc.ihm.timer->stop(); // the window has not noticed yet
    banc.ihm.serial_comm->deconnecter_port();
    // Old lines give the view something to scroll; the bar is then put at the top, as if the
    // operator were reading back.
    for (int i = 0; i < 40; ++i)
        banc.ihm.text_donnees_serie->append(QStringLiteral("ancienne %1").arg(i));
    QScrollBar* barre = banc.ihm.text_donnees_serie->verticalScrollBar();
    barre->setValue(barre->minimum());
    banc.ihm.line_commande->setText(QStringLiteral("$O1"));
    QTest::mouseClick(banc.ihm.bouton_envoyer, Qt::LeftButton);
    QCOMPARE(paragraphes(banc.ihm).last(), QStringLiteral("Erreur: Port série non connecté"));
    QCOMPARE(banc.ihm.line_commande->text(), QStringLiteral("$O1"));
    // The error is added at the end without pulling the view down, unlike received lines.
    QCOMPARE(barre->value(), barre->minimum());
}

void TestMoniteur::effacer_sans_connexion()
{
    if (voie_du_test() != acces_port::voies().constFirst())
        QSKIP("no link in this test: one way is enough");
    MonIHM ihm;
    ihm.controleur->arreter();
    ihm.text_donnees_serie->append(lignes_moniteur::rx(QStringLiteral("x")));
    QTest::mouseClick(ihm.bouton_clear, Qt::LeftButton);
    // The placeholder only shows while the document is empty, so both are checked.
    QVERIFY(ihm.text_donnees_serie->document()->isEmpty());
    QCOMPARE(ihm.text_donnees_serie->placeholderText(), QStringLiteral("Waiting for data..."));
}

// After a hang-up the window must disable its controls, go back to the list's prompt and explain
// the loss once. The timer stays on, as its poll is what notices the loss.
void TestMoniteur::raccrochage_vu_au_releve_suivant()
{
    FenetreConnectee banc(voie_du_test());
    banc.moteur.raccrocher();
    // The link's reader sees the hang-up; the window's next poll shows it.
    QTRY_COMPARE_WITH_TIMEOUT(banc.ihm.label_etat->text(), QStringLiteral("No connection"), 3000);
    QVERIFY(banc.ihm.label_etat->styleSheet().contains(QStringLiteral("#36537e")));
    QVERIFY(!banc.ihm.bouton_envoyer->isEnabled());
    QVERIFY(!banc.ihm.bouton_start->isEnabled());
    QCOMPARE(banc.ihm.combo_ports->currentText(), QStringLiteral("Select a port"));
    QTest::qWait(500); // further ticks add nothing
    const QStringList lignes = paragraphes(banc.ihm);
    QCOMPARE(lignes.size(), 2); // the loss, then what the console waits for
    QVERIFY2(lignes.last().startsWith(QStringLiteral("Reconnexion automatique")), qPrintable(lignes.last()));
    // Where it happened and why, in an operator's words, not the pty's "Inappropriate ioctl".
    QVERIFY2(lignes.first().startsWith(QStringLiteral("Erreur: Port série non connecté — port ") + banc.moteur.chemin())
                 && lignes.first().contains(QStringLiteral("débranché"))
                 && !lignes.first().contains(qt_error_string(ENOTTY))
                 && !lignes.first().contains(banc.ihm.serial_comm->derniere_perte()->description),
             qPrintable(lignes.first()));
    // The tooltip repeats both monitor lines, the first without its "Erreur: " prefix, separated
    // by a line break.
    QCOMPARE(banc.ihm.label_etat->toolTip(), lignes.first().mid(QStringLiteral("Erreur: ").size()) + u'\n' + lignes.last());
}

void TestMoniteur::port_perdu_puis_choisi_de_nouveau()
{
    FenetreConnectee banc(voie_du_test());
    // The motor stops reading: a long command times out and the link closes itself.
    banc.ihm.line_commande->setText(QString(64 * 1024, u'x'));
    banc.ihm.envoyer_commande_manuelle();
    QVERIFY(!banc.ihm.serial_comm->est_connecte());
    QTRY_COMPARE_WITH_TIMEOUT(banc.ihm.label_etat->text(), QStringLiteral("No connection"), 1000);
    // Entry 0 is current again, so choosing the same port further down is a change of entry.
    QCOMPARE(banc.ihm.combo_ports->currentIndex(), 0);
    const QStringList lignes = paragraphes(banc.ihm);
    QCOMPARE(lignes.size(), 2); // the echo, then one lost-link line
    QVERIFY2(lignes.last().startsWith(QStringLiteral("Erreur: Port série non connecté — port ") + banc.moteur.chemin())
                 && lignes.last().contains(QStringLiteral("ne prend plus les commandes")),
             qPrintable(lignes.last()));
    banc.moteur.lire_jusqua("never", 200); // drain what did go out

    choisir_port(banc.ihm, banc.moteur.chemin());
    QVERIFY(banc.ihm.serial_comm->est_connecte());
    QCOMPARE(banc.ihm.label_etat->text(), QStringLiteral("Connected to port ") + banc.moteur.chemin());
    QVERIFY(banc.ihm.bouton_envoyer->isEnabled());
}

// Three commands are sent, then walked with the arrow keys. Up gives $DS, $C20, $C10 and stays on
// the oldest; Down gives $C20, $DS and then an empty field.
void TestMoniteur::historique()
{
    FenetreConnectee banc(voie_du_test());
    banc.moteur.enregistrer();
    QLineEdit* champ = banc.ihm.line_commande;
    for (const char* commande : {"$C10", "$C20", "$DS"}) {
        QTest::keyClicks(champ, QString::fromLatin1(commande));
        QTest::keyClick(champ, Qt::Key_Return);
    }
    QTest::keyClick(champ, Qt::Key_Up);
    QCOMPARE(champ->text(), QStringLiteral("$DS"));
    QTest::keyClick(champ, Qt::Key_Up);
    QTest::keyClick(champ, Qt::Key_Up);
    QCOMPARE(champ->text(), QStringLiteral("$C10"));
    QTest::keyClick(champ, Qt::Key_Up); // no older one
    QCOMPARE(champ->text(), QStringLiteral("$C10"));
    QTest::keyClick(champ, Qt::Key_Down);
    QCOMPARE(champ->text(), QStringLiteral("$C20"));
    QTest::keyClick(champ, Qt::Key_Down);
    QTest::keyClick(champ, Qt::Key_Down);
    QCOMPARE(champ->text(), QString());
    // A recalled command goes out again.
    QTest::keyClick(champ, Qt::Key_Up);
    QTest::keyClick(champ, Qt::Key_Return);
    // $DS comes twice: typed once, then recalled and sent again.
    QVERIFY(banc.moteur.attendre_recu("$C10\r\n$C20\r\n$DS\r\n$DS\r\n"));
}

void TestMoniteur::lignes_pendant_les_sequences_de_demarrage()
{
    // A motor that never waits sends 576 lines a second (115200 baud's line rate) while the
    // window's thread sleeps through five angle-mode start sequences back to back (2 s, more than
    // the terminal can hold): the terminal refuses nothing, and every line shows, in order.
    if (voie_du_test() != VoiePort::Descripteur)
        QSKIP("only a reader of the link's own reads while the window's thread sleeps");
    FenetreConnectee banc(voie_du_test());
    QStringList recues;
    // The signal hands over the lines as received, before any trimming of the monitor, so all
    // 1,400 can be counted although the view keeps 200.
    connect(&banc.ihm, &MonIHM::lignes_recues, this, [&recues](const QStringList& lignes) { recues += lignes; });
    banc.ihm.radio_angle->click();
    constexpr int total = 1400;
    // Shared between the motor's thread and the window's thread, hence atomic.
    std::atomic<int> refusees = 0;
    std::atomic<bool> parti = false;
    std::thread moteur([&] {
        // 1,400 lines at six per pause make 234 rounds, at least 2.34 s, which outlasts the 2 s of
        // start sequences. They add up to about 38 KB.
        for (int i = 0; i < total;) {
            parti = true;
            // About six lines every 10 ms.
            for (int k = 0; k < 6 && i < total; ++k, ++i) {
                const QByteArray ligne = "L" + QByteArray::number(i) + " SPD 000120 POS 04567\r\n";
                // A line not written in full is counted and not sent again, so one refusal is
                // enough to fail the test.
                if (banc.moteur.essayer_ecrire(ligne) != ligne.size())
                    ++refusees;
            }
            // From the time of this write: after a stall the motor does not catch up in one burst.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    // Waits until the motor's thread runs, so that the sequences overlap the sending.
    while (!parti)
        std::this_thread::yield();
    for (int i = 0; i < 5; ++i) {
        banc.ihm.envoyer_start(); // sleeps 400 ms
        banc.ihm.envoyer_stop();
    }
    // Joined before any check: a failed QCOMPARE returns at once, and destroying a thread that is
    // still joinable ends the program.
    moteur.join();
    // The event loop runs again here and delivers what the link stored during the sleeps.
    QTRY_COMPARE_WITH_TIMEOUT(recues.size(), total, 10000);
    QCOMPARE(refusees.load(), 0);
    for (int i = 0; i < total; ++i)
        QCOMPARE(recues.at(i), QStringLiteral("L%1 SPD 000120 POS 04567").arg(i));
}

QTEST_MAIN(TestMoniteur)
#include "test_moniteur.moc"
