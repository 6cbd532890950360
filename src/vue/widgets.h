#pragma once

#include <QChartView>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <tuple>
#include <utility>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTextEdit;
class QRubberBand;
class QValueAxis;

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

// Command entry that remembers the commands sent this session: Up recalls older ones, Down newer.
class ChampCommande : public QLineEdit
{
    Q_OBJECT

public:
    explicit ChampCommande(QWidget* parent = nullptr);

    void ajouter_historique(const QString& commande);
    [[nodiscard]] const QStringList& historique() const { return historique_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QStringList historique_;
    qsizetype position_ = 0; // == historique_.size() when past the newest
};

// The port list. It says when it opens, however it is opened (mouse, F4, Alt+Down), so the
// ports can be listed afresh; closed and without the keyboard focus it leaves the wheel to the
// window. Open, it drops down with every entry (as many as the screen holds), the current one
// marked.
class ListePorts : public QComboBox
{
    Q_OBJECT

public:
    explicit ListePorts(QWidget* parent = nullptr);

    void showPopup() override;

    // While it answers true, keys, input-method text and the wheel on the closed list leave the
    // entry as it is: a stray arrow, letter or wheel turn is no pick. The keys that open the list
    // still do, and a pick from it still counts.
    std::function<bool()> garder_entree;

signals:
    void ouverture();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    [[nodiscard]] bool entree_gardee() const { return garder_entree && garder_entree(); }
};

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

namespace widgets {

inline constexpr int VITESSE_MAX = 250;

[[nodiscard]] QString resource_path(const QString& relative_path);

[[nodiscard]] QLabel* create_background_widget();
[[nodiscard]] QLabel* create_logo_widget();
[[nodiscard]] QComboBox* create_combobox_ports();

[[nodiscard]] std::pair<QRadioButton*, QRadioButton*> create_mode_selector();
[[nodiscard]] QPushButton* create_bouton_start();
[[nodiscard]] QPushButton* create_bouton_stop();
[[nodiscard]] QPushButton* create_bouton_Index();
[[nodiscard]] std::pair<QWidget*, QPushButton*> create_bouton_rotation();
[[nodiscard]] QSpinBox* create_spinbox_vitesse();
[[nodiscard]] QSpinBox* create_spinbox_Angle();

[[nodiscard]] std::tuple<QLabel*, QTextEdit*, QLineEdit*, QPushButton*, QPushButton*> create_terminal_serie();

[[nodiscard]] JaugeVitesseLissee* create_jauge_vitesse();
void mettre_a_jauge(QSlider* slider, double valeur);
[[nodiscard]] QLabel* create_label_rpm();
[[nodiscard]] QDoubleSpinBox* create_spinbox_KI();
[[nodiscard]] GraphVitesse* create_graph_vitesse();

} // namespace widgets
