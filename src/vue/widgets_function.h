/*
 * Declares the panel's factories; the namespace matters, since widgets has its own
 * create_bouton_start and create_bouton_stop.
 */
#pragma once

#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;

// Controls of the advanced functions panel.
namespace widgets_function {

[[nodiscard]] QComboBox* create_combobox_fonctions();
[[nodiscard]] QLabel* create_label_avance();
[[nodiscard]] QSpinBox* create_spinbox_angle_fast();
[[nodiscard]] QSpinBox* create_spinbox_nbrotation();
[[nodiscard]] QLabel* create_label_info(const QString& text);
// With a parent, Qt deletes the button along with it; without one, it stays the caller's until
// placed.
[[nodiscard]] QPushButton* create_bouton_start(QWidget* parent = nullptr);
[[nodiscard]] QPushButton* create_bouton_stop(QWidget* parent = nullptr);

} // namespace widgets_function
