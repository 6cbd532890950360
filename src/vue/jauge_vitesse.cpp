/*
 * Moves the displayed speed a little closer to its target at each timer tick, and recolours the
 * gauge when the displayed whole number changes. set_vitesse_cible only stores the target;
 * update_lissage does the moving, and its valueChanged signal leads to update_style.
 */
#include "jauge_vitesse.h"

#include <algorithm>
#include <cmath>

JaugeVitesseLissee::JaugeVitesseLissee(QWidget* parent)
    : QSlider(Qt::Vertical, parent)
{
    setMinimum(0);
    setMaximum(MAXIMUM);
    setEnabled(false);
    _last_painted_value = -1;
    setFixedSize(60, 300);
    vitesse_actuelle = 0.0;
    vitesse_cible = 0.0;
    timer_lissage = new QTimer(this);
    connect(timer_lissage, &QTimer::timeout, this, &JaugeVitesseLissee::update_lissage);
    timer_lissage->start(16);
    connect(this, &QSlider::valueChanged, this, &JaugeVitesseLissee::update_style);
    // The slider already stands at 0, so no valueChanged comes for it; -1 as last painted value
    // lets this first call through.
    update_style();
}

void JaugeVitesseLissee::set_vitesse_cible(double nouvelle_vitesse)
{
    vitesse_cible = nouvelle_vitesse;
}

void JaugeVitesseLissee::update_lissage()
{
    const double d = vitesse_cible - vitesse_actuelle;
    const double ecart = std::abs(d);
    // Landing exactly on the target matters because the display truncates: 99.99 would stay at 99.
    if (ecart < 0.1) {
        vitesse_actuelle = vitesse_cible;
    } else {
        // The share grows as the gap closes, so the end does not drag: from 0 towards 100, the
        // steps give 10, then 19.
        const double k = ecart > 50 ? 0.1 : (ecart > 20 ? 0.15 : 0.2);
        vitesse_actuelle += d * k;
    }
    // Limit before converting: a far target must not overflow the integer.
    const double borne = std::isnan(vitesse_actuelle) ? 0.0 : std::clamp(vitesse_actuelle, 0.0, double(MAXIMUM));
    QAbstractSlider::setValue(static_cast<int>(borne));
}

void JaugeVitesseLissee::update_style()
{
    const int v = value();
    // Applying a style sheet is costly, so it is done once per displayed value.
    if (v == _last_painted_value)
        return;
    _last_painted_value = v;
    const int vert = std::min(255, static_cast<int>(v / double(MAXIMUM) * 255));
    setStyleSheet(QStringLiteral("QSlider::groove:vertical { border: 1px solid #999; background: #ddd; width: 20px; "
                                 "border-radius: 4px; }"
                                 "QSlider::add-page:vertical { background: rgb(0, %1, 0); border-radius: 5px; }"
                                 "QSlider::handle:vertical { background: green; height: 20px; margin: 0px; "
                                 "border-radius: 4px; }")
                      .arg(vert));
}

// Hides QAbstractSlider::setValue, which is not virtual; update_lissage therefore calls that one
// by its qualified name.
void JaugeVitesseLissee::setValue(int /*value*/)
{
}
