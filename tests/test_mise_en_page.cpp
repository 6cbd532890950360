// The monitor's layout, which lays out only the lines it shows, against Qt's own layout of the
// same document in a plain text view of the same style and size: the same places, the same
// wrapping, the same pixels, the same selections; the view at the newest line after a poll, a
// resize, a zoom and End; and the lines in view kept in place while the operator reads back.

#include "lignes_moniteur.h"
#include "mise_en_page_moniteur.h"
#include "moniteur_serie.h"
#include "widgets.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>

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

// What happens to the view once it holds a full history.
enum class Evenement {
    Releves,           // polls while it follows the newest line
    FinApresRemontee,  // End, then the scroll bar dragged to the bottom, after scrolling up
    Redimensionnement, // a resize while it follows, another while scrolled up, then End
    Zoom,              // a zoom while it follows, a zoom and a font while scrolled up, then End
    LignesConsole,     // the console's own lines while scrolled up, then End
    Rognage,           // a poll that trims the oldest lines while scrolled up
};

// Numbered lines, each a pattern of the set in turn behind its number (6 characters).
QStringList numerotees(const QStringList& motifs, int debut, int nombre)
{
    QStringList lignes;
    for (int i = debut; i < debut + nombre; ++i)
        lignes << QStringLiteral("%1 ").arg(i, 5, 10, QLatin1Char('0')) + motifs.at(i % motifs.size());
    return lignes;
}

// ASCII words of every length, `longueur` characters in all.
QString mots(int longueur)
{
    QString texte;
    for (int mot = 0; texte.size() < longueur; ++mot)
        texte += mot % 6 == 5 ? QStringLiteral(" ") : QString(mot % 7 + 1, QLatin1Char('a' + mot % 26));
    return texte.left(longueur).trimmed().leftJustified(longueur, QLatin1Char('z'));
}

// Where the first line in view stands: its text and its top in the viewport.
struct Repere
{
    QString texte;
    qreal y = 0;
};

} // namespace

Q_DECLARE_METATYPE(QList<Lot>)
Q_DECLARE_METATYPE(Evenement)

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
            // A poll scrolls to the newest line; the console's lines only when the view was there.
            if (lot.genre == GenreLigne::Rx)
                reference_->verticalScrollBar()->setValue(reference_->verticalScrollBar()->maximum());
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

    // Where two grabs differ; empty when they are the same, or the same but one pixel higher or
    // lower (after a resize, Qt's own scroll range may end a pixel off the size it lays out).
    static QString ecart_d_image(const QImage& vu, const QImage& attendu, qreal ratio)
    {
        if (vu.size() != attendu.size() || vu.format() != attendu.format())
            return QStringLiteral("the views differ in size or format");
        const std::size_t octets = std::size_t(vu.width()) * std::size_t(vu.depth()) / 8;
        // The first row of `vu` that differs from `attendu` moved down by `decalage` rows, or -1.
        const auto premiere_difference = [&](int decalage) {
            for (int y = std::max(0, decalage); y < std::min(vu.height(), vu.height() + decalage); ++y) {
                if (std::memcmp(vu.constScanLine(y), attendu.constScanLine(y - decalage), octets) != 0)
                    return y;
            }
            return -1;
        };
        const int premiere = premiere_difference(0);
        if (premiere < 0 || premiere_difference(qRound(ratio)) < 0 || premiere_difference(-qRound(ratio)) < 0)
            return {};
        return QStringLiteral("the pixels differ from row %1 on").arg(premiere);
    }

    // A block's top in its view's viewport.
    static qreal dans_la_vue(const QTextEdit* vue, const QTextBlock& bloc)
    {
        return vue->document()->documentLayout()->blockBoundingRect(bloc).top() - vue->verticalScrollBar()->value();
    }

    static QTextBlock bloc_de_texte(const QTextDocument* doc, const QString& texte)
    {
        for (QTextBlock bloc = doc->begin(); bloc.isValid(); bloc = bloc.next()) {
            if (bloc.text() == texte)
                return bloc;
        }
        return {};
    }

    // The first line whose top is in view: the one the operator reads from.
    [[nodiscard]] Repere premiere_en_vue() const
    {
        QTextBlock bloc = moniteur_->cursorForPosition(QPoint(0, 0)).block();
        if (dans_la_vue(moniteur_.get(), bloc) < 0 && bloc.next().isValid())
            bloc = bloc.next();
        return {bloc.text(), dans_la_vue(moniteur_.get(), bloc)};
    }

    // The operator scrolls back a third of the history; the view is painted there.
    Repere remonter()
    {
        QScrollBar* barre = moniteur_->verticalScrollBar();
        barre->setValue(barre->maximum() / 3);
        QApplication::processEvents();
        return premiere_en_vue();
    }

    // Once painted: the monitor at its newest line, whose bottom is where Qt's layout puts it at
    // its own newest line, and the view drawn as Qt draws it. Empty when it is.
    QString ecart_au_bas()
    {
        QApplication::processEvents();
        QScrollBar* barre = moniteur_->verticalScrollBar();
        if (barre->value() != barre->maximum())
            return QStringLiteral("the view is at %1, not at the newest line (%2)").arg(barre->value()).arg(barre->maximum());
        reference_->verticalScrollBar()->setValue(reference_->verticalScrollBar()->maximum());
        const qreal bas = dans_la_vue(moniteur_.get(), moniteur_->document()->lastBlock())
                          + moniteur_->document()->lastBlock().layout()->boundingRect().height();
        const QTextBlock sienne = reference_->document()->lastBlock();
        const qreal attendu = dans_la_vue(reference_.get(), sienne) + sienne.layout()->boundingRect().height();
        if (std::abs(bas - attendu) > 1)
            return QStringLiteral("the newest line's bottom is at %1 in the view, %2 in Qt's").arg(bas).arg(attendu);
        return ecart_d_image(dessin(moniteur_.get()), dessin(reference_.get()), moniteur_->devicePixelRatioF());
    }

    // Once painted: the line that was first in view where it was, and the lines around it drawn
    // as Qt draws them, Qt's view scrolled to show that line at the same place. Empty when they are.
    QString ecart_en_place(const Repere& repere)
    {
        QApplication::processEvents();
        const QTextBlock bloc = bloc_de_texte(moniteur_->document(), repere.texte);
        if (!bloc.isValid())
            return QStringLiteral("the line first in view is gone");
        const qreal y = dans_la_vue(moniteur_.get(), bloc);
        if (std::abs(y - repere.y) > 1)
            return QStringLiteral("the line first in view moved from %1 to %2").arg(repere.y).arg(y);
        QScrollBar* sienne = reference_->verticalScrollBar();
        const QTextBlock autre = bloc_de_texte(reference_->document(), repere.texte);
        sienne->setValue(qRound(sienne->value() + dans_la_vue(reference_.get(), autre) - y));
        return ecart_d_image(dessin(moniteur_.get()), dessin(reference_.get()), moniteur_->devicePixelRatioF());
    }

    // The characters of a received line ("RX: " included) that fill a line of the view exactly.
    static int colonnes()
    {
        const auto terminal = widgets::create_terminal_serie();
        QTextEdit vue;
        vue.setStyleSheet(std::get<1>(terminal)->styleSheet());
        std::apply([](auto*... cree) { (delete cree, ...); }, terminal);
        vue.setFixedSize(560, 300);
        vue.show();
        if (!QTest::qWaitForWindowExposed(&vue))
            return 0;
        for (int i = 0; i < 40; ++i) // the scroll bar shown
            vue.append(lignes_moniteur::rx(QStringLiteral("x")));
        for (int n = 1;; ++n) {
            vue.append(lignes_moniteur::rx(QString(n, QLatin1Char('x'))));
            const QTextBlock bloc = vue.document()->lastBlock();
            vue.document()->documentLayout()->blockBoundingRect(bloc);
            if (bloc.layout()->lineCount() > 1)
                return n - 1 + 4;
        }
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
    void vue_comme_qt_data();
    void vue_comme_qt();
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

void TestMiseEnPage::vue_comme_qt_data()
{
    QTest::addColumn<QStringList>("motifs");
    QTest::addColumn<Evenement>("evenement");
    // In the view's font, a received line of `colonnes` characters just fits; each of these is
    // numbered (6 characters) behind "RX: ".
    const int pleine = colonnes();
    QVERIFY(pleine > 20);
    const QString cjk = QStringLiteral("电机转速每分钟一百二十转，温度正常。");
    const QString arabe = QStringLiteral("سرعة المحرك ١٢٠ دورة في الدقيقة، درجة الحرارة طبيعية");
    const QString hebreu = QStringLiteral("מהירות המנוע 120 סל״ד, הטמפרטורה תקינה והלחץ יציב");
    const QString marques = QStringLiteral("Vitesse de\u0301passe\u0301e a\u0300 120 tr/min: To\u0302\u0301c \u0111o\u0323\u0302 "
                                           "\u0111o\u0323\u0302ng co\u031B, n\u0303 o\u0308 a\u0323\u0302 q\u0307\u0323");
    const QList<std::pair<const char*, QStringList>> jeux = {
        {"short ASCII", {QStringLiteral("vitesse 120 rpm")}},
        {"ASCII that wraps once", {mots(pleine * 3 / 2)}},
        {"ASCII that wraps three times", {mots(pleine * 7 / 2)}},
        {"CJK that wraps", {cjk + cjk + cjk + cjk}},
        {"Arabic", {arabe, arabe + QStringLiteral(" ") + arabe}},
        {"Hebrew", {hebreu, hebreu + QStringLiteral(" ") + hebreu}},
        {"combining marks", {marques, marques + QStringLiteral(" ") + marques}},
        {"a mix", {QStringLiteral("vitesse 120 rpm"), mots(pleine * 2), cjk + cjk, arabe, hebreu, marques}},
        {"a line exactly at the wrap width", {QString(pleine - 10, QLatin1Char('x')), QString(pleine - 9, QLatin1Char('y'))}},
        {"tabs", {QStringLiteral("a\tb\t\tvitesse\t120"), QStringLiteral("\t\t") + mots(pleine * 2)}},
    };
    const QList<std::pair<const char*, Evenement>> evenements = {
        {"polls while following", Evenement::Releves},
        {"End after scrolling up", Evenement::FinApresRemontee},
        {"a resize", Evenement::Redimensionnement},
        {"a zoom and a font", Evenement::Zoom},
        {"the console's lines while scrolled up", Evenement::LignesConsole},
        {"the trim while scrolled up", Evenement::Rognage},
    };
    for (const auto& [jeu, motifs] : jeux) {
        for (const auto& [nom, evenement] : evenements)
            QTest::addRow("%s, %s", jeu, nom) << motifs << evenement;
    }
}

#define SANS_ECART(ecart, etape)                                                                                       \
    do {                                                                                                               \
        const QString texte_ecart = (ecart);                                                                           \
        QVERIFY2(texte_ecart.isEmpty(), qPrintable(QStringLiteral(etape ": ") + texte_ecart));                         \
    } while (false)

// After every poll, resize, zoom and End, the newest line's bottom is where Qt's layout puts it
// and the view is drawn as Qt draws it; while the operator reads back, the line first in view
// stays where it was, whatever heights the layout measures meanwhile.
void TestMiseEnPage::vue_comme_qt()
{
    QFETCH(QStringList, motifs);
    QFETCH(Evenement, evenement);
    creer();
    int suivante = 0;
    const auto releve = [&](int nombre) {
        afficher({{GenreLigne::Rx, numerotees(motifs, suivante, nombre)}});
        suivante += nombre;
    };
    releve(200);
    SANS_ECART(ecart_au_bas(), "a full history");
    QScrollBar* barre = moniteur_->verticalScrollBar();
    const auto les_deux = [this](auto&& faire) {
        faire(static_cast<QTextEdit*>(moniteur_.get()));
        faire(reference_.get());
    };
    switch (evenement) {
    case Evenement::Releves:
        for (const int nombre : {1, 115, 3, 260}) {
            releve(nombre);
            SANS_ECART(ecart_au_bas(), "a poll");
        }
        break;
    case Evenement::FinApresRemontee:
        remonter();
        les_deux([](QTextEdit* vue) { QTest::keyClick(vue, Qt::Key_End); });
        SANS_ECART(ecart_au_bas(), "End");
        remonter();
        barre->setSliderDown(true);
        barre->setSliderPosition(barre->maximum());
        barre->setSliderDown(false);
        SANS_ECART(ecart_au_bas(), "the scroll bar dragged to the bottom");
        break;
    case Evenement::Redimensionnement: {
        les_deux([](QTextEdit* vue) { vue->setFixedSize(480, 260); });
        SANS_ECART(ecart_au_bas(), "a resize while following");
        const Repere repere = remonter();
        les_deux([](QTextEdit* vue) { vue->setFixedSize(560, 300); });
        SANS_ECART(ecart_en_place(repere), "a resize while scrolled up");
        les_deux([](QTextEdit* vue) { QTest::keyClick(vue, Qt::Key_End); });
        SANS_ECART(ecart_au_bas(), "End after the resize");
        break;
    }
    case Evenement::Zoom: {
        // Qt's zoom (Ctrl and the wheel) lays every line out again; a font of another family and
        // size, through the style sheet, breaks them anew.
        les_deux([](QTextEdit* vue) { vue->zoomIn(3); });
        SANS_ECART(ecart_au_bas(), "a zoom while following");
        Repere repere = remonter();
        les_deux([](QTextEdit* vue) { vue->zoomOut(3); });
        SANS_ECART(ecart_en_place(repere), "a zoom while scrolled up");
        repere = premiere_en_vue();
        les_deux([](QTextEdit* vue) {
            QString style = vue->styleSheet();
            vue->setStyleSheet(style.replace(QStringLiteral("font-family: 'Consolas', monospace; font-size: 18px;"),
                                             QStringLiteral("font-family: 'DejaVu Sans'; font-size: 21px;")));
        });
        SANS_ECART(ecart_en_place(repere), "a font changed while scrolled up");
        les_deux([](QTextEdit* vue) { QTest::keyClick(vue, Qt::Key_End); });
        SANS_ECART(ecart_au_bas(), "End after the zoom and the font");
        break;
    }
    case Evenement::LignesConsole: {
        const Repere repere = remonter();
        afficher({{GenreLigne::Info, {QStringLiteral("En attente de /dev/ttyUSB0 (FTDI FT232R, n° A10KX3)")}},
                  {GenreLigne::Erreur, {lignes_moniteur::texte_perte(QStringLiteral("/dev/ttyUSB0"), mots(120))}},
                  {GenreLigne::Tx, {QStringLiteral("$V1500")}}});
        SANS_ECART(ecart_en_place(repere), "the console's lines while scrolled up");
        les_deux([](QTextEdit* vue) { QTest::keyClick(vue, Qt::Key_End); });
        SANS_ECART(ecart_au_bas(), "End after the console's lines");
        break;
    }
    case Evenement::Rognage:
        remonter();
        releve(40);
        SANS_ECART(ecart_au_bas(), "a poll that trims while scrolled up");
        break;
    }
}

QTEST_MAIN(TestMiseEnPage)
#include "test_mise_en_page.moc"
