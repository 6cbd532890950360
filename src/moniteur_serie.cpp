#include "moniteur_serie.h"

#include "lignes_moniteur.h"

#include <QBackingStore>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

MoniteurSerie::MoniteurSerie(QWidget* parent)
    : QTextEdit(parent)
{
}

void MoniteurSerie::afficher_lignes_recues(const QStringList& lignes)
{
    if (lignes.isEmpty())
        return;
    // Lines that the cap would drop again in this poll are not appended at all.
    const qsizetype premiere = std::max<qsizetype>(0, lignes.size() - LIGNES_MAX);
    QScrollBar* barre = verticalScrollBar();
    {
        // The view stays where it is while lines go in; it moves once, to the newest line.
        const int position = barre->value();
        const QSignalBlocker immobile(barre);
        ajouter(lignes, premiere);
        barre->setValue(position);
    }
    // The trim is an edit of its own: joined to the appends it would make the change span the
    // whole document, which Qt would then lay out again from the first paragraph.
    rogner();
    defiler_en_bas();
    emit lignes_affichees(GenreLigne::Rx, lignes);
}

void MoniteurSerie::afficher_ligne(GenreLigne genre, const QString& texte)
{
    switch (genre) {
    case GenreLigne::Rx:
        append(lignes_moniteur::rx(texte));
        break;
    case GenreLigne::Tx:
        append(lignes_moniteur::tx(texte));
        break;
    case GenreLigne::Erreur:
        append(lignes_moniteur::erreur(texte));
        break;
    case GenreLigne::Info:
        append(lignes_moniteur::info(texte));
        break;
    }
    emit lignes_affichees(genre, {texte});
}

void MoniteurSerie::ajouter(const QStringList& lignes, qsizetype premiere)
{
    QTextDocument* doc = document();
    QTextCursor edition(doc);
    edition.beginEditBlock();
    // The first line goes through the rich-text reader; the others reuse the formats it produced
    // and only their text is laid out as the reader would, which spares parsing the span per line.
    append(lignes_moniteur::rx(lignes.at(premiere).trimmed()));
    const QTextBlock modele = doc->lastBlock();
    const QTextBlockFormat format_bloc = modele.blockFormat();
    const QTextCharFormat format_bloc_texte = modele.charFormat();
    const QTextCharFormat format_texte = modele.begin().fragment().charFormat();
    // Every cursor step stays inside the edit block: a step outside one shapes the line it lands on.
    QTextCursor fin(doc);
    for (qsizetype i = premiere + 1; i < lignes.size(); ++i) {
        const QString texte = lignes.at(i).trimmed();
        if (const auto compact = lignes_moniteur::texte_affiche(QStringLiteral("RX: ") + texte)) {
            fin.movePosition(QTextCursor::End);
            fin.insertBlock(format_bloc, format_bloc_texte);
            fin.insertText(*compact, format_texte);
        } else {
            append(lignes_moniteur::rx(texte));
        }
    }
    edition.endEditBlock();
}

void MoniteurSerie::rogner()
{
    QTextDocument* doc = document();
    const int surplus = doc->blockCount() - LIGNES_MAX;
    if (surplus <= 0)
        return;
    QTextCursor coupe(doc);
    coupe.beginEditBlock();
    coupe.movePosition(QTextCursor::Start);
    coupe.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, surplus);
    coupe.removeSelectedText();
    coupe.endEditBlock();
}

void MoniteurSerie::defiler_en_bas()
{
    QScrollBar* barre = verticalScrollBar();
    barre->setValue(barre->maximum());
}

bool MoniteurSerie::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Paint && memoriser_) {
        if (dessous_en_cours_)
            return true; // the picture of what lies beneath holds no text
        if (viewport()->testAttribute(Qt::WA_OpaquePaintEvent)) {
            QPainter peintre(viewport());
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region())
                peintre.drawImage(rect, dessous_, rect);
        } else {
            invalider_dessous(); // a picture that could not be painted yet is tried again
        }
    } else if (event->type() == QEvent::Resize) {
        invalider_dessous();
    }
    return QTextEdit::viewportEvent(event);
}

bool MoniteurSerie::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
        invalider_dessous();
        break;
    default:
        break;
    }
    return QTextEdit::event(event);
}

bool MoniteurSerie::eventFilter(QObject* objet, QEvent* event)
{
    // The window's background is laid out again for its size: the picture beneath changes too.
    if (objet == fenetre_ && event->type() == QEvent::Resize)
        invalider_dessous();
    return QTextEdit::eventFilter(objet, event);
}

void MoniteurSerie::scrollContentsBy(int dx, int dy)
{
    // A blit would carry the picture beneath along with the text: repaint instead.
    if (viewport()->testAttribute(Qt::WA_OpaquePaintEvent))
        viewport()->update();
    else
        QTextEdit::scrollContentsBy(dx, dy);
}

void MoniteurSerie::memoriser_dessous(bool oui)
{
    memoriser_ = oui;
    invalider_dessous();
    viewport()->update();
}

void MoniteurSerie::invalider_dessous()
{
    // Until the picture is painted again, Qt paints what lies beneath at each update, as for any
    // translucent view; the picture is painted outside any paint event, once the events settle.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    if (memoriser_ && !dessous_prevu_) {
        dessous_prevu_ = true;
        QTimer::singleShot(0, this, &MoniteurSerie::peindre_dessous);
    }
}

void MoniteurSerie::peindre_dessous()
{
    dessous_prevu_ = false;
    QWidget* fenetre = window();
    if (!memoriser_ || !isVisible() || fenetre == this)
        return;
    if (fenetre != fenetre_) {
        if (fenetre_)
            fenetre_->removeEventFilter(this);
        fenetre_ = fenetre;
        fenetre_->installEventFilter(this);
    }
    // The window paints that area as it would without the monitor's text: its background, what
    // lies under the monitor, the monitor's frame and the viewport's own styled background.
    // In the format of the window's backing store, so that putting it there is a plain copy.
    QImage::Format format = QImage::Format_Invalid;
    if (QBackingStore* stockage = fenetre->backingStore()) {
        if (auto* image = dynamic_cast<QImage*>(stockage->paintDevice()))
            format = image->format();
    }
    const QRect ici(viewport()->mapTo(fenetre, QPoint(0, 0)), viewport()->size());
    if (ici.isEmpty() || format == QImage::Format_Invalid)
        return; // not shown yet: the next paint asks again
    QImage dessous(ici.size() * devicePixelRatio(), format);
    dessous.setDevicePixelRatio(devicePixelRatio());
    dessous.fill(Qt::transparent);
    dessous_en_cours_ = true;
    fenetre->render(&dessous, QPoint(), QRegion(ici));
    dessous_en_cours_ = false;
    dessous_ = std::move(dessous);
    // From now on the viewport paints every pixel itself, from the picture: an update of a few
    // lines repaints neither the window nor the monitor's translucent background.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}
