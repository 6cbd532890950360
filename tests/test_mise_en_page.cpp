// The monitor's layout, which lays out only the lines it shows, against Qt's own layout of the
// same document in a plain text view of the same style and size: the same places, the same
// wrapping, the same pixels, the same selections; and the view at the newest line after a poll.

#include "lignes_moniteur.h"
#include "mise_en_page_moniteur.h"
#include "moniteur_serie.h"
#include "widgets.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <memory>

namespace {

// What goes into both views: received lines by polls, and single lines of the other kinds.
struct Lot
{
    GenreLigne genre = GenreLigne::Rx;
    QStringList lignes;
};

QStringList recues(int debut, int nombre, int longueur)
{
    QStringList lignes;
    for (int i = debut; i < debut + nombre; ++i) {
        QString ligne = QStringLiteral("VIT %1").arg(i, 14, 10, QLatin1Char('0'));
        // Long lines in words, so that they wrap at word boundaries as well as anywhere.
        for (int mot = 0; ligne.size() < longueur; ++mot)
            ligne += mot % 7 == 0 ? QStringLiteral(" ") : QString(mot % 5 + 1, QLatin1Char('a' + mot % 26));
        lignes << ligne.left(longueur);
    }
    return lignes;
}

} // namespace

Q_DECLARE_METATYPE(QList<Lot>)

class TestMiseEnPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<MoniteurSerie> moniteur_;
    std::unique_ptr<QTextEdit> reference_; // Qt's own layout

    // Both views, side by side, of the monitor's style and of the same size.
    void creer()
    {
        moniteur_.reset(static_cast<MoniteurSerie*>(std::get<1>(widgets::create_terminal_serie())));
        reference_ = std::make_unique<QTextEdit>();
        reference_->setStyleSheet(moniteur_->styleSheet());
        reference_->setReadOnly(true);
        reference_->setUndoRedoEnabled(false);
        for (QTextEdit* vue : {static_cast<QTextEdit*>(moniteur_.get()), reference_.get()}) {
            vue->setFixedSize(560, 300);
            vue->show();
        }
        QVERIFY(QTest::qWaitForWindowExposed(moniteur_.get()));
        QVERIFY(QTest::qWaitForWindowExposed(reference_.get()));
        QVERIFY(qobject_cast<MiseEnPageMoniteur*>(moniteur_->document()->documentLayout()));
        QVERIFY(!qobject_cast<MiseEnPageMoniteur*>(reference_->document()->documentLayout()));
    }

    // The monitor as the window feeds it; Qt's view line by line, trimmed and scrolled down.
    void afficher(const QList<Lot>& lots)
    {
        for (const Lot& lot : lots) {
            if (lot.genre == GenreLigne::Rx)
                moniteur_->afficher_lignes_recues(lot.lignes);
            else
                moniteur_->afficher_ligne(lot.genre, lot.lignes.first());
            for (const QString& ligne : lot.lignes) {
                switch (lot.genre) {
                case GenreLigne::Rx:
                    reference_->append(lignes_moniteur::rx(ligne.trimmed()));
                    break;
                case GenreLigne::Tx:
                    reference_->append(lignes_moniteur::tx(ligne));
                    break;
                case GenreLigne::Erreur:
                    reference_->append(lignes_moniteur::erreur(ligne));
                    break;
                case GenreLigne::Info:
                    reference_->append(lignes_moniteur::info(ligne));
                    break;
                }
                QTextDocument* doc = reference_->document();
                if (lot.genre == GenreLigne::Rx && doc->blockCount() > MoniteurSerie::LIGNES_MAX) {
                    QTextCursor coupe(doc);
                    coupe.setPosition(doc->findBlockByNumber(doc->blockCount() - MoniteurSerie::LIGNES_MAX).position(),
                                      QTextCursor::KeepAnchor);
                    coupe.removeSelectedText();
                }
            }
            QScrollBar* barre = reference_->verticalScrollBar();
            barre->setValue(barre->maximum());
        }
        QCOMPARE(moniteur_->toPlainText(), reference_->toPlainText());
    }

    void defiler(int valeur)
    {
        moniteur_->verticalScrollBar()->setValue(valeur);
        reference_->verticalScrollBar()->setValue(valeur);
    }

    // The view as drawn: its viewport alone, the scroll bars aside.
    static QImage dessin(QTextEdit* vue)
    {
        return vue->viewport()->grab().toImage();
    }

    static void lots_data()
    {
        QTest::addColumn<QList<Lot>>("lots");
        QTest::newRow("short lines, one poll at 576 lines/s on a full history")
            << QList<Lot>{{GenreLigne::Rx, recues(0, 200, 20)}, {GenreLigne::Rx, recues(200, 115, 20)}};
        QTest::newRow("a poll at 5,760 lines/s, more than the cap")
            << QList<Lot>{{GenreLigne::Rx, recues(0, 50, 20)}, {GenreLigne::Rx, recues(50, 1152, 20)}};
        QTest::newRow("every kind of line, some not ASCII")
            << QList<Lot>{{GenreLigne::Rx, recues(0, 30, 20)},
                          {GenreLigne::Tx, {QStringLiteral("$V1500")}},
                          {GenreLigne::Rx, {QStringLiteral("température 23 °C, ok"), QStringLiteral("Ω ∑ 漢字 \U0001F600")}},
                          {GenreLigne::Erreur, {lignes_moniteur::TEXTE_NON_CONNECTE}},
                          {GenreLigne::Info, {QStringLiteral("Reconnecté au port /dev/ttyUSB0")}},
                          {GenreLigne::Rx, recues(30, 3, 20)}};
        QTest::newRow("lines that just fit and just wrap")
            << QList<Lot>{{GenreLigne::Rx, recues(0, 20, 40)}, {GenreLigne::Rx, recues(20, 20, 45)},
                          {GenreLigne::Rx, recues(40, 20, 50)}, {GenreLigne::Rx, recues(60, 20, 55)}};
        QTest::newRow("lines of 4 KB")
            << QList<Lot>{{GenreLigne::Rx, recues(0, 12, 20)}, {GenreLigne::Rx, recues(12, 10, 4094)},
                          {GenreLigne::Rx, recues(22, 2, 20)}, {GenreLigne::Rx, recues(24, 10, 4094)}};
    }

private slots:
    void au_plus_recent_data() { lots_data(); }
    void au_plus_recent();
    void comme_qt_data() { lots_data(); }
    void comme_qt();
    void curseur_ou_dessine_data();
    void curseur_ou_dessine();
    void selection_hors_ecran_data();
    void selection_hors_ecran();
    void pas_plus_que_montre();
    void barre_immobile_a_historique_plein();
};

// After every poll, the newest line's bottom is the viewport's bottom, less the document's margin:
// where Qt's own layout puts it.
void TestMiseEnPage::au_plus_recent()
{
    QFETCH(QList<Lot>, lots);
    creer();
    for (const Lot& lot : lots) {
        afficher({lot});
        QScrollBar* barre = moniteur_->verticalScrollBar();
        QCOMPARE(barre->value(), barre->maximum());
        const QRectF derniere
            = moniteur_->document()->documentLayout()->blockBoundingRect(moniteur_->document()->lastBlock());
        // Within the pixel that an integer scroll position leaves.
        const qreal ecart = derniere.bottom() + moniteur_->document()->documentMargin() - barre->value()
                            - moniteur_->viewport()->height();
        QVERIFY2(ecart >= 0 && ecart < 1, qPrintable(QString::number(ecart)));
        QApplication::processEvents(); // painted, and nothing moves when it is
        QCOMPARE(barre->value(), barre->maximum());
        QCOMPARE(moniteur_->document()->documentLayout()->blockBoundingRect(moniteur_->document()->lastBlock()), derniere);
        // The newest lines drawn where Qt draws them.
        QCOMPARE(dessin(moniteur_.get()), dessin(reference_.get()));
    }
}

// Every block where Qt's layout puts it, broken into as many lines, and the view drawn the same
// at the newest line, at the oldest and half-way.
void TestMiseEnPage::comme_qt()
{
    QFETCH(QList<Lot>, lots);
    creer();
    afficher(lots);
    QCOMPARE(dessin(moniteur_.get()), dessin(reference_.get()));

    const QAbstractTextDocumentLayout* nous = moniteur_->document()->documentLayout();
    const QAbstractTextDocumentLayout* qt = reference_->document()->documentLayout();
    for (QTextBlock bloc = moniteur_->document()->begin(), autre = reference_->document()->begin(); bloc.isValid();
         bloc = bloc.next(), autre = autre.next()) {
        QCOMPARE(nous->blockBoundingRect(bloc), qt->blockBoundingRect(autre));
        QCOMPARE(bloc.layout()->lineCount(), autre.layout()->lineCount());
    }
    // Every block laid out now: the scroll range is Qt's, wherever the view goes.
    QCOMPARE(nous->documentSize(), qt->documentSize());
    QCOMPARE(moniteur_->verticalScrollBar()->maximum(), reference_->verticalScrollBar()->maximum());
    defiler(0);
    QCOMPARE(dessin(moniteur_.get()), dessin(reference_.get()));
    defiler(reference_->verticalScrollBar()->maximum() / 2);
    QCOMPARE(dessin(moniteur_.get()), dessin(reference_.get()));
}

void TestMiseEnPage::curseur_ou_dessine_data()
{
    QTest::addColumn<int>("longueur");
    QTest::newRow("short lines") << 20;
    QTest::newRow("lines of 300 characters") << 300;
}

// At a line scrolled into view (never laid out before), cursorRect and cursorForPosition agree with
// where Qt draws it, and with each other.
void TestMiseEnPage::curseur_ou_dessine()
{
    QFETCH(int, longueur);
    creer();
    afficher({{GenreLigne::Rx, recues(0, 200, longueur)}});
    QApplication::processEvents();
    moniteur_->verticalScrollBar()->setValue(moniteur_->verticalScrollBar()->maximum() / 3);
    QApplication::processEvents();
    // Qt's view placed so that the block in the middle of ours is where ours draws it; above it,
    // estimated heights may differ.
    const QTextBlock bloc = moniteur_->cursorForPosition(moniteur_->viewport()->rect().center()).block();
    const QTextBlock autre = reference_->document()->findBlockByNumber(bloc.blockNumber());
    const qreal ecart = moniteur_->document()->documentLayout()->blockBoundingRect(bloc).top()
                        - reference_->document()->documentLayout()->blockBoundingRect(autre).top();
    reference_->verticalScrollBar()->setValue(moniteur_->verticalScrollBar()->value() - qRound(ecart));
    QCOMPARE(reference_->verticalScrollBar()->value(), moniteur_->verticalScrollBar()->value() - qRound(ecart));
    QApplication::processEvents();
    QCOMPARE(dessin(moniteur_.get()), dessin(reference_.get()));
    // Places in the middle of the view: the start, the middle and the end of a line.
    const QTextCursor milieu = reference_->cursorForPosition(reference_->viewport()->rect().center());
    for (const int position : {milieu.block().position(), milieu.position(),
                               milieu.block().position() + milieu.block().length() - 1}) {
        QTextCursor curseur(moniteur_->document());
        curseur.setPosition(position);
        QTextCursor sien(reference_->document());
        sien.setPosition(position);
        const QRect rect = moniteur_->cursorRect(curseur);
        QCOMPARE(rect, reference_->cursorRect(sien));
        QCOMPARE(moniteur_->cursorForPosition(rect.center()).position(), position);
    }
}

void TestMiseEnPage::selection_hors_ecran_data()
{
    QTest::addColumn<int>("longueur");
    QTest::newRow("short lines") << 20;
    QTest::newRow("lines that wrap") << 130;
}

// Pressed on a line at the top, released near the newest once the view was scrolled there without
// a paint: every line between was never drawn, and the copy holds exactly their text. The same
// selection made with the keyboard's Down, which goes by lines as laid out.
void TestMiseEnPage::selection_hors_ecran()
{
    QFETCH(int, longueur);
    creer();
    afficher({{GenreLigne::Rx, recues(0, 200, longueur)}});
    defiler(0);
    QApplication::processEvents();
    const qint64 avant = moniteur_->mise_en_page()->mises_en_page();
    const QPoint depart(40, 30);
    const QPoint arrivee(100, moniteur_->viewport()->height() - 30);
    for (QTextEdit* vue : {static_cast<QTextEdit*>(moniteur_.get()), reference_.get()}) {
        QTest::mousePress(vue->viewport(), Qt::LeftButton, {}, depart);
        vue->verticalScrollBar()->setValue(vue->verticalScrollBar()->maximum());
        QMouseEvent mouvement(QEvent::MouseMove, arrivee, vue->viewport()->mapToGlobal(arrivee), Qt::NoButton,
                              Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vue->viewport(), &mouvement);
        QTest::mouseRelease(vue->viewport(), Qt::LeftButton, {}, arrivee);
    }
    // Only the lines around the press and the release were laid out.
    QVERIFY2(moniteur_->mise_en_page()->mises_en_page() - avant < 40,
             qPrintable(QString::number(moniteur_->mise_en_page()->mises_en_page() - avant)));
    const QTextCursor selection = moniteur_->textCursor();
    QVERIFY(selection.hasSelection());
    QCOMPARE(selection.selectionStart(), reference_->textCursor().selectionStart());
    QCOMPARE(selection.selectionEnd(), reference_->textCursor().selectionEnd());
    QVERIFY(selection.selectedText().count(QChar::ParagraphSeparator) > 150);
    moniteur_->copy();
    const QString attendu = moniteur_->toPlainText().mid(selection.selectionStart(),
                                                         selection.selectionEnd() - selection.selectionStart());
    QCOMPARE(QApplication::clipboard()->text(), attendu);

    // By laid-out lines: Down from the first line, 150 times, as in Qt's layout.
    QTextCursor nous(moniteur_->document());
    QTextCursor qt(reference_->document());
    for (QTextCursor* curseur : {&nous, &qt}) {
        curseur->setPosition(5);
        curseur->movePosition(QTextCursor::Down, QTextCursor::KeepAnchor, 150);
    }
    QCOMPARE(nous.position(), qt.position());
    QCOMPARE(nous.selectedText(), qt.selectedText());
}

// A poll of a hundred lines into a view of eight lays out about the lines shown, not the hundred.
void TestMiseEnPage::pas_plus_que_montre()
{
    creer();
    afficher({{GenreLigne::Rx, recues(0, 200, 20)}});
    QApplication::processEvents();
    const qint64 avant = moniteur_->mise_en_page()->mises_en_page();
    afficher({{GenreLigne::Rx, recues(200, 115, 20)}});
    QApplication::processEvents();
    const qint64 faites = moniteur_->mise_en_page()->mises_en_page() - avant;
    QVERIFY2(faites > 0 && faites < 30, qPrintable(QString::number(faites)));
}

// A poll that appends as many lines as it trims ends at the size it started from: the scroll bar,
// and the window's background beneath it, are not redrawn for the sizes passed through.
void TestMiseEnPage::barre_immobile_a_historique_plein()
{
    creer();
    afficher({{GenreLigne::Rx, recues(0, 200, 20)}});
    // Twice: the first round's layout requests post the paints.
    QApplication::processEvents();
    QApplication::processEvents();
    QScrollBar* barre = moniteur_->verticalScrollBar();
    QVERIFY(barre->isVisible());
    const int maximum = barre->maximum();

    struct Peintures : QObject
    {
        QHash<QObject*, int> nombre;
        bool eventFilter(QObject* objet, QEvent* evenement) override
        {
            if (evenement->type() == QEvent::Paint)
                ++nombre[objet];
            return false;
        }
    } peintures;
    barre->installEventFilter(&peintures);
    moniteur_->viewport()->installEventFilter(&peintures);
    afficher({{GenreLigne::Rx, recues(200, 115, 20)}});
    QApplication::processEvents();
    QApplication::processEvents();
    QCOMPARE(peintures.nombre.value(moniteur_->viewport()), 1);
    QCOMPARE(peintures.nombre.value(barre), 0);
    QCOMPARE(barre->maximum(), maximum);
    QCOMPARE(barre->value(), maximum);
}

QTEST_MAIN(TestMiseEnPage)
#include "test_mise_en_page.moc"
