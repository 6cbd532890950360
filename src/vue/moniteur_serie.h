#pragma once

#include "ajout_par_lot.h"
#include "genre_ligne.h"
#include "sortie_lignes.h"

#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QTextEdit>
#include <QTransform>

class MiseEnPageMoniteur;
class QLabel;

// The serial monitor's text view: it owns the cap on its paragraphs, the batched append of a
// poll's received lines, and the scroll to the newest line. Every line it shows enters through
// afficher_lignes_recues or afficher_ligne, and is announced by lignes_affichees.
class MoniteurSerie : public QTextEdit, public SortieLignes
{
    Q_OBJECT

public:
    // Most paragraphs that survive a received line.
    static constexpr int LIGNES_MAX = 200;

    explicit MoniteurSerie(QWidget* parent = nullptr);

    // Appends one RX line per received line, trims to the newest LIGNES_MAX paragraphs and scrolls
    // down: the very document that appending, trimming and scrolling line by line would give.
    void afficher_lignes_recues(const QStringList& lignes);
    // Scrolls to the newest line and follows the lines that arrive from then on.
    void defiler_en_bas();
    // Stops following the newest line: the lines that arrive, and the oldest trimmed, leave the
    // view on the lines it shows (a match the operator reads does not stream away).
    void tenir_la_vue() { suivre_ = false; }
    [[nodiscard]] bool suit_les_nouvelles_lignes() const { return suivre_; }
    // Appends one line of the given kind; `texte` is the text behind the kind's prefix.
    void afficher_ligne(GenreLigne genre, const QString& texte) override;

    // The folder that "Open the journal folder" opens; empty, the entry stays disabled.
    void definir_dossier_journal(const QString& dossier);
    // Writes the lines shown as plain text; a red line says why it could not.
    bool enregistrer_sous(const QString& chemin);

    // The picture that lies beneath the monitor in its window (a label that scales its picture to
    // its size). The viewport then paints the see-through itself, from that picture and the
    // monitor's own styled background and frame, instead of Qt repainting the window beneath it
    // at every update. Null: the viewport is translucent, as any text view.
    void voir_a_travers(const QLabel* fond);

    // The document's layout, which lays out only the lines shown.
    [[nodiscard]] MiseEnPageMoniteur* mise_en_page() const { return mise_en_page_; }

signals:
    // After the lines went in, in the order shown (received lines once per poll, as one list).
    void lignes_affichees(GenreLigne genre, const QStringList& textes);
    // "Find…" in the context menu.
    void recherche_demandee();
    // "Journal…" in the context menu: the window that owns the monitor opens the journal.
    void journal_demande();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Lays out what the view shows where it stands (the newest line, or the lines the operator
    // scrolled back to) and scrolls it there: a height measured since does not move them.
    void replacer_vue();

    // Returns how many of the oldest paragraphs went.
    int rogner();
    void demander_enregistrement();

    // What lies beneath the text, in the window's device pixels, for the viewport painted through
    // `vers_l_ecran` (its logical coordinates to the window's device pixels); `coin` is where the
    // picture goes in those pixels. Composed from its sources and kept while they stay the same.
    const QPixmap& dessous(const QTransform& vers_l_ecran, QPoint& coin);

    MiseEnPageMoniteur* mise_en_page_; // the document's
    // While the monitor itself scrolls or Qt lays the view out again, a scroll does not move where
    // the view stands.
    int tenue_ = 0;
    bool tenue_demandee_ = false; // the layout asked for replacer_vue
    bool tenue_postee_ = false;   // and a call is waiting in the event queue
    AjoutParLot ajout_;
    QString dossier_journal_;
    bool suivre_ = true;
    QPointer<const QLabel> fond_;
    QPixmap dessous_;
    // What dessous_ was composed from.
    struct Sources
    {
        qint64 image = 0;
        QRect fond;  // the label in the viewport's coordinates
        QRect cadre; // the monitor in the viewport's coordinates
        QTransform vers_l_ecran;
    } sources_;
    QPoint coin_;
};
