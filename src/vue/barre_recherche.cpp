#include "barre_recherche.h"

#include "moniteur_serie.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The house's focus rings: white around buttons, blue around fields and check boxes.
const QString STYLE_BOUTON = QStringLiteral(
    "QPushButton { background-color: #36537e; color: white; border: none; border-radius: 6px; padding: 4px 10px; "
    "font-weight: bold; font-size: 14px; }"
    "QPushButton:hover { background-color: #4a6da3; }"
    "QPushButton:pressed { background-color: #2a4163; }"
    "QPushButton:focus { border: 2px solid white; padding: 2px 8px; }"
    "QPushButton:disabled { background-color: #6b7480; color: #c2c8cf; }");

// Every match, and the one shown, in colours that the monitor's three text colours read on.
const QColor FOND_CORRESPONDANCE(0xff, 0xe6, 0x80);
const QColor FOND_COURANTE(0xff, 0x96, 0x32);

QPushButton* bouton(const QString& texte, const QString& nom, const QString& nom_accessible, const QString& bulle)
{
    auto* b = new QPushButton(texte);
    b->setObjectName(nom);
    b->setAccessibleName(nom_accessible);
    b->setToolTip(bulle);
    b->setStyleSheet(STYLE_BOUTON);
    b->setAutoDefault(false);
    return b;
}

} // namespace

BarreRecherche::BarreRecherche(MoniteurSerie* moniteur, QWidget* parent)
    : QWidget(parent)
    , moniteur_(moniteur)
{
    setObjectName(QStringLiteral("barre_recherche"));
    // As wide as the monitor above it can be.
    setMaximumWidth(700);

    auto* cadre = new QFrame;
    cadre->setObjectName(QStringLiteral("cadre_recherche"));
    cadre->setAccessibleName(QStringLiteral("Find bar"));
    cadre->setStyleSheet(QStringLiteral("QFrame#cadre_recherche { background-color: rgba(236, 240, 243, 230); "
                                        "border: 1px solid #36537e; border-radius: 10px; }"));

    champ = new QLineEdit;
    champ->setObjectName(QStringLiteral("champ_recherche"));
    champ->setPlaceholderText(QStringLiteral("Find in the monitor"));
    champ->setAccessibleName(QStringLiteral("Find in the monitor"));
    champ->setClearButtonEnabled(false);
    champ->setMinimumWidth(140);
    champ->setStyleSheet(QStringLiteral(
        "QLineEdit { background-color: white; color: #2d2d2d; border: 1px solid #36537e; border-radius: 6px; "
        "padding: 3px 6px; font-family: 'Consolas', monospace; font-size: 15px; }"
        "QLineEdit:focus { border: 2px solid #0a6ee6; padding: 2px 5px; }"));
    champ->installEventFilter(this);

    bouton_precedente = bouton(QStringLiteral("Previous"), QStringLiteral("bouton_precedente"),
                               QStringLiteral("Previous match"), QStringLiteral("Previous match (Shift+Enter, Shift+F3)"));
    bouton_suivante = bouton(QStringLiteral("Next"), QStringLiteral("bouton_suivante"), QStringLiteral("Next match"),
                             QStringLiteral("Next match (Enter, F3)"));

    case_casse = new QCheckBox(QStringLiteral("Match case"));
    case_casse->setObjectName(QStringLiteral("case_casse"));
    case_casse->setStyleSheet(QStringLiteral("QCheckBox { color: #36537e; font-weight: bold; font-size: 14px; "
                                             "padding: 2px; border: 2px solid transparent; border-radius: 4px; }"
                                             "QCheckBox:focus { border: 2px solid #0a6ee6; }"));

    label_compte = new QLabel;
    label_compte->setObjectName(QStringLiteral("label_compte"));
    label_compte->setStyleSheet(QStringLiteral("QLabel { color: #36537e; font-weight: bold; font-size: 14px; }"));
    label_compte->setAlignment(Qt::AlignCenter);
    // Room for the longest count in its own font: the controls beside it do not move as it changes.
    label_compte->ensurePolished();
    label_compte->setMinimumWidth(label_compte->fontMetrics().horizontalAdvance(QStringLiteral("000 matches")) + 8);

    bouton_journal = bouton(QStringLiteral("Search the journal"), QStringLiteral("bouton_journal"),
                            QStringLiteral("Search the journal"),
                            QStringLiteral("The journal keeps every line, those trimmed from the monitor too."));
    bouton_journal->hide();

    bouton_fermer = bouton(QStringLiteral("×"), QStringLiteral("bouton_fermer_recherche"),
                           QStringLiteral("Close the find bar"), QStringLiteral("Close (Escape)"));

    auto* rangee = new QHBoxLayout(cadre);
    rangee->setContentsMargins(8, 4, 8, 4);
    rangee->setSpacing(6);
    rangee->addWidget(champ, 1);
    rangee->addWidget(bouton_precedente);
    rangee->addWidget(bouton_suivante);
    rangee->addWidget(case_casse);
    rangee->addWidget(label_compte);
    rangee->addWidget(bouton_journal);
    rangee->addWidget(bouton_fermer);
    // The same gap from the monitor as the command field keeps below.
    auto* disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(0, 5, 0, 0);
    disposition->addWidget(cadre);

    connect(champ, &QLineEdit::textChanged, this, &BarreRecherche::texte_change);
    connect(case_casse, &QCheckBox::toggled, this, &BarreRecherche::texte_change);
    connect(bouton_suivante, &QPushButton::clicked, this, &BarreRecherche::suivante);
    connect(bouton_precedente, &QPushButton::clicked, this, &BarreRecherche::precedente);
    connect(bouton_fermer, &QPushButton::clicked, this, &BarreRecherche::fermer);
    connect(bouton_journal, &QPushButton::clicked, this, [this] { emit recherche_journal_demandee(champ->text()); });
    connect(moniteur_, &MoniteurSerie::recherche_demandee, this, &BarreRecherche::ouvrir);
    connect(moniteur_->document(), &QTextDocument::contentsChanged, this, &BarreRecherche::lignes_changees);
    // Past MARQUES_MAX only the matches in view are marked: the marks follow the view.
    connect(moniteur_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!isHidden() && correspondances_.size() > MARQUES_MAX)
            marquer();
    });
    dire_le_compte();
    hide();
}

void BarreRecherche::installer_raccourcis(QWidget* fenetre)
{
    auto* ctrl_f = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), fenetre);
    connect(ctrl_f, &QShortcut::activated, this, &BarreRecherche::ouvrir);
    auto* f3 = new QShortcut(QKeySequence(Qt::Key_F3), fenetre);
    connect(f3, &QShortcut::activated, this, [this] {
        if (isHidden())
            ouvrir();
        suivante();
    });
    auto* shift_f3 = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), fenetre);
    connect(shift_f3, &QShortcut::activated, this, [this] {
        if (isHidden())
            ouvrir();
        precedente();
    });
}

QTextDocument* BarreRecherche::document() const
{
    return moniteur_->document();
}

QTextCursor BarreRecherche::courante() const
{
    return courante_ >= 0 ? curseur(correspondances_.at(courante_)) : QTextCursor();
}

QTextCursor BarreRecherche::curseur(const Correspondance& correspondance) const
{
    QTextCursor resultat(moniteur_->document());
    resultat.setPosition(correspondance.debut);
    resultat.setPosition(correspondance.fin, QTextCursor::KeepAnchor);
    return resultat;
}

void BarreRecherche::ouvrir()
{
    const bool etait_cachee = isHidden();
    show();
    // A word selected in the monitor is what the operator wants to find: that very occurrence
    // becomes the match shown.
    const QTextCursor selection = moniteur_->textCursor();
    const QString choisi = selection.selectedText();
    if (!choisi.trimmed().isEmpty() && !choisi.contains(QChar::ParagraphSeparator)) {
        suivi_courante_ = selection;
        if (choisi != champ->text())
            champ->setText(choisi);
        else
            texte_change();
    } else if (etait_cachee) {
        chercher(-1); // the last text, marked again; the view moves when the operator asks
    }
    champ->setFocus(Qt::ShortcutFocusReason);
    champ->selectAll();
}

void BarreRecherche::fermer()
{
    const QWidget* focus = QApplication::focusWidget();
    // Before hiding: Qt would hand the focus to the next control, the command field.
    if (focus && isAncestorOf(focus))
        moniteur_->setFocus(Qt::OtherFocusReason);
    hide();
    correspondances_.clear();
    courante_ = -1;
    suivi_courante_ = QTextCursor();
    moniteur_->setExtraSelections({});
    moniteur_->defiler_en_bas();
}

void BarreRecherche::chercher(int depuis)
{
    correspondances_.clear();
    courante_ = -1;
    const QString motif = champ->text();
    if (!motif.isEmpty()) {
        const Qt::CaseSensitivity casse = case_casse->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
        // Line by line, as the monitor shows them: a match never spans two lines.
        for (QTextBlock bloc = document()->begin(); bloc.isValid(); bloc = bloc.next()) {
            const QString texte = bloc.text();
            for (qsizetype i = texte.indexOf(motif, 0, casse); i >= 0; i = texte.indexOf(motif, i + motif.size(), casse)) {
                correspondances_.append({bloc.position() + int(i), bloc.position() + int(i + motif.size())});
            }
        }
    }
    if (depuis >= 0) {
        const auto a_partir = std::find_if(correspondances_.cbegin(), correspondances_.cend(),
                                           [depuis](const Correspondance& c) { return c.debut >= depuis; });
        if (a_partir != correspondances_.cend())
            courante_ = a_partir - correspondances_.cbegin();
    }
    suivi_courante_ = courante();
    marquer();
    dire_le_compte();
}

void BarreRecherche::texte_change()
{
    // Typing on keeps the match shown where it still matches: the search goes on from there.
    const int depuis = suivi_courante_.hasSelection() ? suivi_courante_.selectionStart() : -1;
    chercher(depuis);
    if (correspondances_.isEmpty()) {
        moniteur_->defiler_en_bas(); // nothing to hold the view on
        return;
    }
    if (courante_ >= 0)
        montrer(courante_);
    else
        precedente(); // the newest match, nearest to the lines the operator is reading
}

void BarreRecherche::suivante()
{
    recompter_si_prevu();
    if (correspondances_.isEmpty())
        return;
    qsizetype index = 0;
    if (courante_ >= 0) {
        index = (courante_ + 1) % correspondances_.size();
    } else {
        const int haut = moniteur_->cursorForPosition(QPoint(0, 0)).position();
        const auto it = std::find_if(correspondances_.cbegin(), correspondances_.cend(),
                                     [haut](const Correspondance& c) { return c.debut >= haut; });
        index = it == correspondances_.cend() ? 0 : it - correspondances_.cbegin();
    }
    montrer(index);
}

void BarreRecherche::precedente()
{
    recompter_si_prevu();
    if (correspondances_.isEmpty())
        return;
    const qsizetype n = correspondances_.size();
    qsizetype index = n - 1;
    if (courante_ >= 0) {
        index = (courante_ + n - 1) % n;
    } else {
        const QWidget* vue = moniteur_->viewport();
        const int bas = moniteur_->cursorForPosition(QPoint(vue->width() - 1, vue->height() - 1)).position();
        const auto it = std::find_if(correspondances_.crbegin(), correspondances_.crend(),
                                     [bas](const Correspondance& c) { return c.debut <= bas; });
        index = it == correspondances_.crend() ? n - 1 : n - 1 - (it - correspondances_.crbegin());
    }
    montrer(index);
}

void BarreRecherche::montrer(qsizetype index)
{
    courante_ = index;
    suivi_courante_ = curseur(correspondances_.at(index));
    marquer();
    dire_le_compte();
    moniteur_->tenir_la_vue();
    // Scrolled to the middle of the view when it is not wholly in it, with lines around it.
    QTextCursor debut = suivi_courante_;
    debut.setPosition(suivi_courante_.selectionStart());
    QTextCursor fin = suivi_courante_;
    fin.setPosition(suivi_courante_.selectionEnd());
    const QRect haut = moniteur_->cursorRect(debut);
    const QRect bas = moniteur_->cursorRect(fin);
    const int hauteur = moniteur_->viewport()->height();
    if (haut.top() < 0 || bas.bottom() >= hauteur) {
        QScrollBar* barre = moniteur_->verticalScrollBar();
        barre->setValue(barre->value() + (haut.top() + bas.bottom()) / 2 - hauteur / 2);
    }
}

void BarreRecherche::marquer()
{
    QList<QTextEdit::ExtraSelection> marques;
    // A flood of matches: those in view only, with the one shown.
    int haut = 0;
    int bas = std::numeric_limits<int>::max();
    if (correspondances_.size() > MARQUES_MAX) {
        const QWidget* vue = moniteur_->viewport();
        haut = moniteur_->cursorForPosition(QPoint(0, 0)).position();
        bas = moniteur_->cursorForPosition(QPoint(vue->width() - 1, vue->height() - 1)).position();
    }
    marques.reserve(std::min(correspondances_.size(), MARQUES_MAX + 1));
    QTextCharFormat tous;
    tous.setBackground(FOND_CORRESPONDANCE);
    QTextCharFormat celle_ci;
    celle_ci.setBackground(FOND_COURANTE);
    celle_ci.setForeground(Qt::black);
    for (qsizetype i = 0; i < correspondances_.size(); ++i) {
        const Correspondance& c = correspondances_.at(i);
        if (i == courante_ || (c.fin >= haut && c.debut <= bas))
            marques.append({curseur(c), i == courante_ ? celle_ci : tous});
    }
    moniteur_->setExtraSelections(marques);
}

void BarreRecherche::dire_le_compte()
{
    const qsizetype n = correspondances_.size();
    QString texte;
    if (champ->text().isEmpty())
        texte.clear();
    else if (n == 0)
        texte = QStringLiteral("No match");
    else if (courante_ >= 0)
        texte = QStringLiteral("%1 of %2").arg(courante_ + 1).arg(n);
    else
        texte = n == 1 ? QStringLiteral("1 match") : QStringLiteral("%1 matches").arg(n);
    label_compte->setText(texte);
    // Read with the field, where the operator types.
    champ->setAccessibleDescription(texte);

    // Until a journal window listens for it, the offer is not made. Made, it takes the place of
    // Previous and Next, which have nothing to go to: the bar stays as wide as the monitor.
    const bool offrir = !champ->text().isEmpty() && n == 0
                        && isSignalConnected(QMetaMethod::fromSignal(&BarreRecherche::recherche_journal_demandee));
    // A control that goes away or greys out with the focus would hand it to the next one.
    const QWidget* focus = QApplication::focusWidget();
    if ((n == 0 && (focus == bouton_precedente || focus == bouton_suivante)) || (!offrir && focus == bouton_journal))
        champ->setFocus(Qt::OtherFocusReason);
    bouton_precedente->setEnabled(n > 0);
    bouton_suivante->setEnabled(n > 0);
    bouton_precedente->setHidden(offrir);
    bouton_suivante->setHidden(offrir);
    bouton_journal->setVisible(offrir);
}

void BarreRecherche::lignes_changees()
{
    if (isHidden() || recompte_prevu_)
        return;
    recompte_prevu_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] { recompter_si_prevu(); },
        Qt::QueuedConnection);
}

void BarreRecherche::recompter_si_prevu()
{
    // The places kept are those of the document before its last change: counted again first.
    if (std::exchange(recompte_prevu_, false) && !isHidden())
        recompter();
}

void BarreRecherche::recompter()
{
    // The match shown moved with the edits, or was trimmed away (collapsed).
    const bool tenue = suivi_courante_.hasSelection();
    const bool perdue = courante_ >= 0 && !tenue;
    chercher(tenue ? suivi_courante_.selectionStart() : -1);
    if (perdue && !moniteur_->suit_les_nouvelles_lignes())
        moniteur_->defiler_en_bas(); // no match left to hold the view on
}

bool BarreRecherche::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == champ && evenement->type() == QEvent::KeyPress) {
        const auto* touche = static_cast<QKeyEvent*>(evenement);
        if (touche->key() == Qt::Key_Return || touche->key() == Qt::Key_Enter) {
            if (touche->modifiers() & Qt::ShiftModifier)
                precedente();
            else
                suivante();
            return true;
        }
    }
    return QWidget::eventFilter(objet, evenement);
}
