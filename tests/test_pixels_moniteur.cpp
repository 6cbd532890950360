// The monitor's see-through, read from what the window put on its screen, at the device pixel
// ratio this run was started with (QT_SCALE_FACTOR): away from the text and the frame, it is the
// window's background picture blended with the monitor's fill; everywhere, it is what a translucent
// view shows, also once the text scrolled, the window went to a screen of another scale or the
// monitor's style changed. With two screens of different scales (QT_SCREEN_SCALE_FACTORS), the
// window is moved from one to the other.

#include "fenetre_test.h"
#include "moniteur_serie.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <cstdlib>

namespace {

// The monitor's fill, rgba(236, 240, 243, 230), from its style sheet.
constexpr int FOND_R = 236, FOND_V = 240, FOND_B = 243, FOND_ALPHA = 230;
constexpr int TOLERANCE = 3; // rounding of the blend in the window's pixel format

} // namespace

class TestPixelsMoniteur : public QObject
{
    Q_OBJECT

private:
    // The background picture as the window shows it: scaled to the window at its device pixel ratio.
    static QImage fond_attendu(const MonIHM& ihm)
    {
        const QPixmap source = ihm.background_label->pixmap();
        const QSize taille = ihm.background_label->size() * ihm.devicePixelRatio();
        return source.toImage().scaled(taille, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    // Pixels of `zone` (the viewport's logical coordinates) that differ from the picture beneath
    // blended with the fill; empty when every pixel matches.
    static QString ecarts(MonIHM& ihm, const QRect& zone)
    {
        const qreal ratio = ihm.devicePixelRatio();
        const QImage ecran = ihm.screen()->grabWindow(ihm.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage fond = fond_attendu(ihm).convertToFormat(QImage::Format_RGB32);
        const QPoint origine = ihm.text_donnees_serie->viewport()->mapTo(&ihm, QPoint(0, 0));
        const QRect dans_la_fenetre = zone.translated(origine);
        const QRect pixels(QPoint(qCeil(dans_la_fenetre.left() * ratio), qCeil(dans_la_fenetre.top() * ratio)),
                           QPoint(qFloor(dans_la_fenetre.right() * ratio), qFloor(dans_la_fenetre.bottom() * ratio)));
        if (!ecran.rect().contains(pixels) || !fond.rect().contains(pixels))
            return QStringLiteral("screen %1x%2 does not hold the zone").arg(ecran.width()).arg(ecran.height());
        int differents = 0;
        QString premier;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QRgb dessous = fond.pixel(x, y);
                auto melange = [](int fill, int beneath) {
                    return (fill * FOND_ALPHA + beneath * (255 - FOND_ALPHA) + 127) / 255;
                };
                const QRgb vu = ecran.pixel(x, y);
                const bool pareil = std::abs(qRed(vu) - melange(FOND_R, qRed(dessous))) <= TOLERANCE
                                    && std::abs(qGreen(vu) - melange(FOND_V, qGreen(dessous))) <= TOLERANCE
                                    && std::abs(qBlue(vu) - melange(FOND_B, qBlue(dessous))) <= TOLERANCE;
                if (!pareil && differents++ == 0)
                    premier = QStringLiteral("(%1, %2): %3").arg(x).arg(y).arg(vu, 8, 16);
            }
        }
        if (differents == 0)
            return {};
        return QStringLiteral("%1 of %2 pixels differ, first at %3")
            .arg(differents)
            .arg(pixels.width() * pixels.height())
            .arg(premier);
    }

    // Where two grabs differ; empty when they are the same.
    static QString difference(const QImage& vu, const QImage& attendu)
    {
        if (vu.size() != attendu.size())
            return QStringLiteral("%1x%2 pixels for %3x%4")
                .arg(vu.width())
                .arg(vu.height())
                .arg(attendu.width())
                .arg(attendu.height());
        int differents = 0;
        QString premier;
        for (int y = 0; y < vu.height(); ++y) {
            for (int x = 0; x < vu.width(); ++x) {
                if (vu.pixel(x, y) != attendu.pixel(x, y) && differents++ == 0)
                    premier = QStringLiteral("(%1, %2): %3 for %4")
                                  .arg(x)
                                  .arg(y)
                                  .arg(vu.pixel(x, y), 8, 16)
                                  .arg(attendu.pixel(x, y), 8, 16);
            }
        }
        if (differents == 0)
            return {};
        return QStringLiteral("%1 of %2 pixels differ, first at %3").arg(differents).arg(vu.width() * vu.height()).arg(premier);
    }

    // Corners and frame included: the see-through the viewport paints itself shows what Qt shows
    // when it repaints the window beneath a translucent viewport. Empty when it does.
    static QString ecart_au_translucide(MonIHM& ihm)
    {
        auto* moniteur = static_cast<MoniteurSerie*>(ihm.text_donnees_serie);
        const QImage vu = moniteur_a_l_ecran(ihm);
        moniteur->voir_a_travers(nullptr);
        QString ecart;
        const QDeadlineTimer echeance(2000); // the translucent repaint is at once; some slack for the server
        while (!(ecart = difference(vu, moniteur_a_l_ecran(ihm))).isEmpty() && !echeance.hasExpired())
            QTest::qWait(50);
        moniteur->voir_a_travers(ihm.background_label);
        moniteur_a_l_ecran(ihm); // painted again as it was before the next step
        return ecart;
    }

private slots:
    void initTestCase();
    void transparence_du_moniteur();
    void comme_un_moniteur_translucide();
    void defilement_sans_repeindre();
    void polls_sans_trace_data();
    void polls_sans_trace();
    void changement_d_ecran();
    void changement_de_style();
    void defilement_de_la_fenetre();
};

void TestPixelsMoniteur::initTestCase()
{
    qInfo("device pixel ratio %g", qApp->devicePixelRatio());
}

void TestPixelsMoniteur::transparence_du_moniteur()
{
    MonIHM ihm;
    ihm.timer->stop();
    QVERIFY(QTest::qWaitForWindowExposed(&ihm));
    QVERIFY2(!ihm.background_label->pixmap().isNull(), "the window's background picture was not found");
    QTextEdit* moniteur = ihm.text_donnees_serie;
    // Where the screen is smaller than the window's content (scale 2), the content scrolls: the
    // monitor is brought into view first.
    if (auto* zone = ihm.findChild<QScrollArea*>()) {
        auto en_vue = [zone, moniteur] {
            const QRect ici(moniteur->mapTo(zone->widget(), QPoint(0, 0)), moniteur->size());
            zone->ensureVisible(ici.center().x(), ici.center().y(), ici.width() / 2 + 1, ici.height() / 2 + 1);
            return zone->viewport()->rect().contains(QRect(moniteur->mapTo(zone->viewport(), QPoint(0, 0)), moniteur->size()));
        };
        QTRY_VERIFY(en_vue());
    }
    ihm.afficher_lignes_recues({QStringLiteral("vitesse 120"), QStringLiteral("x"), QStringLiteral("vitesse 0")});

    // The lower half of the viewport holds no text; the rounded frame stays out of the zone.
    const QSize vue = moniteur->viewport()->size();
    const int marge = 14;
    const QRect bas(marge, vue.height() / 2, vue.width() - 2 * marge - moniteur->verticalScrollBar()->width(),
                    vue.height() / 2 - marge);
    QVERIFY(bas.isValid());
    QTRY_COMPARE_WITH_TIMEOUT(ecarts(ihm, bas), QString(), 5000);

    // The operator selects one line: Qt repaints only that strip, which must match too.
    const QTextBlock ligne = moniteur->document()->findBlockByNumber(1);
    QTextCursor selection(ligne);
    selection.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    moniteur->setTextCursor(selection);
    const QRectF bloc = moniteur->document()->documentLayout()->blockBoundingRect(ligne);
    const int haut = qCeil(bloc.top()) - moniteur->verticalScrollBar()->value();
    const QRect bande(200, haut + 2, bas.width() - 200 + marge, qFloor(bloc.height()) - 4);
    QVERIFY(bande.isValid());
    QTRY_COMPARE_WITH_TIMEOUT(ecarts(ihm, bande), QString(), 5000);
    QCOMPARE(ecarts(ihm, bas), QString());
}

void TestPixelsMoniteur::comme_un_moniteur_translucide()
{
    // Again once the window is resized.
    MonIHM ihm;
    ihm.timer->stop();
    QVERIFY(QTest::qWaitForWindowExposed(&ihm));
    ihm.afficher_lignes_recues({QStringLiteral("vitesse 120"), QStringLiteral("x")});
    const QString ecart = ecart_au_translucide(ihm);
    QVERIFY2(ecart.isEmpty(), qPrintable(QStringLiteral("see-through unlike a translucent view: ") + ecart));
    ihm.showNormal();
    ihm.resize(1500, 900);
    QTRY_COMPARE(ihm.background_label->size(), QSize(1500, 900));
    const QString apres = ecart_au_translucide(ihm);
    QVERIFY2(apres.isEmpty(), qPrintable(QStringLiteral("see-through unlike a translucent view once resized: ") + apres));
}

void TestPixelsMoniteur::defilement_sans_repeindre()
{
    // The text scrolls over a still picture: what Qt paints for a scroll by itself, without a
    // repaint forced, is what a whole repaint gives. A scroll that moves the viewport's pixels
    // drags the picture beneath along with the text.
    MonIHM ihm;
    ihm.timer->stop();
    QVERIFY(QTest::qWaitForWindowExposed(&ihm));
    QStringList lignes;
    for (int i = 1; i <= 60; ++i)
        lignes << QStringLiteral("L%1 vitesse 120 rpm").arg(i);
    ihm.afficher_lignes_recues(lignes);
    QScrollBar* barre = ihm.text_donnees_serie->verticalScrollBar();
    QVERIFY(barre->maximum() > 37);
    const QImage avant = moniteur_a_l_ecran(ihm);
    barre->setValue(barre->maximum() - 37);
    QTRY_VERIFY(moniteur_a_l_ecran(ihm, false) != avant);
    QTest::qWait(100); // whatever else the scroll asked to paint
    const QImage defile = moniteur_a_l_ecran(ihm, false);
    const QString ecart = difference(defile, moniteur_a_l_ecran(ihm));
    QVERIFY2(ecart.isEmpty(), qPrintable(QStringLiteral("scrolled back 37 px, the screen is not what a repaint gives: ") + ecart));
}

void TestPixelsMoniteur::polls_sans_trace_data()
{
    // Polls of received lines, as lists; "TX" stands for a command sent between two polls, "CLEAR"
    // for the Clear button, "SELECT" and "DESELECT" for a selection dragged with the mouse and a
    // click that lets it go.
    QTest::addColumn<QList<QStringList>>("releves");
    const auto lignes = [](int debut, int nombre, int longueur) {
        QStringList lot;
        for (int i = debut; i < debut + nombre; ++i)
            lot << QStringLiteral("L%1 ").arg(i) + QString(longueur, QLatin1Char('w'));
        return lot;
    };
    // At a full history of lines of one height, a poll leaves the document's size as it was, and
    // only the lines' own repaint clears the longer ones it replaces, all of them at 200 lines.
    QTest::newRow("short lines after long ones that fit, at a full history")
        << QList<QStringList>{lignes(0, 200, 40), lignes(200, 200, 1), lignes(400, 60, 20)};
    QStringList latines;
    for (int i = 0; i < 60; ++i)
        latines << QStringLiteral("L%1 température élevée à Besançon, °C ± ½").arg(i);
    QTest::newRow("short lines after text beyond ASCII")
        << QList<QStringList>{lignes(0, 200, 1), latines, lignes(260, 200, 1)};
    QTest::newRow("short lines after lines that wrap")
        << QList<QStringList>{lignes(0, 200, 10), lignes(200, 60, 300), lignes(260, 60, 5)};
    QTest::newRow("a command's line between polls")
        << QList<QStringList>{lignes(0, 200, 30), {QStringLiteral("TX")}, lignes(200, 3, 1), lignes(203, 60, 1)};
    // The monitor's "Waiting for data..." is drawn across the view while it is empty: the first
    // short lines replace it, at start and after the Clear button.
    QTest::newRow("short lines into the empty monitor, at start and once cleared")
        << QList<QStringList>{lignes(0, 2, 1), {QStringLiteral("CLEAR")}, lignes(2, 2, 1)};
    // A selection drawn across the lines, held through polls, then let go.
    QTest::newRow("a selection held through polls, then let go")
        << QList<QStringList>{lignes(0, 200, 30), {QStringLiteral("SELECT")}, lignes(200, 3, 1),
                              {QStringLiteral("DESELECT")}, lignes(203, 3, 1), lignes(206, 3, 1)};
}

// Each poll repaints only as far right as the lines it shows and those it replaces reach: what the
// screen shows then, without a repaint forced, is what a whole repaint gives.
void TestPixelsMoniteur::polls_sans_trace()
{
    QFETCH(QList<QStringList>, releves);
    MonIHM ihm;
    ihm.timer->stop();
    QVERIFY(QTest::qWaitForWindowExposed(&ihm));
    auto* moniteur = static_cast<MoniteurSerie*>(ihm.text_donnees_serie);
    moniteur_a_l_ecran(ihm);
    for (const QStringList& releve : releves) {
        QWidget* vue = moniteur->viewport();
        if (releve == QStringList{QStringLiteral("CLEAR")}) {
            ihm.effacer_donnees_serie();
        } else if (releve == QStringList{QStringLiteral("SELECT")}) {
            QTest::mousePress(vue, Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseMove(vue, QPoint(vue->width() - 5, vue->height() / 2));
            QTest::mouseRelease(vue, Qt::LeftButton, {}, QPoint(vue->width() - 5, vue->height() / 2));
            QVERIFY(moniteur->textCursor().hasSelection());
        } else if (releve == QStringList{QStringLiteral("DESELECT")}) {
            QTest::mouseClick(vue, Qt::LeftButton, {}, QPoint(5, vue->height() - 5));
            QVERIFY(!moniteur->textCursor().hasSelection());
        } else if (releve == QStringList{QStringLiteral("TX")}) {
            moniteur->afficher_ligne(GenreLigne::Tx, QStringLiteral("$V1500 with a long tail of words to the right"));
        } else {
            ihm.afficher_lignes_recues(releve);
        }
        QTest::qWait(100); // the poll's paint, as the event loop does it
        const QImage vu = moniteur_a_l_ecran(ihm, false);
        const QString ecart = difference(vu, moniteur_a_l_ecran(ihm));
        QVERIFY2(ecart.isEmpty(), qPrintable(QStringLiteral("after a poll of %1 lines: ").arg(releve.size()) + ecart));
    }
}

void TestPixelsMoniteur::changement_d_ecran()
{
    // From a screen of one scale to one of another and back: the see-through is composed again at
    // the new scale. The window keeps its logical size, so only the scale tells the two apart.
    const QList<QScreen*> ecrans = QGuiApplication::screens();
    QScreen* autre = nullptr;
    for (QScreen* ecran : ecrans) {
        if (ecran->devicePixelRatio() != ecrans.first()->devicePixelRatio())
            autre = ecran;
    }
    if (!autre)
        QSKIP("one scale only: run on two screens of different scales");
    MonIHM ihm;
    ihm.timer->stop();
    ihm.setWindowState(Qt::WindowNoState);
    ihm.resize(1500, 900);
    QVERIFY(QTest::qWaitForWindowExposed(&ihm));
    QTRY_COMPARE(ihm.background_label->size(), QSize(1500, 900));
    ihm.afficher_lignes_recues({QStringLiteral("vitesse 120"), QStringLiteral("x")});
    const QString ecart = ecart_au_translucide(ihm);
    QVERIFY2(ecart.isEmpty(), qPrintable(QStringLiteral("see-through unlike a translucent view: ") + ecart));
    for (QScreen* ecran : {autre, ecrans.first()}) {
        const QSize taille = ihm.text_donnees_serie->viewport()->size();
        // Xvfb's screens are X screens of their own: a window goes from one to the other as a
        // new native window, hidden and shown again.
        ihm.hide();
        ihm.setScreen(ecran);
        ihm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ihm));
        QTRY_COMPARE(ihm.devicePixelRatio(), ecran->devicePixelRatio());
        QCOMPARE(ihm.text_donnees_serie->viewport()->size(), taille);
        const QString apres = ecart_au_translucide(ihm);
        QVERIFY2(apres.isEmpty(), qPrintable(QStringLiteral("see-through unlike a translucent view once moved to a "
                                                            "screen of scale %1: ")
                                                 .arg(ecran->devicePixelRatio())
                                             + apres));
    }
}

void TestPixelsMoniteur::changement_de_style()
{
    // The monitor's fill changes through its style sheet once its see-through was painted.
    MonIHM ihm;
    ihm.timer->stop();
    QVERIFY(QTest::qWaitForWindowExposed(&ihm));
    ihm.afficher_lignes_recues({QStringLiteral("vitesse 120"), QStringLiteral("x")});
    QTextEdit* moniteur = ihm.text_donnees_serie;
    moniteur_a_l_ecran(ihm);
    QString style = moniteur->styleSheet();
    QVERIFY(style.contains(QStringLiteral("rgba(236, 240, 243, 230)")));
    moniteur->setStyleSheet(style.replace(QStringLiteral("rgba(236, 240, 243, 230)"), QStringLiteral("rgba(250, 200, 150, 180)")));
    const QString ecart = ecart_au_translucide(ihm);
    QVERIFY2(ecart.isEmpty(), qPrintable(QStringLiteral("see-through unlike a translucent view once the monitor's "
                                                        "style sheet changed its fill: ")
                                         + ecart));
}

void TestPixelsMoniteur::defilement_de_la_fenetre()
{
    // The window smaller than its content: the content scrolls, the monitor moves over the
    // still background picture and keeps its size.
    MonIHM ihm;
    ihm.timer->stop();
    ihm.setWindowState(Qt::WindowNoState);
    ihm.resize(640, 400);
    QVERIFY(QTest::qWaitForWindowExposed(&ihm));
    ihm.afficher_lignes_recues({QStringLiteral("vitesse 120"), QStringLiteral("x")});
    auto* zone = ihm.findChild<QScrollArea*>();
    QVERIFY(zone);
    QScrollBar* barre = zone->verticalScrollBar();
    QVERIFY2(barre->maximum() > 0, "the content does not scroll");
    QTRY_VERIFY(ihm.text_donnees_serie->visibleRegion().boundingRect().height() > 40);
    moniteur_a_l_ecran(ihm);
    const QPoint avant = ihm.text_donnees_serie->mapTo(&ihm, QPoint(0, 0));
    barre->setValue(qMin(barre->maximum(), 23));
    QVERIFY(ihm.text_donnees_serie->mapTo(&ihm, QPoint(0, 0)) != avant);
    QTest::qWait(100);
    const QString ecart = ecart_au_translucide(ihm);
    QVERIFY2(ecart.isEmpty(), qPrintable(QStringLiteral("see-through unlike a translucent view once the window's content scrolled: ") + ecart));
}

QTEST_MAIN(TestPixelsMoniteur)
#include "test_pixels_moniteur.moc"
