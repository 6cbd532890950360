#include "moniteur_serie.h"

#include "lignes_moniteur.h"
#include "mise_en_page_moniteur.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QSaveFile>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <utility>

MoniteurSerie::MoniteurSerie(QWidget* parent)
    : QTextEdit(parent)
    , mise_en_page_(new MiseEnPageMoniteur(document()))
{
    // Before any line goes in: the document's own layout would shape every line appended.
    document()->setDocumentLayout(mise_en_page_);
    // The layout tells it in the middle of Qt's own work (a hit test, a cursor's move, an edit): the
    // view is put back once that is done, once for all it told meanwhile, unless the monitor did
    // it since. The monitor's own work (a poll, a resize) ends by putting it back: nothing is
    // queued then, which would wake the event loop once more at every poll.
    connect(mise_en_page_, &MiseEnPageMoniteur::vue_deplacee, this, [this] {
        tenue_demandee_ = true;
        if (tenue_ > 0 || std::exchange(tenue_postee_, true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this] {
                tenue_postee_ = false;
                if (tenue_demandee_)
                    replacer_vue();
            },
            Qt::QueuedConnection);
    });
}

void MoniteurSerie::afficher_lignes_recues(const QStringList& lignes)
{
    if (lignes.isEmpty())
        return;
    // Lines that the cap would drop again in this poll are not appended at all.
    const qsizetype premiere = std::max<qsizetype>(0, lignes.size() - LIGNES_MAX);
    QScrollBar* barre = verticalScrollBar();
    // Held, the view keeps the paragraph at its top where it is: by its number, which the trim
    // lowers, and how far down it the view starts.
    int ancre = -1;
    int decalage = 0;
    if (!suivre_) {
        const QTextBlock bloc = document()->findBlock(mise_en_page_->hitTest(QPointF(0, barre->value()), Qt::FuzzyHit));
        if (bloc.isValid()) {
            ancre = bloc.blockNumber();
            decalage = barre->value() - qRound(mise_en_page_->blockBoundingRect(bloc).top());
        }
    }
    int retires = 0;
    {
        const QScopedValueRollback tenue(tenue_, tenue_ + 1);
        const MiseEnPageMoniteur::TailleUneFois taille(*mise_en_page_);
        {
            // The view stays where it is while lines go in; it moves once, to the newest line.
            const int position = barre->value();
            const QSignalBlocker immobile(barre);
            ajout_.ajouter(*this, lignes, premiere);
            barre->setValue(position);
        }
        // The trim is an edit of its own: joined to the appends it would make the change span the
        // whole document, which Qt would then lay out again from the first paragraph.
        retires = rogner();
    }
    if (suivre_) {
        defiler_en_bas();
        emit lignes_affichees(GenreLigne::Rx, lignes);
        return;
    }
    if (ancre >= 0) {
        // An anchor trimmed away leaves the oldest lines in view.
        const QTextBlock bloc = document()->findBlockByNumber(ancre - retires);
        barre->setValue(bloc.isValid() && ancre >= retires
                            ? qRound(mise_en_page_->blockBoundingRect(bloc).top()) + decalage
                            : barre->minimum());
    }
    if (tenue_demandee_)
        replacer_vue();
    emit lignes_affichees(GenreLigne::Rx, lignes);
}

void MoniteurSerie::afficher_ligne(GenreLigne genre, const QString& texte)
{
    // As QTextEdit::append does, but onto the line as laid out, not as estimated.
    const int position = verticalScrollBar()->value();
    const bool en_bas = position >= verticalScrollBar()->maximum();
    {
        const QScopedValueRollback tenue(tenue_, tenue_ + 1);
        append(lignes_moniteur::ligne(genre, texte));
    }
    if (suivre_ && en_bas) {
        defiler_en_bas();
    } else {
        if (!suivre_)
            verticalScrollBar()->setValue(position); // append() follows a view at the bottom
        if (tenue_demandee_)
            replacer_vue();
    }
    emit lignes_affichees(genre, {texte});
}

int MoniteurSerie::rogner()
{
    QTextDocument* doc = document();
    const int surplus = doc->blockCount() - LIGNES_MAX;
    if (surplus <= 0)
        return 0;
    QTextCursor coupe(doc);
    coupe.beginEditBlock();
    // Placed, not moved, for the same reason as the appended lines' cursor.
    coupe.setPosition(doc->findBlockByNumber(surplus).position(), QTextCursor::KeepAnchor);
    coupe.removeSelectedText();
    coupe.endEditBlock();
    return surplus;
}

void MoniteurSerie::defiler_en_bas()
{
    suivre_ = true;
    mise_en_page_->ancrer_a_la_fin();
    replacer_vue();
}

void MoniteurSerie::replacer_vue()
{
    const QScopedValueRollback tenue(tenue_, tenue_ + 1);
    // The lines that the view will show are laid out first: the scroll range is then exact there.
    // The size told may show or hide the scroll bar, and Qt then lays every line out again at the
    // viewport's new width: again, until nothing moved meanwhile (a bar that comes and goes with
    // the width it takes is Qt's to settle).
    std::optional<qreal> haut;
    QSize taille;
    for (int essai = 0; essai < 3 && (tenue_demandee_ || taille != viewport()->size()); ++essai) {
        tenue_demandee_ = false;
        taille = viewport()->size();
        haut = mise_en_page_->preparer_vue(taille.height());
        if (!haut)
            return;
    }
    QScrollBar* barre = verticalScrollBar();
    barre->setValue(mise_en_page_->a_la_fin() ? barre->maximum() : qRound(*haut));
}

void MoniteurSerie::definir_dossier_journal(const QString& dossier)
{
    dossier_journal_ = dossier;
}

bool MoniteurSerie::enregistrer_sous(const QString& chemin)
{
    QByteArray octets = toPlainText().toUtf8();
    if (!octets.isEmpty())
        octets += '\n';
    // A file that fails half-way is not left behind in place of an earlier one.
    QSaveFile fichier(chemin);
    if (fichier.open(QIODevice::WriteOnly) && fichier.write(octets) == octets.size() && fichier.commit())
        return true;
    afficher_ligne(GenreLigne::Erreur, QStringLiteral("impossible d'enregistrer le moniteur dans %1 : %2")
                                           .arg(QDir::toNativeSeparators(chemin), fichier.errorString()));
    return false;
}

void MoniteurSerie::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu(); // Qt's own entries: Copy, Select All
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addSeparator();
    QAction* chercher = menu->addAction(QStringLiteral("Find…"), this, &MoniteurSerie::recherche_demandee);
    chercher->setObjectName(QStringLiteral("action_rechercher"));
    // Shown beside the entry only: the window's own shortcut opens the bar.
    chercher->setShortcut(QKeySequence::Find);
    chercher->setShortcutContext(Qt::WidgetShortcut);
    QAction* enregistrer
        = menu->addAction(QStringLiteral("Save the monitor as…"), this, &MoniteurSerie::demander_enregistrement);
    enregistrer->setObjectName(QStringLiteral("action_enregistrer_moniteur"));
    enregistrer->setEnabled(!document()->isEmpty());
    QAction* dossier = menu->addAction(QStringLiteral("Open the journal folder"), this, [this] {
        // Without a file manager Qt only tells its own stderr: the operator gets the path instead.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(dossier_journal_)))
            afficher_ligne(GenreLigne::Info, QStringLiteral("Dossier du journal : ")
                                                 + QDir::toNativeSeparators(dossier_journal_));
    });
    dossier->setObjectName(QStringLiteral("action_dossier_journal"));
    dossier->setToolTip(QDir::toNativeSeparators(dossier_journal_));
    menu->setToolTipsVisible(true);
    dossier->setEnabled(!dossier_journal_.isEmpty() && QFileInfo(dossier_journal_).isDir());
    QAction* journal = menu->addAction(QStringLiteral("Journal…"), this, &MoniteurSerie::journal_demande);
    journal->setObjectName(QStringLiteral("action_journal"));
    journal->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_J));
    journal->setEnabled(!dossier_journal_.isEmpty());
    // Not exec(): the window goes on polling the motor while the menu is open.
    menu->popup(event->globalPos());
}

void MoniteurSerie::keyPressEvent(QKeyEvent* event)
{
    // End follows the newest line again, as it did before the view was held.
    if (event->key() == Qt::Key_End && (event->modifiers() & ~Qt::KeypadModifier & ~Qt::ControlModifier) == 0) {
        defiler_en_bas();
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void MoniteurSerie::demander_enregistrement()
{
    auto* dialogue = new QFileDialog(this, QStringLiteral("Save the monitor as"), QDir::homePath());
    dialogue->setObjectName(QStringLiteral("dialogue_enregistrement"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setAcceptMode(QFileDialog::AcceptSave);
    dialogue->setNameFilters({QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")});
    dialogue->setDefaultSuffix(QStringLiteral("txt"));
    dialogue->selectFile(
        QDateTime::currentDateTime().toString(QStringLiteral("'pxr30-monitor-'yyyy-MM-dd-HHmmss'.txt'")));
    connect(dialogue, &QFileDialog::fileSelected, this, &MoniteurSerie::enregistrer_sous);
    // Not exec() either: the lines go on arriving behind the dialog; those shown when it is
    // accepted are saved.
    dialogue->open();
}

void MoniteurSerie::voir_a_travers(const QLabel* fond)
{
    fond_ = fond;
    dessous_ = QPixmap();
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent, fond_ != nullptr);
    viewport()->update();
}

const QPixmap& MoniteurSerie::dessous(const QTransform& vers_l_ecran, QPoint& coin)
{
    const QPixmap image = fond_->pixmap();
    // The label is no parent of the monitor: both are placed through their window.
    const QPoint origine = viewport()->mapTo(window(), QPoint(0, 0));
    const QRect fond(fond_->mapTo(window(), QPoint(0, 0)) - origine, fond_->size());
    const QRect cadre(-viewport()->geometry().topLeft(), size());
    const Sources sources{image.cacheKey(), fond, cadre, vers_l_ecran};
    const bool memes = sources.image == sources_.image && sources.fond == sources_.fond
                       && sources.cadre == sources_.cadre && sources.vers_l_ecran == sources_.vers_l_ecran;
    if (memes && !dessous_.isNull()) {
        coin = coin_;
        return dessous_;
    }
    sources_ = sources;
    // At a fractional scale the viewport starts between two device pixels: the picture covers every
    // pixel it touches and is drawn on the window's own pixel grid, as the window beneath is.
    const QRect pixels = vers_l_ecran.mapRect(QRectF(viewport()->rect())).toAlignedRect();
    coin_ = coin = pixels.topLeft();
    const QTransform vers_l_image = vers_l_ecran * QTransform::fromTranslate(-pixels.x(), -pixels.y());
    dessous_ = QPixmap(pixels.size());
    dessous_.fill(Qt::transparent);
    QPainter peintre(&dessous_);
    // The label's picture as the label shows it: scaled smoothly to the label's size in device
    // pixels, drawn at the label's place.
    const qreal ratio = devicePixelRatioF();
    if (!image.isNull()) {
        QPixmap echelle = QPixmap::fromImage(
            image.toImage().scaled(fond.size() * ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        echelle.setDevicePixelRatio(ratio);
        peintre.setWorldTransform(QTransform::fromTranslate(fond.x(), fond.y()) * vers_l_image);
        peintre.drawPixmap(QPointF(0, 0), echelle);
    }
    // Then the monitor's own styled background and frame, as Qt paints them beneath the viewport.
    peintre.setWorldTransform(QTransform::fromTranslate(cadre.x(), cadre.y()) * vers_l_image);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &peintre, this);
    drawFrame(&peintre);
    return dessous_;
}

bool MoniteurSerie::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Paint)
        mise_en_page_->annoncer_peinture(static_cast<QPaintEvent*>(event)->region().contains(viewport()->rect()));
    if (fond_ && event->type() == QEvent::Paint) {
        QPainter peintre(viewport());
        const QTransform vers_l_ecran = peintre.deviceTransform();
        QPoint coin;
        const QPixmap& image = dessous(vers_l_ecran, coin);
        // In device pixels: the paint event's region clips it.
        peintre.setWorldTransform(vers_l_ecran.inverted());
        peintre.drawPixmap(coin, image);
    }
    return QTextEdit::viewportEvent(event);
}

void MoniteurSerie::changeEvent(QEvent* event)
{
    // The styled background and frame beneath the text may have changed.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        dessous_ = QPixmap();
    {
        const QScopedValueRollback tenue(tenue_, tenue_ + 1);
        QTextEdit::changeEvent(event);
    }
    // A font (a zoom), a style or a direction laid every line out again: the view goes back where
    // it stood.
    const QEvent::Type genre = event->type();
    if (tenue_ == 0
        && (tenue_demandee_ || genre == QEvent::FontChange || genre == QEvent::StyleChange
            || genre == QEvent::LayoutDirectionChange))
        replacer_vue();
}

void MoniteurSerie::resizeEvent(QResizeEvent* event)
{
    // Of the viewport: Qt lays the document out at its width, then bounds the scroll value.
    {
        const QScopedValueRollback tenue(tenue_, tenue_ + 1);
        QTextEdit::resizeEvent(event);
    }
    if (tenue_ == 0)
        replacer_vue();
}

// The focus ring is part of the frame beneath the text: the viewport paints its inner edge.
void MoniteurSerie::focusInEvent(QFocusEvent* event)
{
    dessous_ = QPixmap();
    viewport()->update();
    QTextEdit::focusInEvent(event);
}

void MoniteurSerie::focusOutEvent(QFocusEvent* event)
{
    dessous_ = QPixmap();
    viewport()->update();
    QTextEdit::focusOutEvent(event);
}

void MoniteurSerie::scrollContentsBy(int dx, int dy)
{
    // A blit would carry what lies beneath along with the text: paint again instead.
    if (fond_)
        viewport()->update();
    else
        QTextEdit::scrollContentsBy(dx, dy);
    if (dy == 0 || tenue_ > 0 || mise_en_page_->en_annonce())
        return;
    // Scrolled by the operator (or by Qt for them: End, a drag, a wheel): the view stands there,
    // following the newest line when it is at the bottom.
    const QScrollBar* barre = verticalScrollBar();
    if (barre->value() >= barre->maximum())
        mise_en_page_->ancrer_a_la_fin();
    else
        mise_en_page_->ancrer(barre->value());
    replacer_vue();
}
