/*
 * Shows one day's journal records in a table, read and filtered in slices on the event loop.
 * Choosing a day makes a new reader, empties the model and applies the filter, which arms a
 * zero-delay timer. Its slot reads a slice into the model, lets the model filter for a while, and
 * arms the timer again until both are done. A periodic timer then clears lu_ so that the same slot
 * picks up records written since, and a third one delays the filter while the operator types.
 */
#include "fenetre_journal.h"

#include "export_journal.h"
#include "filtres_journal.h"
#include "modele_journal.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Grouped the English way whatever the system's locale: 1234567 gives 1,234,567.
QString nombre(qsizetype n)
{
    return QLocale(QLocale::English).toString(qint64(n));
}

} // namespace

FenetreJournal::FenetreJournal(const QString& dossier, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , dossier_(dossier)
{
    setObjectName(QStringLiteral("fenetre_journal"));
    setWindowTitle(QStringLiteral("PXR30 HMI — Journal"));
    setAccessibleName(QStringLiteral("Journal"));
    construire();
    remplir_jours();
    // Filling the list from code does not emit activated, so the newest day has to be loaded here.
    if (combo_jour->count() > 0)
        choisir_jour(combo_jour->itemData(0).toDate());
    else
        afficher_etat();
}

FenetreJournal::~FenetreJournal() = default;

void FenetreJournal::construire()
{
    modele = new ModeleJournal(this);

    const RangeeFiltresJournal rangee = filtres_journal::creer_rangee();
    combo_jour = rangee.combo_jour;
    champ_filtre = rangee.champ_filtre;
    case_casse = rangee.case_casse;
    combo_port = rangee.combo_port;
    combo_genre = rangee.combo_genre;
    heure_depuis = rangee.heure_depuis;
    heure_jusqua = rangee.heure_jusqua;

    table = new QTableView;
    table->setObjectName(QStringLiteral("table"));
    table->setAccessibleName(QStringLiteral("Journal records"));
    table->setModel(modele);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setWordWrap(false);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setTabKeyNavigation(false); // Tab leaves the table for the next control
    // Rows of one height, never measured: a million rows scroll as ten do.
    QHeaderView* lignes = table->verticalHeader();
    lignes->setSectionResizeMode(QHeaderView::Fixed);
    lignes->setDefaultSectionSize(fontMetrics().height() + 6);
    lignes->hide();
    QHeaderView* colonnes = table->horizontalHeader();
    colonnes->setSectionResizeMode(QHeaderView::Interactive);
    colonnes->setStretchLastSection(true);
    // Column widths come from sample texts in the window's font, plus room for three average
    // characters; the last column stretches over what is left.
    const int marge = 3 * fontMetrics().averageCharWidth();
    table->setColumnWidth(ModeleJournal::Heure, fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.000")) + marge);
    table->setColumnWidth(ModeleJournal::Port, fontMetrics().horizontalAdvance(QStringLiteral("ttyUSB00")) + marge);
    table->setColumnWidth(ModeleJournal::Genre, fontMetrics().horizontalAdvance(QStringLiteral("Kind INFO")) + marge);
    table->installEventFilter(this);

    bouton_exporter = new QPushButton(QStringLiteral("Export…"));
    bouton_exporter->setObjectName(QStringLiteral("bouton_exporter"));
    bouton_exporter->setAccessibleName(QStringLiteral("Export the records shown"));
    bouton_exporter->setAutoDefault(false);
    label_etat = new QLabel;
    label_etat->setObjectName(QStringLiteral("label_etat"));
    label_etat->setAccessibleName(QStringLiteral("Journal status"));
    label_etat->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* bas = new QHBoxLayout;
    bas->addWidget(label_etat, 1);
    bas->addWidget(bouton_exporter);
    auto* cadre = new QVBoxLayout(this);
    cadre->addLayout(rangee.disposition);
    cadre->addWidget(table, 1);
    cadre->addLayout(bas);

    // Has to come after the layouts, which give the table and the button this window as parent:
    // setTabOrder works only between widgets of one window.
    setTabOrder(combo_jour, champ_filtre);
    setTabOrder(champ_filtre, case_casse);
    setTabOrder(case_casse, combo_port);
    setTabOrder(combo_port, combo_genre);
    setTabOrder(combo_genre, heure_depuis);
    setTabOrder(heure_depuis, heure_jusqua);
    setTabOrder(heure_jusqua, table);
    setTabOrder(table, bouton_exporter);

    tranche_ = new QTimer(this);
    tranche_->setSingleShot(true);
    // At 0 the timer fires once the event loop has gone through what was pending, so input and
    // painting get their turn between two slices.
    tranche_->setInterval(0);
    connect(tranche_, &QTimer::timeout, this, &FenetreJournal::travailler);
    suivi_ = new QTimer(this);
    suivi_->setInterval(PERIODE_SUIVI);
    connect(suivi_, &QTimer::timeout, this, &FenetreJournal::suivre);
    frappe_ = new QTimer(this);
    frappe_->setSingleShot(true);
    frappe_->setInterval(PAUSE_FRAPPE);
    connect(frappe_, &QTimer::timeout, this, &FenetreJournal::appliquer_filtre);

    // activated comes only from the operator's own choice, so the setCurrentIndex in choisir_jour
    // does not lead back here.
    connect(combo_jour, &QComboBox::activated, this, [this](int index) { choisir_jour(combo_jour->itemData(index).toDate()); });
    // Each keystroke starts the pause again: letters typed 100 ms apart give one filtering, 200 ms
    // after the last of them.
    connect(champ_filtre, &QLineEdit::textEdited, frappe_, qOverload<>(&QTimer::start));
    // Enter, or the clear button, does not wait for the pause.
    connect(champ_filtre, &QLineEdit::returnPressed, this, &FenetreJournal::appliquer_filtre);
    connect(champ_filtre, &QLineEdit::textChanged, this, [this](const QString& texte) {
        if (texte.isEmpty())
            appliquer_filtre();
    });
    connect(case_casse, &QCheckBox::toggled, this, &FenetreJournal::appliquer_filtre);
    connect(combo_port, &QComboBox::currentIndexChanged, this, &FenetreJournal::appliquer_filtre);
    connect(combo_genre, &QComboBox::currentIndexChanged, this, &FenetreJournal::appliquer_filtre);
    connect(heure_depuis, &QTimeEdit::timeChanged, this, &FenetreJournal::appliquer_filtre);
    connect(heure_jusqua, &QTimeEdit::timeChanged, this, &FenetreJournal::appliquer_filtre);
    connect(bouton_exporter, &QPushButton::clicked, this, &FenetreJournal::demander_export);
    connect(modele, &ModeleJournal::ports_changes, this, &FenetreJournal::remplir_ports);
    // Follows the newest record while the table is at its bottom, not while the operator reads
    // further up, nor while a day or a filter is being gone through.
    connect(modele, &ModeleJournal::rowsAboutToBeInserted, this, [this] {
        // Looked at before the rows come, because they raise the maximum and the bar would then no
        // longer seem to be at its bottom.
        const QScrollBar* barre = table->verticalScrollBar();
        au_bas_ = barre->value() == barre->maximum();
    });
    connect(modele, &ModeleJournal::rowsInserted, this, [this] {
        if (au_bas_ && !en_passe_)
            table->scrollToBottom();
    });

    auto* echappement = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    echappement->setContext(Qt::WindowShortcut);
    connect(echappement, &QShortcut::activated, this, [this] {
        // With no callback set, or when it answers that it stopped nothing, Escape closes the
        // window.
        if (!arreter_marche || !arreter_marche())
            close();
    });

    resize(fontMetrics().averageCharWidth() * 130, fontMetrics().height() * 40);
}

// Runs at construction, at each tick of suivi_ and in chercher, so it only adds the days not
// listed yet and removes none.
void FenetreJournal::remplir_jours()
{
    // A reader of its own: lecteur_ may be partway through a day and is left alone.
    LecteurJournal lecteur(dossier_);
    if (!lecteur.ouvrir()) {
        erreur_ = lecteur.erreur();
        return;
    }
    erreur_.clear();
    const QList<QDate> jours = lecteur.jours();
    // Newest first: the day an operator looks for is nearly always today's.
    for (const QDate& jour : jours) {
        if (combo_jour->findData(jour) >= 0)
            continue;
        // With the 3rd and the 1st of a month listed, the 2nd passes the 3rd and goes in at place
        // 1.
        int place = 0;
        while (place < combo_jour->count() && combo_jour->itemData(place).toDate() > jour)
            ++place;
        combo_jour->insertItem(place, jour.toString(Qt::ISODate), jour);
    }
}

void FenetreJournal::choisir_jour(QDate jour)
{
    const int index = combo_jour->findData(jour);
    if (index >= 0)
        combo_jour->setCurrentIndex(index);
    jour_ = jour;
    lecteur_ = std::make_unique<LecteurJournal>(dossier_);
    if (!lecteur_->ouvrir())
        erreur_ = lecteur_->erreur();
    // The reader filters on the day alone. Text, port, kind and time are left to the model, so
    // changing one of them goes through the records already held instead of reading the files
    // again.
    CriteresJournal du_jour;
    du_jour.jour = jour;
    filtre_jour_ = *FiltreJournal::creer(du_jour);
    lu_ = false;
    {
        // The port list is the day's own.
        const QSignalBlocker bloqueur(combo_port);
        // Item 0 stays, as criteres takes it for no port chosen. With signals on, removing the
        // selected port would start a filtering on the old day's records.
        while (combo_port->count() > 1)
            combo_port->removeItem(1);
    }
    modele->vider();
    appliquer_filtre();
    suivi_->start();
}

void FenetreJournal::chercher(const QString& texte)
{
    remplir_jours();
    // When the newest day is already shown it is kept, which saves reading it from the start
    // again.
    if (combo_jour->count() > 0 && (!jour_ || combo_jour->itemData(0).toDate() != *jour_))
        choisir_jour(combo_jour->itemData(0).toDate());
    // setText does not emit textEdited, so no typing pause starts; the filter is applied directly
    // below.
    champ_filtre->setText(texte);
    appliquer_filtre();
}

CriteresJournal FenetreJournal::criteres() const
{
    CriteresJournal criteres;
    criteres.jour = jour_;
    if (!champ_filtre->text().isEmpty())
        criteres.textes << champ_filtre->text();
    criteres.casse_ignoree = !case_casse->isChecked();
    if (combo_port->currentIndex() > 0)
        criteres.ports << combo_port->currentText();
    if (combo_genre->currentIndex() > 0)
        criteres.genres << combo_genre->currentText();
    // The whole day stays unbounded: a day's file may hold another console's records stamped in
    // another offset.
    if (jour_ && heure_depuis->time() != filtres_journal::DEBUT_JOUR)
        criteres.depuis_ms = *lecture_journal::lire_borne(
            jour_->toString(Qt::ISODate) + u'T' + heure_depuis->time().toString(QStringLiteral("HH:mm:ss")), false);
    // Each bound is tested by itself: moving only the end leaves the start open.
    if (jour_ && heure_jusqua->time() != filtres_journal::FIN_JOUR)
        criteres.jusqua_ms = *lecture_journal::lire_borne(
            jour_->toString(Qt::ISODate) + u'T' + heure_jusqua->time().toString(QStringLiteral("HH:mm:ss")), true);
    return criteres;
}

void FenetreJournal::appliquer_filtre()
{
    // Enter or another control can come in during the typing pause; left running, the timer would
    // apply the same filter a second time.
    frappe_->stop();
    // Without a regular expression nor an unknown kind the criteria always make a filter.
    std::optional<FiltreJournal> filtre = FiltreJournal::creer(criteres());
    if (!filtre)
        return;
    // Set before the model starts over, since rowsInserted scrolls the table to its bottom only
    // while this is false.
    en_passe_ = true;
    modele->filtrer(std::move(*filtre));
    relancer();
}

void FenetreJournal::relancer()
{
    if (!tranche_->isActive())
        tranche_->start();
    afficher_etat();
}

void FenetreJournal::travailler()
{
    // Once the day is read to its end, the slices that follow only filter, until suivre or a new
    // day clears lu_.
    if (!lu_ && lecteur_) {
        lu_ = lecteur_->lire(
            filtre_jour_, [this](const EnregistrementJournal& e) { modele->ajouter(e); }, OCTETS_PAR_TRANCHE);
    }
    modele->avancer(FILTRE_PAR_TRANCHE);
    // From here on, rows that arrive are new records, and the table may follow them. Otherwise the
    // timer, being single shot, has to be armed again for the next slice.
    if (est_a_jour())
        en_passe_ = false;
    else
        tranche_->start();
    afficher_etat();
}

void FenetreJournal::suivre()
{
    remplir_jours();
    // A pending slice belongs to work still under way; new records are looked for at a later tick.
    if (!lecteur_ || tranche_->isActive())
        return;
    // The same reader goes on from where it stopped; a new one would add the day's records to the
    // model again. en_passe_ is left as it is, so what is found now can be followed.
    lu_ = false;
    travailler();
}

bool FenetreJournal::est_a_jour() const
{
    // No reader means nothing to read. A running typing pause counts as unfinished, because the
    // field then holds text the model has not been given.
    return (lu_ || !lecteur_) && modele->a_jour() && !frappe_->isActive();
}

void FenetreJournal::remplir_ports()
{
    for (const QString& port : modele->ports()) {
        // Ports that differ only in case stay separate. New ones go at the end, so the selected
        // index still means the same port.
        if (combo_port->findText(port, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            combo_port->addItem(port);
    }
}

void FenetreJournal::afficher_etat()
{
    // The order matters: an error hides even the count of records already shown, and a count means
    // something only once a day is chosen.
    if (!erreur_.isEmpty()) {
        label_etat->setText(QStringLiteral("Cannot read the journal: %1").arg(erreur_));
        return;
    }
    if (!jour_) {
        label_etat->setText(QStringLiteral("No journal in %1").arg(QDir::toNativeSeparators(dossier_)));
        return;
    }
    // rowCount gives the rows the filter accepts, out of the records held: 20 accepted among 1,500
    // read as "20 of 1,500 records".
    const QString compte = QStringLiteral("%1 of %2 records").arg(nombre(modele->rowCount()), nombre(modele->nombre_enregistrements()));
    label_etat->setText(est_a_jour() ? compte : compte + QStringLiteral(", reading…"));
}

void FenetreJournal::copier_selection()
{
    const QByteArray texte = export_journal::lignes_selectionnees(*modele, table->selectionModel()->selection());
    // With nothing selected, the clipboard keeps what it had.
    if (!texte.isEmpty())
        QApplication::clipboard()->setText(QString::fromUtf8(texte));
}

bool FenetreJournal::exporter(const QString& chemin, FormatExport format)
{
    // Everything written so far, filtered to the last record: the export is the command's.
    if (lecteur_) {
        // No byte limit here, nor a time limit for avancer below: the rest is done in one go, and
        // the event loop does not turn meanwhile.
        lu_ = lecteur_->lire(filtre_jour_, [this](const EnregistrementJournal& e) { modele->ajouter(e); });
    }
    modele->avancer();
    en_passe_ = false;
    afficher_etat();

    const auto [bon, pourquoi] = export_journal::ecrire_fichier(*modele, chemin, format == FormatExport::Csv);
    if (bon) {
        label_etat->setText(QStringLiteral("%1 records exported to %2").arg(nombre(modele->rowCount()), QDir::toNativeSeparators(chemin)));
        return true;
    }
    label_etat->setText(QStringLiteral("Cannot export to %1: %2").arg(QDir::toNativeSeparators(chemin), pourquoi));
    return false;
}

void FenetreJournal::demander_export()
{
    // The dialog does not block, so the export runs later, from this lambda. Its result is dropped
    // because exporter already puts the outcome in the status line.
    export_journal::ouvrir_dialogue(this, jour_, [this](const QString& chemin, bool csv) {
        exporter(chemin, csv ? FormatExport::Csv : FormatExport::Texte);
    });
}

bool FenetreJournal::eventFilter(QObject* objet, QEvent* evenement)
{
    // The table's own Ctrl+C copies one cell: the rows are copied whole instead.
    if (objet == table && (evenement->type() == QEvent::KeyPress || evenement->type() == QEvent::ShortcutOverride)) {
        auto* touche = static_cast<QKeyEvent*>(evenement);
        if (touche->matches(QKeySequence::Copy)) {
            // Qt sends ShortcutOverride first; accepting it makes Ctrl+C arrive as a key press
            // rather than trigger a shortcut. Copying only on the key press avoids doing it twice.
            if (evenement->type() == QEvent::KeyPress)
                copier_selection();
            evenement->accept();
            // True on the key press keeps it from the table, whose own copy would replace the rows
            // on the clipboard with one cell.
            return evenement->type() == QEvent::KeyPress;
        }
    }
    return QWidget::eventFilter(objet, evenement);
}
