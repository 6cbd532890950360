/*
 * Builds the journal's filter controls and the grid that holds them, and hands back plain pointers
 * to all of them. No signal is connected here and the day list is left empty, so filling, reading
 * and reacting to the controls falls to the caller. The widgets have no parent until the returned
 * layout is set on a widget, which then adopts them; until then nothing else deletes them.
 */
#include "filtres_journal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimeEdit>

namespace filtres_journal {

RangeeFiltresJournal creer_rangee()
{
    RangeeFiltresJournal r;
    r.combo_jour = new QComboBox;
    r.combo_jour->setObjectName(QStringLiteral("combo_jour"));
    r.combo_jour->setAccessibleName(QStringLiteral("Day"));
    r.champ_filtre = new QLineEdit;
    r.champ_filtre->setObjectName(QStringLiteral("champ_filtre"));
    r.champ_filtre->setAccessibleName(QStringLiteral("Filter the records"));
    r.champ_filtre->setPlaceholderText(QStringLiteral("Text in the record"));
    r.champ_filtre->setClearButtonEnabled(true);
    r.case_casse = new QCheckBox(QStringLiteral("Match case"));
    r.case_casse->setObjectName(QStringLiteral("case_casse"));
    r.case_casse->setAccessibleName(QStringLiteral("Match case"));
    r.combo_port = new QComboBox;
    r.combo_port->setObjectName(QStringLiteral("combo_port"));
    r.combo_port->setAccessibleName(QStringLiteral("Port"));
    // The first entry added to an empty combo box becomes the current one, so port and kind both
    // start on their "All" entry, at index 0.
    r.combo_port->addItem(QStringLiteral("All ports"));
    r.combo_port->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    r.combo_genre = new QComboBox;
    r.combo_genre->setObjectName(QStringLiteral("combo_genre"));
    r.combo_genre->setAccessibleName(QStringLiteral("Kind"));
    r.combo_genre->addItem(QStringLiteral("All kinds"));
    r.combo_genre->addItems(
        {QStringLiteral("RX"), QStringLiteral("TX"), QStringLiteral("ERR"), QStringLiteral("INFO")});
    r.heure_depuis = new QTimeEdit(DEBUT_JOUR);
    r.heure_depuis->setObjectName(QStringLiteral("heure_depuis"));
    r.heure_depuis->setAccessibleName(QStringLiteral("From"));
    r.heure_jusqua = new QTimeEdit(FIN_JOUR);
    r.heure_jusqua->setObjectName(QStringLiteral("heure_jusqua"));
    r.heure_jusqua->setAccessibleName(QStringLiteral("To"));
    for (QTimeEdit* heure : {r.heure_depuis, r.heure_jusqua})
        heure->setDisplayFormat(QStringLiteral("HH:mm:ss"));

    // The buddy is what makes the letter after & work: Alt+D moves the focus to the day list. Two
    // labels with one letter would compete for it, hence F&rom, as F is the filter's.
    auto etiquette = [](const QString& texte, QWidget* copain) {
        auto* label = new QLabel(texte);
        label->setBuddy(copain);
        return label;
    };
    auto* filtres = new QGridLayout;
    filtres->addWidget(etiquette(QStringLiteral("&Day"), r.combo_jour), 0, 0);
    filtres->addWidget(r.combo_jour, 0, 1);
    filtres->addWidget(etiquette(QStringLiteral("&Filter"), r.champ_filtre), 0, 2);
    filtres->addWidget(r.champ_filtre, 0, 3);
    filtres->addWidget(r.case_casse, 0, 4);
    filtres->addWidget(etiquette(QStringLiteral("&Port"), r.combo_port), 1, 0);
    auto* choix = new QHBoxLayout;
    choix->addWidget(r.combo_port);
    choix->addWidget(etiquette(QStringLiteral("&Kind"), r.combo_genre));
    choix->addWidget(r.combo_genre);
    choix->addSpacing(12);
    choix->addWidget(etiquette(QStringLiteral("F&rom"), r.heure_depuis));
    choix->addWidget(r.heure_depuis);
    choix->addWidget(etiquette(QStringLiteral("&To"), r.heure_jusqua));
    choix->addWidget(r.heure_jusqua);
    choix->addStretch();
    // A layout of its own across columns 1 to 4, so that these controls do not have to line up
    // with the columns above.
    filtres->addLayout(choix, 1, 1, 1, 4);
    // Column 3 holds the text field, which takes the spare width.
    filtres->setColumnStretch(3, 1);
    r.disposition = filtres;
    return r;
}

} // namespace filtres_journal
