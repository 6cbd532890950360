/*
 * Shows an empty speed/time chart and turns mouse input into new ranges for its two axes. Pointer
 * positions become fractions of the plot area, and zoom, pan and framing are computed from those
 * fractions and each axis's current range. The handlers accept their events without calling the
 * base class, so the chart's own mouse handling never sees them. Between press and release the
 * state is the band's visibility or deplacement_.
 */
#include "graphe_vitesse.h"

#include <QChart>
#include <QMouseEvent>
#include <QRubberBand>
#include <QValueAxis>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

QValueAxis* axe_graphe(const QString& titre, double maximum)
{
    auto* axe = new QValueAxis;
    QFont police_titre = axe->titleFont();
    police_titre.setPointSize(12);
    axe->setTitleText(titre);
    axe->setTitleFont(police_titre);
    axe->setTitleBrush(Qt::white);
    axe->setLabelsColor(Qt::white);
    axe->setGridLineVisible(true);
    axe->setRange(0, maximum);
    // Lower limit 0: whatever zoom or pan moved the view below it shifts back, keeping the span.
    QObject::connect(axe, &QValueAxis::rangeChanged, axe, [axe](qreal min, qreal max) {
        // Setting the range emits the signal again, but with a minimum of 0, so it stops there. A
        // pan to -5..95 ends as 0..100.
        if (min < 0)
            axe->setRange(0, max - min);
    });
    return axe;
}

} // namespace

GraphVitesse::GraphVitesse(QWidget* parent)
    : QChartView(parent)
{
    auto* graphe = new QChart;
    graphe->setBackgroundBrush(QColor(QStringLiteral("#120D16")));
    graphe->setTitle(QStringLiteral("Vitesse du moteur"));
    graphe->setTitleBrush(Qt::white);
    QFont police_titre = graphe->titleFont();
    police_titre.setPointSize(16);
    graphe->setTitleFont(police_titre);
    graphe->legend()->hide();

    axe_vitesse = axe_graphe(QStringLiteral("Vitesse (tr/min)"), VITESSE_AXE_MAX);
    axe_temps = axe_graphe(QStringLiteral("Temps (s)"), TEMPS_MAX);
    graphe->addAxis(axe_vitesse, Qt::AlignLeft);
    graphe->addAxis(axe_temps, Qt::AlignBottom);
    setChart(graphe);
    setRenderHint(QPainter::Antialiasing);
    // The chart's own zoom and scroll act on series' domains; without a curve they do nothing,
    // so the view moves the axes itself.
    setRubberBand(QChartView::NoRubberBand);
    // A child of the viewport, so its geometry uses the same coordinates as the mouse events.
    bande_ = new QRubberBand(QRubberBand::Rectangle, viewport());
}

void GraphVitesse::vue_complete()
{
    axe_temps->setRange(0, TEMPS_MAX);
    axe_vitesse->setRange(0, VITESSE_AXE_MAX);
}

// The result leaves 0..1 for a point outside the plot area, and callers that need a bound clamp
// it. With a plot 400 pixels wide starting at x = 50, x = 150 gives 0.25. The vertical part is
// measured from the bottom, as pixels grow downwards and values upwards. An empty plot area
// answers its middle rather than dividing by zero.
QPointF GraphVitesse::fraction(QPointF point) const
{
    const QRectF zone = chart()->plotArea();
    const QPointF dans_graphe = chart()->mapFromScene(mapToScene(point.toPoint()));
    if (zone.width() <= 0 || zone.height() <= 0)
        return {0.5, 0.5};
    return {(dans_graphe.x() - zone.left()) / zone.width(), (zone.bottom() - dans_graphe.y()) / zone.height()};
}

void GraphVitesse::zoomer(double facteur, QPointF point)
{
    const QPointF f = fraction(point);
    auto zoomer_axe = [facteur](QValueAxis* axe, double part) {
        const double etendue = axe->max() - axe->min();
        // With 0..100, a part of 0.25 and a factor of 1.25, the fixed value is 25 and the new
        // range 5..85, where 25 is still a quarter of the way. The factor must be above 0. When
        // the lower limit shifts the range back, the fixed value moves with it.
        const double fixe = axe->min() + std::clamp(part, 0.0, 1.0) * etendue;
        const double min = fixe - (fixe - axe->min()) / facteur;
        axe->setRange(min, min + etendue / facteur);
    };
    zoomer_axe(axe_temps, f.x());
    zoomer_axe(axe_vitesse, f.y());
}

void GraphVitesse::deplacer(QPointF delta)
{
    const QRectF zone = chart()->plotArea();
    if (zone.width() <= 0 || zone.height() <= 0)
        return;
    auto deplacer_axe
        = [](QValueAxis* axe, double decalage) { axe->setRange(axe->min() + decalage, axe->max() + decalage); };
    // Dragging right shows earlier times, hence the minus sign: 40 pixels on a plot 400 wide, over
    // a span of 100 s, move the range by -10 s. Dragging down shows higher speeds, and needs none.
    deplacer_axe(axe_temps, -delta.x() / zone.width() * (axe_temps->max() - axe_temps->min()));
    deplacer_axe(axe_vitesse, delta.y() / zone.height() * (axe_vitesse->max() - axe_vitesse->min()));
}

void GraphVitesse::zoomer_sur(const QRect& zone)
{
    if (zone.width() < 4 || zone.height() < 4)
        return; // a click, not a rectangle
    // Bottom left holds both minimums and top right both maximums, provided the rectangle is
    // normalized.
    const QPointF a = fraction(zone.bottomLeft());
    const QPointF b = fraction(zone.topRight());
    auto cadrer = [](QValueAxis* axe, double debut, double fin) {
        const double etendue = axe->max() - axe->min();
        const double min = axe->min() + std::clamp(debut, 0.0, 1.0) * etendue;
        const double max = axe->min() + std::clamp(fin, 0.0, 1.0) * etendue;
        // A rectangle wholly to one side of the plot clamps to a single edge; that axis then keeps
        // its range.
        if (max > min)
            axe->setRange(min, max);
    };
    cadrer(axe_temps, a.x(), b.x());
    cadrer(axe_vitesse, a.y(), b.y());
}

void GraphVitesse::wheelEvent(QWheelEvent* event)
{
    // A usual wheel notch is 120. Powers make notches add up and cancel out: one up is 1.25, one
    // down 0.8, and finer wheels give fractions of a notch.
    const double crans = event->angleDelta().y() / 120.0;
    if (crans != 0)
        zoomer(std::pow(1.25, crans), event->position());
    event->accept();
}

void GraphVitesse::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier)) {
        origine_bande_ = point;
        bande_->setGeometry(QRect(point, QSize()));
        bande_->show();
    } else if (event->button() == Qt::LeftButton) {
        deplacement_ = true;
        dernier_point_ = event->position();
        setCursor(Qt::ClosedHandCursor);
    } else if (event->button() == Qt::RightButton) {
        zoomer(0.5, point);
    }
    event->accept();
}

void GraphVitesse::mouseMoveEvent(QMouseEvent* event)
{
    if (bande_->isVisible()) {
        bande_->setGeometry(QRect(origine_bande_, event->position().toPoint()).normalized());
    } else if (deplacement_) {
        // Each move counts from the previous one, so the last point must follow every event or the
        // pan would speed up.
        deplacer(event->position() - dernier_point_);
        dernier_point_ = event->position();
    }
    event->accept();
}

void GraphVitesse::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        if (bande_->isVisible()) {
            bande_->hide();
            // Ctrl+click without a drag also comes here, as a rectangle one pixel wide that
            // zoomer_sur ignores.
            zoomer_sur(QRect(origine_bande_, event->position().toPoint()).normalized());
        }
        deplacement_ = false;
        unsetCursor();
    }
    event->accept();
}

void GraphVitesse::mouseDoubleClickEvent(QMouseEvent* event)
{
    vue_complete();
    event->accept();
}
