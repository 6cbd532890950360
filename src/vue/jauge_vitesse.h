#pragma once

#include <QSlider>
#include <QTimer>

// Vertical gauge whose shown value glides towards a target speed, its fill going from black to green.
class JaugeVitesseLissee : public QSlider
{
    Q_OBJECT

public:
    explicit JaugeVitesseLissee(QWidget* parent = nullptr);

    double vitesse_actuelle = 0.0;
    double vitesse_cible = 0.0;
    int _last_painted_value = -1;
    QTimer* timer_lissage = nullptr;

    void set_vitesse_cible(double nouvelle_vitesse);
    void update_lissage();
    void update_style();
    // Values set from outside are ignored: only the smoothing step moves the gauge.
    void setValue(int value);

    static constexpr int MAXIMUM = 280;
};
