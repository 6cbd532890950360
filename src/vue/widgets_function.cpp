/*
 * Builds the controls one at a time: each factory allocates a widget, names or styles it and
 * returns it without connecting any signal. Two file-local helpers give the number fields and the
 * buttons their common look, so a change there reaches both users of each. Only the buttons can be
 * given a parent here; the other controls start without one, and the caller has to place or delete
 * them.
 */
#include "widgets_function.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace widgets_function {

namespace {

QSpinBox* champ_fonction(int maximum, const QString& suffixe, const QString& nom)
{
    auto* spin = new QSpinBox;
    spin->setObjectName(nom);
    // Both ends are allowed and Qt clamps what lies beyond: with a maximum of 360, setValue(400)
    // leaves 360.
    spin->setRange(0, maximum);
    // Shown only: at 90 with the suffix " °", text() gives "90 °" while value() stays 90.
    spin->setSuffix(suffixe);
    spin->setStyleSheet(QStringLiteral(
        "QSpinBox { background-color: #f0f0f0; font-size: 16px; font-weight: bold; color: #333; "
        "border: 2px solid #aaa; border-radius: 5px; padding: 5px; min-width: 100px; min-height: 30px; }"
        "QSpinBox::up-button, QSpinBox::down-button { background-color: #ddd; border: none; }"
        "QSpinBox::up-arrow, QSpinBox::down-arrow { width: 10px; height: 10px; }"));
    return spin;
}

QPushButton* bouton_fonction(const QString& texte, const QString& fond, const QString& nom, QWidget* parent)
{
    auto* bouton = new QPushButton(texte, parent);
    bouton->setObjectName(nom);
    // The colour passed in replaces %1 in the normal state only; under the pointer both buttons
    // turn the same green.
    bouton->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: white; font-size: 18px; "
                                         "font-weight: bold; padding: 8px 16px; border-radius: 5px; "
                                         "max-width: 1050px; max-height: 40px; }"
                                         "QPushButton:hover { background-color: #4CAF50; font-weight: bold; }")
                              .arg(fond));
    return bouton;
}

} // namespace

QComboBox* create_combobox_fonctions()
{
    auto* combo = new QComboBox;
    combo->setObjectName(QStringLiteral("combo_fonctions"));
    // Bare declarations: they reach the list's popup and every widget inside it too.
    combo->setStyleSheet(QStringLiteral("background-color: #ddd; color: black; font-size: 14px; padding: 5px 10px; "
                                        "border-radius: 5px; min-height: 25px; min-width: 275px;"));
    // Returned empty. Qt selects the first item added to an empty combo box and signals the
    // change, so fill it before connecting if that must not count as a choice.
    return combo;
}

QLabel* create_label_avance()
{
    auto* label = new QLabel(QStringLiteral("Fonctions avancées :"));
    label->setObjectName(QStringLiteral("label_avance"));
    label->setStyleSheet(QStringLiteral(
        "QLabel { color: white; font-size: 16px; font-weight: bold; padding: 0px 0px; background: none; }"));
    return label;
}

QSpinBox* create_spinbox_angle_fast()
{
    return champ_fonction(360, QStringLiteral(" °"), QStringLiteral("spin_angle_fast"));
}

QSpinBox* create_spinbox_nbrotation()
{
    return champ_fonction(100, QStringLiteral(" Turns"), QStringLiteral("spin_nbrotation"));
}

QLabel* create_label_info(const QString& text)
{
    // No object name is set, so findChild cannot tell this label by name; keep the pointer to
    // change its text later.
    auto* label = new QLabel(text);
    label->setStyleSheet(
        QStringLiteral("QLabel { font-size: 18px; font-weight: bold; color: #555; padding: 5px; }"));
    return label;
}

QPushButton* create_bouton_start(QWidget* parent)
{
    return bouton_fonction(QStringLiteral("Start"), QStringLiteral("#008CBA"), QStringLiteral("start_button"), parent);
}

QPushButton* create_bouton_stop(QWidget* parent)
{
    return bouton_fonction(QStringLiteral("Stop"), QStringLiteral("#FF0000"), QStringLiteral("stop_button"), parent);
}

} // namespace widgets_function
