/*
 * Turns the model's rows into bytes, for the clipboard or a file, with a line formatter handed to
 * the model's ecrire. The dialog part writes nothing: it passes the chosen path and format to a
 * callback.
 */
#include "export_journal.h"

#include "modele_journal.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>

#include <algorithm>

namespace export_journal {

QByteArray lignes_selectionnees(const ModeleJournal& modele, QList<QItemSelectionRange> plages)
{
    // suivante only moves forward, so a range further down taken first would make the rows above
    // it be skipped.
    std::sort(plages.begin(), plages.end(),
              [](const QItemSelectionRange& a, const QItemSelectionRange& b) { return a.top() < b.top(); });
    QByteArray texte;
    int suivante = 0; // rows before it are written: ranges of several columns overlap
    for (const QItemSelectionRange& plage : plages) {
        // Ranges 2 to 5 and 4 to 8: the first sets suivante to 6, so the second writes only 6 to
        // 8.
        const int debut = std::max(plage.top(), suivante);
        if (debut <= plage.bottom())
            modele.ecrire(texte, debut, plage.bottom(), &lecture_journal::ajouter_texte);
        suivante = std::max(suivante, plage.bottom() + 1);
    }
    return texte;
}

std::pair<bool, QString> ecrire_fichier(const ModeleJournal& modele, const QString& chemin, bool csv)
{
    QSaveFile fichier(chemin);
    bool bon = fichier.open(QIODevice::WriteOnly);
    QByteArray octets;
    // The header leaves with the first slice, or by itself after the loop when the model has no
    // rows.
    if (csv)
        octets = lecture_journal::ENTETE_CSV;
    const auto ecrire = csv ? &lecture_journal::ajouter_csv : &lecture_journal::ajouter_texte;
    constexpr int RANGEES_PAR_ECRITURE = 10'000;
    for (int debut = 0; bon && debut < modele.rowCount(); debut += RANGEES_PAR_ECRITURE) {
        // The last row is inclusive: 25,000 rows go out as 0 to 9,999, 10,000 to 19,999 and 20,000
        // to 24,999.
        modele.ecrire(octets, debut, std::min(modele.rowCount(), debut + RANGEES_PAR_ECRITURE) - 1, ecrire);
        bon = fichier.write(octets) == octets.size();
        octets.clear();
    }
    if (bon && !octets.isEmpty())
        bon = fichier.write(octets) == octets.size();
    if (bon && fichier.commit())
        return {true, QString()};
    return {false, fichier.errorString()};
}

void ouvrir_dialogue(QWidget* parent, std::optional<QDate> jour,
                     std::function<void(const QString& chemin, bool csv)> choisi)
{
    auto* dialogue = new QFileDialog(parent, QStringLiteral("Export the records shown"), QDir::homePath());
    dialogue->setObjectName(QStringLiteral("dialogue_export"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setAcceptMode(QFileDialog::AcceptSave);
    const QString csv = QStringLiteral("CSV files (*.csv)");
    const QString texte = QStringLiteral("Journal lines (*.log *.txt)");
    dialogue->setNameFilters({csv, texte});
    dialogue->setDefaultSuffix(QStringLiteral("csv"));
    QObject::connect(dialogue, &QFileDialog::filterSelected, dialogue, [dialogue, csv](const QString& filtre) {
        dialogue->setDefaultSuffix(filtre == csv ? QStringLiteral("csv") : QStringLiteral("log"));
    });
    dialogue->selectFile(QStringLiteral("pxr30-journal-%1.csv").arg(jour ? jour->toString(Qt::ISODate) : QString()));
    QObject::connect(dialogue, &QFileDialog::fileSelected, parent,
                     [dialogue, csv, choisi = std::move(choisi)](const QString& chemin) {
                         choisi(chemin, dialogue->selectedNameFilter() == csv);
                     });
    // Returns at once; the choice comes later through fileSelected, so choisi must not refer to
    // the caller's locals.
    dialogue->open();
}

} // namespace export_journal
