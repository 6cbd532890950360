#pragma once

#include <QList>
#include <QTextCursor>
#include <QWidget>

class MoniteurSerie;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The find bar under the serial monitor. It marks every match in the monitor's lines without
// touching its document (extra selections), steps through them, and holds the monitor's view while
// a match is shown. The matches are counted again whenever the lines change (a poll, the trim, a
// clear), so the count and the match shown stay those of the lines on screen.
class BarreRecherche : public QWidget
{
    Q_OBJECT

public:
    explicit BarreRecherche(MoniteurSerie* moniteur, QWidget* parent = nullptr);

    // Ctrl+F opens the bar, F3 and Shift+F3 step through the matches, wherever the focus is in
    // `fenetre`.
    void installer_raccourcis(QWidget* fenetre);

    // Shows the bar with the focus in its field; a selection on one line of the monitor becomes
    // the text looked for.
    void ouvrir();
    // Hides the bar, unmarks the lines and follows the newest line again; the focus goes back to
    // the monitor if it was in the bar.
    void fermer();
    // The next match below the one shown (or the view's top), after the last the first.
    void suivante();
    // The match above the one shown (or the view's bottom), before the first the last.
    void precedente();

    [[nodiscard]] qsizetype nombre() const { return correspondances_.size(); }
    // Of the match shown, from 0 in the monitor's order; -1 when none is.
    [[nodiscard]] qsizetype index_courant() const { return courante_; }
    // The match shown, null when none is.
    [[nodiscard]] QTextCursor courante() const;

    QLineEdit* champ = nullptr;
    QPushButton* bouton_precedente = nullptr;
    QPushButton* bouton_suivante = nullptr;
    QCheckBox* case_casse = nullptr;
    QLabel* label_compte = nullptr;
    // Shown when nothing matches in the monitor and a journal listens for the text.
    QPushButton* bouton_journal = nullptr;
    QPushButton* bouton_fermer = nullptr;

signals:
    // The operator asks for the text in the journal, which keeps the lines the monitor trimmed.
    void recherche_journal_demandee(const QString& texte);

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    // Finds every match again; the match shown stays the one at or after `depuis` (a position in
    // the document), or none when `depuis` is negative.
    void chercher(int depuis);
    void texte_change();
    // Shows match `index` (scrolled into view, the view held) and marks it as the current one.
    void montrer(qsizetype index);
    void marquer();
    void dire_le_compte();
    // After the monitor's lines changed: counted once the change is over, not at each edit of it.
    void lignes_changees();
    void recompter();
    void recompter_si_prevu();
    [[nodiscard]] QTextDocument* document() const;

    MoniteurSerie* moniteur_;
    // A match's place in the document; a cursor is made only for those marked or shown (a cursor
    // each for a flood of matches would cost the window seconds at every poll).
    struct Correspondance
    {
        int debut;
        int fin;
    };
    // Beyond this many matches, only those in view (and the one shown) are marked.
    static constexpr qsizetype MARQUES_MAX = 1000;

    [[nodiscard]] QTextCursor curseur(const Correspondance& correspondance) const;

    QList<Correspondance> correspondances_; // in the document's order
    qsizetype courante_ = -1;
    // The match shown, followed through the document's edits; a match trimmed away collapses.
    QTextCursor suivi_courante_;
    bool recompte_prevu_ = false;
};
