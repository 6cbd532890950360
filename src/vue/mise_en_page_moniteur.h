#pragma once

#include <QAbstractTextDocumentLayout>
#include <QHash>

#include <optional>
#include <vector>

class QTextBlock;
class QTextBlockFormat;

// The monitor's document layout: paragraphs one under the other, as Qt's own layout places them,
// but a paragraph is laid out (shaped and broken into lines) only when it is shown, hit-tested or
// measured. The others get a height without shaping: exact for a line that cannot wrap in a font
// already seen, an estimate otherwise, corrected when the paragraph is laid out. A stream that
// adds a hundred lines a poll for eight on screen then shapes eight, not a hundred. A correction
// must not move what the operator sees: the layout keeps where the view stands (its anchor), and
// the view lays out what it will show before it is painted (preparer_vue).
//
// It places plain paragraphs (block margins, indents, alignment, wrapping); tables, lists, frames
// and images, which the monitor never holds, are not laid out.
class MiseEnPageMoniteur : public QAbstractTextDocumentLayout
{
    Q_OBJECT

public:
    // To be set on the document before it holds anything.
    explicit MiseEnPageMoniteur(QTextDocument* document);

    void draw(QPainter* peintre, const PaintContext& contexte) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy precision) const override;
    int pageCount() const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* cadre) const override;
    QRectF blockBoundingRect(const QTextBlock& bloc) const override;

    // Where the view stands: its first paragraph in view (the first whose top lies at or below the
    // view's top at y) and how far below that paragraph's top the view's top lies; or the end of
    // the document. Heights measured later do not move it: the view is put back there (see
    // preparer_vue). A scroll that Qt makes to bound the view in a size the layout tells leaves it.
    void ancrer(qreal y);
    void ancrer_a_la_fin();
    [[nodiscard]] bool a_la_fin() const { return ancre_.fin; }
    // Lays out what a view `hauteur` pixels tall shows where it stands, and MARGE around it, until
    // no height changes; then the y its top must be scrolled to. Nothing while an edit is under way.
    std::optional<qreal> preparer_vue(qreal hauteur);
    // Whether the layout is telling the document's size: a scroll then is Qt bounding the view.
    [[nodiscard]] bool en_annonce() const { return annonce_; }

    // While one lives, the document's size is told once, when it ends: a poll that appends lines
    // and trims as many ends at the size it started from, and the scroll bar (with the window's
    // background beneath it) is then not redrawn for sizes it passed through.
    class TailleUneFois
    {
    public:
        explicit TailleUneFois(MiseEnPageMoniteur& mise_en_page)
            : mise_en_page_(mise_en_page)
        {
            ++mise_en_page_.taille_differee_;
        }
        ~TailleUneFois()
        {
            --mise_en_page_.taille_differee_;
            mise_en_page_.signaler_taille();
        }
        TailleUneFois(const TailleUneFois&) = delete;
        TailleUneFois& operator=(const TailleUneFois&) = delete;

    private:
        MiseEnPageMoniteur& mise_en_page_;
    };

    // Whether the next draw paints the whole view. From what the view was last painted whole
    // with, the layout knows how far right ink may lie, and a change repaints no further right
    // than that and the lines now shown reach. (A grab painted whole resets it too: what the
    // screen still shows beyond it was already asked to be repainted when the text changed.)
    void annoncer_peinture(bool entiere) { peinture_entiere_ = entiere; }

    // Paragraphs laid out since the layout was made: what the laziness spares is seen in it.
    [[nodiscard]] qint64 mises_en_page() const { return mises_en_page_; }

signals:
    // Heights changed outside preparer_vue (a paragraph laid out for a hit test, a cursor or a paint
    // of what was not prepared; paragraphs edited at or above the anchor, or anywhere while the
    // view follows the end): what the view shows moved, and the view is to be put back.
    void vue_deplacee();

protected:
    void documentChanged(int debut, int retires, int ajoutes) override;

private:
    // What the layout knows of a paragraph, by block number.
    struct Bloc
    {
        qreal hauteur = 0;    // of its lines
        qreal marge_haut = 0; // from its format
        qreal marge_bas = 0;
        bool exacte = false;     // the height is the one laying out would give
        bool mis_en_page = false; // its QTextLayout holds its lines at the current width
        qreal droite = INFINI;    // no ink lies right of it
    };
    static constexpr qreal INFINI = 1e9;
    // A font the monitor's lines are drawn in, by character format index: known once a line in it
    // was laid out.
    struct Police
    {
        qreal hauteur_ligne = 0; // of one line, as laid out
        qreal avance_max = 0;    // the widest printable ASCII character
    };

    [[nodiscard]] Bloc estimer(const QTextBlock& bloc) const;
    void estimer_tout() const;
    // Lays the block out if it is not; true when its height changed.
    bool mettre_en_page(const QTextBlock& bloc) const;
    // Notes the block's font when its line tells that font's metrics; true when it did, and the
    // blocks estimated in it were estimated again.
    bool noter_police(const QTextBlock& bloc) const;
    // Lays out every block that meets [haut, bas], until no height changes; true when one did.
    bool mettre_en_page_zone(qreal haut, qreal bas) const;
    void calculer_positions() const;
    // The first block whose bottom lies below y (or the last).
    [[nodiscard]] int bloc_a(qreal y) const;
    [[nodiscard]] qreal largeur_texte() const;
    [[nodiscard]] qreal gauche(const QTextBlockFormat& format) const;
    [[nodiscard]] qreal largeur_lignes(const QTextBlockFormat& format) const;
    void noter_cadre() const;
    [[nodiscard]] bool en_modification() const;
    void signaler_taille() const;
    void signaler_vue_deplacee() const;

    // Laid out on demand from const queries (hit tests and bounding rects): the cache is the
    // layout's own, as the lines kept in each block's QTextLayout are.
    mutable std::vector<Bloc> blocs_;
    mutable std::vector<qreal> hauts_; // y of each block's first line
    mutable qreal hauteur_totale_ = 0;
    mutable bool positions_a_jour_ = false;
    mutable QHash<int, Police> polices_;
    mutable QHash<int, Police> apercus_; // fonts not laid out yet: their metrics, for estimates
    // The root frame's margins, border and padding.
    struct Marges
    {
        qreal gauche = 0, haut = 0, droite = 0, bas = 0;
    };
    mutable Marges cadre_;
    mutable QSizeF taille_signalee_;
    int taille_differee_ = 0;
    mutable qint64 mises_en_page_ = 0;
    mutable bool annonce_ = false;
    struct Ancre
    {
        int bloc = 0;
        qreal decalage = 0; // of the view's top below the block's top
        bool fin = true;
    } ancre_;
    qreal encre_ = INFINI; // no ink on screen lies right of it
    bool peinture_entiere_ = false;
};
