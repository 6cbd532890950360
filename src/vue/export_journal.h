#pragma once

#include <QByteArray>
#include <QDate>
#include <QItemSelection>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class ModeleJournal;
class QWidget;

// The journal window's rows as they leave it: to the clipboard as the journal's own lines, to a
// file as `pxr30-journal --format csv|text` prints them.
namespace export_journal {

// The rows of `plages` (a selection's ranges, in any order, overlapping when several columns are
// selected), each once and in order, as the journal's own lines.
[[nodiscard]] QByteArray lignes_selectionnees(const ModeleJournal& modele, QList<QItemSelectionRange> plages);

// Every row of `modele`, in CSV after its header or as the journal's own lines, written to
// `chemin` in slices and put in its place only when whole; false and the reason when it could not.
[[nodiscard]] std::pair<bool, QString> ecrire_fichier(const ModeleJournal& modele, const QString& chemin, bool csv);

// Opens the save dialog of `parent`, its name the day's; `choisi` gets the path and whether CSV
// was chosen.
void ouvrir_dialogue(QWidget* parent, std::optional<QDate> jour,
                     std::function<void(const QString& chemin, bool csv)> choisi);

} // namespace export_journal
