#pragma once

#include <QChartView>
#include <QPoint>
#include <QPointF>

class QMouseEvent;
class QRect;
class QRubberBand;
class QValueAxis;
class QWheelEvent;

// Speed-over-time plot: wheel zoom, drag to pan, Ctrl+drag rubber band, right click to zoom out,
// double-click for the full view. Neither axis can show values below 0.
class GraphVitesse : public QChartView
{
    Q_OBJECT

public:
    explicit GraphVitesse(QWidget* parent = nullptr);

    QValueAxis* axe_temps = nullptr;
    QValueAxis* axe_vitesse = nullptr;

    void vue_complete();
    // Zooms both axes by `facteur` (above 1 zooms in), keeping the value under `point` in place.
    void zoomer(double facteur, QPointF point);
    // Moves the view as if its content were dragged by `delta` pixels.
    void deplacer(QPointF delta);
    // Shows the values under a rectangle of the viewport.
    void zoomer_sur(const QRect& zone);

    static constexpr double TEMPS_MAX = 100.0;
    static constexpr double VITESSE_AXE_MAX = 300.0;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // Where a viewport point falls in the plot area, as fractions from its left and bottom edges.
    [[nodiscard]] QPointF fraction(QPointF point) const;

    bool deplacement_ = false;
    QPointF dernier_point_;
    QRubberBand* bande_ = nullptr;
    QPoint origine_bande_;
};
