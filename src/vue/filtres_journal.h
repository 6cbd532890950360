#pragma once

#include <QTime>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QTimeEdit;

// The journal window's filter row: the day, the text and its case, the port, the kind and the
// hours, each named as the window's member that holds it, labelled, and laid out on two lines.
struct RangeeFiltresJournal
{
    QComboBox* combo_jour = nullptr;
    QLineEdit* champ_filtre = nullptr;
    QCheckBox* case_casse = nullptr;
    QComboBox* combo_port = nullptr;
    QComboBox* combo_genre = nullptr;
    QTimeEdit* heure_depuis = nullptr;
    QTimeEdit* heure_jusqua = nullptr;
    QGridLayout* disposition = nullptr; // holds them all, and gives them its widget
};

namespace filtres_journal {

// The hours' ends, where they start: left there, they bound nothing.
inline const QTime DEBUT_JOUR(0, 0, 0);
inline const QTime FIN_JOUR(23, 59, 59);

// The controls, in a layout without a parent yet.
[[nodiscard]] RangeeFiltresJournal creer_rangee();

} // namespace filtres_journal
