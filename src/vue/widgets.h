/*
 * Declares the factories that build the window's controls and hand each back as a plain pointer,
 * together with the top speed and a resource path lookup.
 */
#pragma once

// The controls that the factories build: whoever casts what a factory returns finds them here.
#include "champ_commande.h"
#include "graphe_vitesse.h"
#include "jauge_vitesse.h"
#include "liste_ports.h"

#include <QString>

#include <tuple>
#include <utility>

// Pointers need no more than these names; a caller that uses a control's members includes its Qt
// header itself.
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTextEdit;
class QWidget;

namespace widgets {

// The keyboard test looks for this number in the speed field's accessible description, so a
// changed limit has to show there too.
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

// Callers unpack by position: swapping the two QPushButton entries would still compile and
// exchange their roles unnoticed.
[[nodiscard]] std::tuple<QLabel*, QTextEdit*, QLineEdit*, QPushButton*, QPushButton*> create_terminal_serie();

[[nodiscard]] JaugeVitesseLissee* create_jauge_vitesse();
void mettre_a_jauge(QSlider* slider, double valeur);
[[nodiscard]] QLabel* create_label_rpm();
[[nodiscard]] QDoubleSpinBox* create_spinbox_KI();
[[nodiscard]] GraphVitesse* create_graph_vitesse();

} // namespace widgets
