// One piece on purpose: placing, estimating, correcting and keeping the view's anchor share one
// set of heights, and a change to any of them moves what the others see. What guards it:
// test_mise_en_page (positions, line breaks, pixels and the newest line's bottom against Qt's own
// layout, line sets by event), test_pixels_moniteur (what the screen shows after each poll,
// offscreen and under Xvfb at scales 1 and 2) and test_moniteur (the document itself).
#include "mise_en_page_moniteur.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <QRawFont>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <utility>

namespace {

// What is laid out around the lines a view shows, so that a scroll of a few lines finds them ready
// and a paint lays out nothing.
constexpr qreal MARGE = 64;
// A line that does not wrap: as wide as Qt's own layout makes it.
constexpr qreal SANS_RETOUR = qreal(INT_MAX / 256);

bool ascii_imprimable(const QString& texte)
{
    return std::all_of(texte.cbegin(), texte.cend(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() <= 0x7e; });
}

// The character format the block's text is drawn in, when the whole text has one.
std::optional<int> format_unique(const QTextBlock& bloc)
{
    QTextBlock::iterator morceau = bloc.begin();
    if (morceau.atEnd())
        return bloc.charFormatIndex();
    const int format = morceau.fragment().charFormatIndex();
    ++morceau;
    if (!morceau.atEnd())
        return std::nullopt;
    return format;
}

// The lines a text takes where `colonnes` characters fit in one, broken after spaces and, in a
// word longer than a line, anywhere: an estimate of Qt's breaking, close for monospace text.
int lignes_estimees(const QString& texte, int colonnes)
{
    if (colonnes <= 0)
        return std::max<int>(1, int(texte.size()));
    int lignes = 1;
    qsizetype debut_ligne = 0;
    qsizetype coupure = -1; // after the last space of the current line
    for (qsizetype i = 0; i < texte.size(); ++i) {
        if (texte.at(i) == u' ') {
            coupure = i + 1; // a space may hang past the line's end
            continue;
        }
        if (i - debut_ligne + 1 > colonnes) {
            ++lignes;
            debut_ligne = coupure > debut_ligne ? coupure : i;
            coupure = -1;
        }
    }
    return lignes;
}

// Text that starts at the paragraph's left and has no background across the line: its ink ends
// where its text does.
bool a_gauche(const QTextBlockFormat& format)
{
    return !(format.alignment() & (Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify))
           && format.background().style() == Qt::NoBrush;
}

// Beyond a glyph's advance: italics and bearings.
constexpr qreal DEBORD_ENCRE = 8;

} // namespace

MiseEnPageMoniteur::MiseEnPageMoniteur(QTextDocument* document)
    : QAbstractTextDocumentLayout(document)
{
    noter_cadre();
    estimer_tout();
}

void MiseEnPageMoniteur::noter_cadre() const
{
    const QTextFrameFormat format = document()->rootFrame()->frameFormat();
    const qreal bord = format.border() + format.padding();
    cadre_ = {format.leftMargin() + bord, format.topMargin() + bord, format.rightMargin() + bord,
              format.bottomMargin() + bord};
}

bool MiseEnPageMoniteur::en_modification() const
{
    // Qt tells a layout of a change once its edit block ends; cursors ask it things before.
    return int(blocs_.size()) != document()->blockCount();
}

int MiseEnPageMoniteur::pageCount() const
{
    return 1;
}

qreal MiseEnPageMoniteur::largeur_texte() const
{
    return std::max<qreal>(0, document()->textWidth());
}

qreal MiseEnPageMoniteur::gauche(const QTextBlockFormat& format) const
{
    return cadre_.gauche + format.leftMargin() + format.indent() * document()->indentWidth();
}

qreal MiseEnPageMoniteur::largeur_lignes(const QTextBlockFormat& format) const
{
    const qreal largeur = largeur_texte();
    if (largeur <= 0)
        return SANS_RETOUR;
    return std::max<qreal>(0, largeur - cadre_.gauche - cadre_.droite - format.leftMargin() - format.rightMargin()
                                  - format.indent() * document()->indentWidth());
}

MiseEnPageMoniteur::Bloc MiseEnPageMoniteur::estimer(const QTextBlock& bloc) const
{
    const QTextBlockFormat format = bloc.blockFormat();
    Bloc estime;
    estime.marge_haut = format.topMargin();
    estime.marge_bas = format.bottomMargin();
    if (!bloc.isVisible()) {
        estime.exacte = true;
        return estime;
    }
    const QString texte = bloc.text();
    const qreal largeur = std::max<qreal>(1, largeur_lignes(format) - format.textIndent());
    const std::optional<int> unique = format_unique(bloc);
    const auto police = unique ? polices_.constFind(*unique) : polices_.constEnd();
    if (police != polices_.constEnd()) {
        // In a font whose every printable ASCII character is known, a text of them that fits with
        // a character to spare cannot wrap: one line, as tall as any other in that font.
        const qreal largeur_texte = texte.size() * police->avance_max;
        if (largeur_texte + police->avance_max <= largeur && ascii_imprimable(texte)) {
            estime.hauteur = police->hauteur_ligne;
            estime.exacte = true;
            if (a_gauche(format))
                estime.droite = gauche(format) + std::max<qreal>(0, format.textIndent()) + largeur_texte;
            return estime;
        }
        estime.hauteur = lignes_estimees(texte, int(largeur / police->avance_max)) * police->hauteur_ligne;
        return estime;
    }
    // A font not laid out yet: its metrics, kept for the next blocks in it.
    const int cle = unique ? *unique : bloc.charFormatIndex();
    auto apercu = apercus_.constFind(cle);
    if (apercu == apercus_.constEnd()) {
        const QTextBlock::iterator debut = bloc.begin();
        const QFontMetricsF mesures(unique && !debut.atEnd() ? debut.fragment().charFormat().font()
                                                             : bloc.charFormat().font());
        // A whole number of pixels a line, as laid out: paragraphs below an estimate then stand on
        // whole pixels, where Qt's layout draws them.
        const qreal pas = std::ceil(mesures.ascent() + mesures.descent() + std::max<qreal>(0, mesures.leading()));
        apercu = apercus_.insert(cle, {pas, mesures.averageCharWidth()});
    }
    const qreal lignes = std::max<qreal>(1, std::ceil(texte.size() * apercu->avance_max / largeur));
    estime.hauteur = lignes * apercu->hauteur_ligne;
    return estime;
}

void MiseEnPageMoniteur::estimer_tout() const
{
    blocs_.clear();
    blocs_.reserve(document()->blockCount());
    for (QTextBlock bloc = document()->begin(); bloc.isValid(); bloc = bloc.next()) {
        bloc.clearLayout();
        blocs_.push_back(estimer(bloc));
    }
    positions_a_jour_ = false;
}

bool MiseEnPageMoniteur::noter_police(const QTextBlock& bloc) const
{
    const std::optional<int> format = format_unique(bloc);
    const QTextLayout* mise_en_page = bloc.layout();
    if (!format || polices_.contains(*format) || mise_en_page->lineCount() != 1 || bloc.length() <= 1
        || !ascii_imprimable(bloc.text()))
        return false;
    // The font of the format, holding all of ASCII; its advances are those the line was laid out
    // with, or it is not the font the text was shaped in.
    const QRawFont brute = QRawFont::fromFont(bloc.begin().fragment().charFormat().font());
    QString ascii;
    for (char16_t c = 0x20; c <= 0x7e; ++c)
        ascii.append(QChar(c));
    const QList<quint32> glyphes = brute.glyphIndexesForString(ascii);
    if (!brute.isValid() || glyphes.size() != ascii.size() || glyphes.contains(0))
        return false;
    const QString texte = bloc.text();
    const QList<QPointF> avances_texte = brute.advancesForGlyphIndexes(brute.glyphIndexesForString(texte));
    qreal largeur = 0;
    for (const QPointF& avance : avances_texte)
        largeur += avance.x();
    if (std::abs(largeur - mise_en_page->lineAt(0).naturalTextWidth()) > 0.5)
        return false;
    Police police;
    police.hauteur_ligne = blocs_[bloc.blockNumber()].hauteur;
    for (const QPointF& avance : brute.advancesForGlyphIndexes(glyphes))
        police.avance_max = std::max(police.avance_max, avance.x());
    polices_.insert(*format, police);
    // The blocks still estimated in that font may now be exact.
    QTextBlock autre = document()->begin();
    for (Bloc& connu : blocs_) {
        if (!connu.mis_en_page && !connu.exacte)
            connu = estimer(autre);
        autre = autre.next();
    }
    positions_a_jour_ = false;
    return true;
}

bool MiseEnPageMoniteur::mettre_en_page(const QTextBlock& bloc) const
{
    Bloc& connu = blocs_[bloc.blockNumber()];
    QTextLayout* mise_en_page = bloc.layout();
    if (connu.mis_en_page && mise_en_page->lineCount() > 0)
        return false;
    const QTextBlockFormat format = bloc.blockFormat();
    QTextOption option = document()->defaultTextOption();
    option.setTextDirection(bloc.textDirection());
    option.setAlignment(format.alignment());
    if (format.nonBreakableLines() || largeur_texte() <= 0)
        option.setWrapMode(QTextOption::ManualWrap);
    if (!format.tabPositions().isEmpty())
        option.setTabs(format.tabPositions());
    mise_en_page->setTextOption(option);

    const qreal largeur = largeur_lignes(format);
    qreal hauteur = 0;
    mise_en_page->beginLayout();
    for (QTextLine ligne = mise_en_page->createLine(); ligne.isValid(); ligne = mise_en_page->createLine()) {
        const qreal retrait = ligne.lineNumber() == 0 ? format.textIndent() : 0;
        ligne.setLeadingIncluded(true);
        ligne.setLineWidth(largeur - retrait);
        ligne.setPosition(QPointF(retrait, hauteur));
        // As Qt's own layout steps from line to line: by whole pixels.
        hauteur += format.lineHeight(std::ceil(ligne.ascent() + ligne.descent() + ligne.leading()), 1);
    }
    mise_en_page->endLayout();
    ++mises_en_page_;
    qreal droite = 0;
    for (int i = 0; i < mise_en_page->lineCount(); ++i)
        droite = std::max(droite, mise_en_page->lineAt(i).naturalTextRect().right());
    connu.droite = format.background().style() == Qt::NoBrush ? gauche(format) + droite : INFINI;

    const qreal avant = connu.hauteur;
    connu.hauteur = bloc.isVisible() ? hauteur : 0;
    connu.exacte = true;
    connu.mis_en_page = true;
    const bool estimations_revues = noter_police(bloc);
    if (connu.hauteur == avant)
        return estimations_revues;
    positions_a_jour_ = false;
    return true;
}

void MiseEnPageMoniteur::calculer_positions() const
{
    if (positions_a_jour_)
        return;
    hauts_.resize(blocs_.size());
    qreal y = cadre_.haut;
    qreal marge_precedente = 0;
    for (std::size_t i = 0; i < blocs_.size(); ++i) {
        const Bloc& bloc = blocs_[i];
        // Adjacent margins collapse into the larger one.
        if (i > 0 && bloc.marge_haut > 0 && marge_precedente > 0)
            y -= std::min(bloc.marge_haut, marge_precedente);
        y += bloc.marge_haut;
        hauts_[i] = y;
        y += bloc.hauteur + bloc.marge_bas;
        marge_precedente = bloc.marge_bas;
    }
    hauteur_totale_ = y + cadre_.bas;
    positions_a_jour_ = true;
}

int MiseEnPageMoniteur::bloc_a(qreal y) const
{
    const auto apres = std::upper_bound(hauts_.cbegin(), hauts_.cend(), y);
    return std::max<int>(0, int(apres - hauts_.cbegin()) - 1);
}

bool MiseEnPageMoniteur::mettre_en_page_zone(qreal haut, qreal bas) const
{
    // A block laid out may grow or shrink and move the zone's blocks: again until none moves.
    bool change = false;
    for (bool encore = true; encore;) {
        encore = false;
        calculer_positions();
        int numero = bloc_a(haut);
        for (QTextBlock bloc = document()->findBlockByNumber(numero);
             bloc.isValid() && hauts_[numero] <= bas; bloc = bloc.next(), ++numero)
            encore = mettre_en_page(bloc) || encore;
        change = change || encore;
    }
    calculer_positions();
    return change;
}

void MiseEnPageMoniteur::ancrer(qreal y)
{
    if (annonce_ || en_modification() || blocs_.empty())
        return;
    calculer_positions();
    // The first paragraph whose top is in view: the one the operator reads from.
    const auto premier = std::lower_bound(hauts_.cbegin(), hauts_.cend(), y);
    const int numero = std::min<int>(int(premier - hauts_.cbegin()), int(hauts_.size()) - 1);
    ancre_ = {numero, y - hauts_[numero], false};
}

void MiseEnPageMoniteur::ancrer_a_la_fin()
{
    ancre_ = {};
}

std::optional<qreal> MiseEnPageMoniteur::preparer_vue(qreal hauteur)
{
    if (en_modification() || blocs_.empty())
        return std::nullopt;
    if (ancre_.fin) {
        // From the end up: the paragraphs that fill the view and the margin above it.
        qreal couverte = cadre_.bas;
        for (QTextBlock bloc = document()->lastBlock(); bloc.isValid() && couverte < hauteur + MARGE;
             bloc = bloc.previous()) {
            mettre_en_page(bloc);
            const Bloc& connu = blocs_[bloc.blockNumber()];
            couverte += connu.hauteur + connu.marge_haut + connu.marge_bas;
        }
        calculer_positions();
    } else {
        // Laying out the paragraphs above the anchor moves it, and with it the zone to lay out.
        for (bool change = true; change;) {
            calculer_positions();
            const qreal haut = hauts_[ancre_.bloc] + ancre_.decalage;
            change = mettre_en_page_zone(haut - MARGE, haut + hauteur + MARGE);
        }
    }
    signaler_taille();
    calculer_positions(); // whatever Qt did when told the size
    if (ancre_.fin)
        return std::max<qreal>(0, hauteur_totale_ - hauteur);
    // The paragraphs laid out may have brought another one to the top: the anchor is the one there.
    const qreal haut = hauts_[ancre_.bloc] + ancre_.decalage;
    ancrer(haut);
    return haut;
}

void MiseEnPageMoniteur::signaler_taille() const
{
    if (taille_differee_ > 0)
        return;
    const QSizeF taille = documentSize();
    if (taille == taille_signalee_)
        return;
    taille_signalee_ = taille;
    const QScopedValueRollback annonce(annonce_, true);
    emit const_cast<MiseEnPageMoniteur*>(this)->documentSizeChanged(taille);
}

void MiseEnPageMoniteur::signaler_vue_deplacee() const
{
    emit const_cast<MiseEnPageMoniteur*>(this)->vue_deplacee();
}

QSizeF MiseEnPageMoniteur::documentSize() const
{
    calculer_positions();
    qreal largeur = largeur_texte();
    if (largeur <= 0) {
        // Without wrapping, as wide as the widest line laid out.
        QTextBlock bloc = document()->begin();
        for (std::size_t i = 0; i < blocs_.size() && bloc.isValid(); ++i, bloc = bloc.next())
            if (blocs_[i].mis_en_page)
                largeur = std::max(largeur, bloc.layout()->maximumWidth());
        largeur += cadre_.gauche + cadre_.droite;
    }
    return {largeur, hauteur_totale_};
}

QRectF MiseEnPageMoniteur::frameBoundingRect(QTextFrame* cadre) const
{
    if (cadre != document()->rootFrame())
        return {};
    return {QPointF(0, 0), documentSize()};
}

QRectF MiseEnPageMoniteur::blockBoundingRect(const QTextBlock& bloc) const
{
    if (!bloc.isValid() || bloc.document() != document() || !bloc.isVisible() || en_modification())
        return {};
    calculer_positions();
    if (mettre_en_page(bloc)) {
        calculer_positions();
        signaler_taille();
        signaler_vue_deplacee();
    }
    QTextLayout* mise_en_page = bloc.layout();
    const QPointF position(gauche(bloc.blockFormat()), hauts_[bloc.blockNumber()]);
    mise_en_page->setPosition(position);
    QRectF rect = mise_en_page->boundingRect();
    rect.moveTopLeft(position);
    return rect;
}

int MiseEnPageMoniteur::hitTest(const QPointF& point, Qt::HitTestAccuracy precision) const
{
    if (en_modification() || blocs_.empty())
        return -1;
    calculer_positions();
    int numero = bloc_a(point.y());
    QTextBlock bloc = document()->findBlockByNumber(numero);
    // Laying the block out may move it: the point then finds the block now beneath it.
    bool mesure = false;
    while (bloc.isValid() && mettre_en_page(bloc)) {
        mesure = true;
        calculer_positions();
        signaler_taille();
        numero = bloc_a(point.y());
        bloc = document()->findBlockByNumber(numero);
    }
    if (mesure)
        signaler_vue_deplacee();
    if (!bloc.isValid())
        return -1;
    const QTextLayout* mise_en_page = bloc.layout();
    const QPointF dans_le_bloc = point - QPointF(gauche(bloc.blockFormat()), hauts_[numero]);
    if (precision == Qt::ExactHit) {
        for (int i = 0; i < mise_en_page->lineCount(); ++i) {
            const QTextLine ligne = mise_en_page->lineAt(i);
            if (ligne.naturalTextRect().contains(dans_le_bloc))
                return bloc.position() + ligne.xToCursor(dans_le_bloc.x());
        }
        return -1;
    }
    // Above every line: its start; below every line: its end; on one: the nearest cursor place.
    int decalage = 0;
    for (int i = 0; i < mise_en_page->lineCount(); ++i) {
        const QTextLine ligne = mise_en_page->lineAt(i);
        const QRectF rect = ligne.naturalTextRect();
        if (rect.top() > dans_le_bloc.y()) {
            decalage = std::min(decalage, ligne.textStart());
        } else if (rect.bottom() <= dans_le_bloc.y()) {
            decalage = std::max(decalage, ligne.textStart() + ligne.textLength());
        } else {
            decalage = ligne.xToCursor(dans_le_bloc.x());
            break;
        }
    }
    return bloc.position() + decalage;
}

void MiseEnPageMoniteur::draw(QPainter* peintre, const PaintContext& contexte)
{
    const bool entiere = std::exchange(peinture_entiere_, false);
    if (en_modification() || blocs_.empty()) {
        if (entiere)
            encre_ = 0;
        return;
    }
    calculer_positions();
    const QRectF zone = contexte.clip.isValid() ? contexte.clip : QRectF(QPointF(0, 0), documentSize());
    // What the view prepared is laid out already; anything else is laid out now, and the view
    // told to put itself back after the paint.
    if (mettre_en_page_zone(zone.top(), zone.bottom()))
        signaler_vue_deplacee();
    signaler_taille();

    bool ok = false;
    int largeur_curseur = property("cursorWidth").toInt(&ok);
    if (!ok)
        largeur_curseur = 1;
    peintre->setPen(contexte.palette.color(QPalette::Text));
    // Selections may be painted across the whole line.
    qreal encre = contexte.selections.isEmpty() ? 0 : INFINI;
    int numero = bloc_a(zone.top());
    for (QTextBlock bloc = document()->findBlockByNumber(numero); bloc.isValid() && hauts_[numero] <= zone.bottom();
         bloc = bloc.next(), ++numero) {
        if (!bloc.isVisible())
            continue;
        QTextLayout* mise_en_page = bloc.layout();
        const QTextBlockFormat format = bloc.blockFormat();
        const QPointF position(gauche(format), hauts_[numero]);
        mise_en_page->setPosition(position);
        const QBrush fond = format.background();
        if (fond.style() != Qt::NoBrush)
            peintre->fillRect(QRectF(position, QSizeF(largeur_lignes(format), blocs_[numero].hauteur)), fond);

        // The selections in this block, as ranges of its text.
        const int debut = bloc.position();
        const int longueur = bloc.length();
        QList<QTextLayout::FormatRange> selections;
        for (const Selection& selection : contexte.selections) {
            const int de = selection.cursor.selectionStart() - debut;
            const int a = selection.cursor.selectionEnd() - debut;
            if (de < longueur && a > 0 && a > de) {
                selections.append({de, a - de, selection.format});
            } else if (!selection.cursor.hasSelection()
                       && selection.format.hasProperty(QTextFormat::FullWidthSelection)
                       && bloc.contains(selection.cursor.position())) {
                const QTextLine ligne = mise_en_page->lineForTextPosition(selection.cursor.position() - debut);
                selections.append({ligne.textStart(), ligne.textLength(), selection.format});
            }
        }
        encre = std::max(encre, blocs_[numero].droite);
        mise_en_page->draw(peintre, QPointF(0, 0), selections, zone);
        if (contexte.cursorPosition >= debut && contexte.cursorPosition < debut + longueur)
            mise_en_page->drawCursor(peintre, QPointF(0, 0), contexte.cursorPosition - debut, largeur_curseur);
    }
    // Painted whole, the screen holds only what was just drawn; in part, that and what it held.
    encre_ = entiere ? encre : std::max(encre_, encre);
}

void MiseEnPageMoniteur::documentChanged(int debut, int retires, int ajoutes)
{
    Q_UNUSED(retires);
    QTextDocument* doc = document();
    const int nombre = doc->blockCount();
    int premier = 0;
    // A change of the whole document (its width, its default font) may change every font.
    if (debut == 0 && ajoutes >= doc->characterCount()) {
        polices_.clear();
        apercus_.clear();
        noter_cadre();
        estimer_tout();
        ancre_.bloc = std::min(ancre_.bloc, nombre - 1);
    } else {
        // The blocks from the one where the change starts to the one where it ends are new; those
        // after it are the same, shifted by the blocks added or removed.
        const QTextBlock bloc_debut = doc->findBlock(debut).isValid() ? doc->findBlock(debut) : doc->lastBlock();
        const QTextBlock fin = doc->findBlock(std::min(debut + ajoutes, doc->characterCount() - 1));
        const QTextBlock bloc_fin = fin.isValid() ? fin : doc->lastBlock();
        premier = bloc_debut.blockNumber();
        const int dernier = bloc_fin.blockNumber();
        const int dernier_avant = dernier - (nombre - int(blocs_.size()));
        if (dernier < premier || dernier_avant < premier || dernier_avant >= int(blocs_.size())) {
            premier = 0;
            estimer_tout();
            ancre_.bloc = std::min(ancre_.bloc, nombre - 1);
        } else {
            // The anchor follows its paragraph; when that one went, the view's top goes to the
            // paragraph now in its place.
            if (ancre_.bloc > dernier_avant) {
                ancre_.bloc += nombre - int(blocs_.size());
            } else if (ancre_.bloc >= premier) {
                if (ancre_.bloc < dernier_avant)
                    ancre_.decalage = 0;
                ancre_.bloc = premier;
            }
            std::vector<Bloc> nouveaux;
            nouveaux.reserve(dernier - premier + 1);
            for (QTextBlock bloc = bloc_debut;; bloc = bloc.next()) {
                // Qt keeps the lines of a changed block; a cursor would then move along stale ones.
                bloc.clearLayout();
                nouveaux.push_back(estimer(bloc));
                if (bloc == bloc_fin)
                    break;
            }
            blocs_.erase(blocs_.begin() + premier, blocs_.begin() + dernier_avant + 1);
            blocs_.insert(blocs_.begin() + premier, nouveaux.cbegin(), nouveaux.cend());
        }
    }
    positions_a_jour_ = false;
    calculer_positions();
    // What lies below the first changed block may have moved: as far right as ink on screen and
    // the blocks now there reach.
    qreal droite = encre_;
    for (std::size_t i = premier; i < blocs_.size() && droite < INFINI; ++i)
        droite = std::max(droite, blocs_[i].droite);
    emit update(QRectF(0., premier == 0 ? 0. : hauts_[premier], droite + DEBORD_ENCRE, INFINI));
    signaler_taille();
    if (ancre_.fin || premier <= ancre_.bloc)
        signaler_vue_deplacee();
}
