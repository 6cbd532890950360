// The monitor's see-through, read from what the window put on its screen, at the device pixel
// ratio this run was started with (QT_SCALE_FACTOR): away from the text and the frame, it is the
// window's background picture blended with the monitor's fill.

#include "ihm.h"
#include "moniteur_serie.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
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

private slots:
    void initTestCase();
    void transparence_du_moniteur();
    void comme_un_moniteur_translucide();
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
    // Corners and frame included: the see-through the viewport paints itself shows what Qt shows
    // when it repaints the window beneath a translucent viewport; again once the window is resized.
    MonIHM ihm;
    ihm.timer->stop();
    QVERIFY(QTest::qWaitForWindowExposed(&ihm));
    auto* moniteur = static_cast<MoniteurSerie*>(ihm.text_donnees_serie);
    ihm.afficher_lignes_recues({QStringLiteral("vitesse 120"), QStringLiteral("x")});
    auto a_l_ecran = [&ihm, moniteur] {
        moniteur->viewport()->repaint();
        const qreal ratio = ihm.devicePixelRatio();
        const QRect zone(moniteur->mapTo(&ihm, QPoint(0, 0)) * ratio, moniteur->size() * ratio);
        return ihm.screen()->grabWindow(ihm.winId()).toImage().convertToFormat(QImage::Format_RGB32).copy(zone);
    };
    for (const QSize taille : {QSize(), QSize(1500, 900)}) {
        if (taille.isValid()) {
            ihm.showNormal();
            ihm.resize(taille);
            QTRY_COMPARE(ihm.background_label->size(), taille);
        }
        QImage propre;
        QTRY_VERIFY((propre = a_l_ecran(), !propre.isNull()));
        moniteur->voir_a_travers(nullptr);
        QImage translucide;
        QTRY_COMPARE_WITH_TIMEOUT((translucide = a_l_ecran()), propre, 5000);
        moniteur->voir_a_travers(ihm.background_label);
        a_l_ecran(); // painted at this size before the next one
    }
}

QTEST_MAIN(TestPixelsMoniteur)
#include "test_pixels_moniteur.moc"
