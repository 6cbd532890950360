#include "fenetre_journal.h"

#include "modele_journal.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QShortcut>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QTime DEBUT_JOUR(0, 0, 0);
const QTime FIN_JOUR(23, 59, 59);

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
    if (combo_jour->count() > 0)
        choisir_jour(combo_jour->itemData(0).toDate());
    else
        afficher_etat();
}

FenetreJournal::~FenetreJournal() = default;

void FenetreJournal::construire()
{
    modele = new ModeleJournal(this);

    combo_jour = new QComboBox;
    combo_jour->setObjectName(QStringLiteral("combo_jour"));
    combo_jour->setAccessibleName(QStringLiteral("Day"));
    champ_filtre = new QLineEdit;
    champ_filtre->setObjectName(QStringLiteral("champ_filtre"));
    champ_filtre->setAccessibleName(QStringLiteral("Filter the records"));
    champ_filtre->setPlaceholderText(QStringLiteral("Text in the record"));
    champ_filtre->setClearButtonEnabled(true);
    case_casse = new QCheckBox(QStringLiteral("Match case"));
    case_casse->setObjectName(QStringLiteral("case_casse"));
    case_casse->setAccessibleName(QStringLiteral("Match case"));
    combo_port = new QComboBox;
    combo_port->setObjectName(QStringLiteral("combo_port"));
    combo_port->setAccessibleName(QStringLiteral("Port"));
    combo_port->addItem(QStringLiteral("All ports"));
    combo_port->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo_genre = new QComboBox;
    combo_genre->setObjectName(QStringLiteral("combo_genre"));
    combo_genre->setAccessibleName(QStringLiteral("Kind"));
    combo_genre->addItem(QStringLiteral("All kinds"));
    combo_genre->addItems({QStringLiteral("RX"), QStringLiteral("TX"), QStringLiteral("ERR"), QStringLiteral("INFO")});
    heure_depuis = new QTimeEdit(DEBUT_JOUR);
    heure_depuis->setObjectName(QStringLiteral("heure_depuis"));
    heure_depuis->setAccessibleName(QStringLiteral("From"));
    heure_jusqua = new QTimeEdit(FIN_JOUR);
    heure_jusqua->setObjectName(QStringLiteral("heure_jusqua"));
    heure_jusqua->setAccessibleName(QStringLiteral("To"));
    for (QTimeEdit* heure : {heure_depuis, heure_jusqua})
        heure->setDisplayFormat(QStringLiteral("HH:mm:ss"));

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

    auto etiquette = [](const QString& texte, QWidget* copain) {
        auto* label = new QLabel(texte);
        label->setBuddy(copain);
        return label;
    };
    auto* filtres = new QGridLayout;
    filtres->addWidget(etiquette(QStringLiteral("&Day"), combo_jour), 0, 0);
    filtres->addWidget(combo_jour, 0, 1);
    filtres->addWidget(etiquette(QStringLiteral("&Filter"), champ_filtre), 0, 2);
    filtres->addWidget(champ_filtre, 0, 3);
    filtres->addWidget(case_casse, 0, 4);
    filtres->addWidget(etiquette(QStringLiteral("&Port"), combo_port), 1, 0);
    auto* choix = new QHBoxLayout;
    choix->addWidget(combo_port);
    choix->addWidget(etiquette(QStringLiteral("&Kind"), combo_genre));
    choix->addWidget(combo_genre);
    choix->addSpacing(12);
    choix->addWidget(etiquette(QStringLiteral("F&rom"), heure_depuis));
    choix->addWidget(heure_depuis);
    choix->addWidget(etiquette(QStringLiteral("&To"), heure_jusqua));
    choix->addWidget(heure_jusqua);
    choix->addStretch();
    filtres->addLayout(choix, 1, 1, 1, 4);
    filtres->setColumnStretch(3, 1);
    auto* bas = new QHBoxLayout;
    bas->addWidget(label_etat, 1);
    bas->addWidget(bouton_exporter);
    auto* cadre = new QVBoxLayout(this);
    cadre->addLayout(filtres);
    cadre->addWidget(table, 1);
    cadre->addLayout(bas);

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
    tranche_->setInterval(0);
    connect(tranche_, &QTimer::timeout, this, &FenetreJournal::travailler);
    suivi_ = new QTimer(this);
    suivi_->setInterval(PERIODE_SUIVI);
    connect(suivi_, &QTimer::timeout, this, &FenetreJournal::suivre);
    frappe_ = new QTimer(this);
    frappe_->setSingleShot(true);
    frappe_->setInterval(PAUSE_FRAPPE);
    connect(frappe_, &QTimer::timeout, this, &FenetreJournal::appliquer_filtre);

    connect(combo_jour, &QComboBox::activated, this, [this](int index) { choisir_jour(combo_jour->itemData(index).toDate()); });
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
        if (!arreter_marche || !arreter_marche())
            close();
    });

    resize(fontMetrics().averageCharWidth() * 130, fontMetrics().height() * 40);
}

void FenetreJournal::remplir_jours()
{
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
    CriteresJournal du_jour;
    du_jour.jour = jour;
    filtre_jour_ = *FiltreJournal::creer(du_jour);
    lu_ = false;
    {
        // The port list is the day's own.
        const QSignalBlocker bloqueur(combo_port);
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
    if (combo_jour->count() > 0 && (!jour_ || combo_jour->itemData(0).toDate() != *jour_))
        choisir_jour(combo_jour->itemData(0).toDate());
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
    if (jour_ && heure_depuis->time() != DEBUT_JOUR)
        criteres.depuis_ms = *lecture_journal::lire_borne(
            jour_->toString(Qt::ISODate) + u'T' + heure_depuis->time().toString(QStringLiteral("HH:mm:ss")), false);
    if (jour_ && heure_jusqua->time() != FIN_JOUR)
        criteres.jusqua_ms = *lecture_journal::lire_borne(
            jour_->toString(Qt::ISODate) + u'T' + heure_jusqua->time().toString(QStringLiteral("HH:mm:ss")), true);
    return criteres;
}

void FenetreJournal::appliquer_filtre()
{
    frappe_->stop();
    // Without a regular expression nor an unknown kind the criteria always make a filter.
    std::optional<FiltreJournal> filtre = FiltreJournal::creer(criteres());
    if (!filtre)
        return;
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
    if (!lu_ && lecteur_) {
        lu_ = lecteur_->lire(
            filtre_jour_, [this](const EnregistrementJournal& e) { modele->ajouter(e); }, OCTETS_PAR_TRANCHE);
    }
    modele->avancer(FILTRE_PAR_TRANCHE);
    if (est_a_jour())
        en_passe_ = false;
    else
        tranche_->start();
    afficher_etat();
}

void FenetreJournal::suivre()
{
    remplir_jours();
    if (!lecteur_ || tranche_->isActive())
        return;
    lu_ = false;
    travailler();
}

bool FenetreJournal::est_a_jour() const
{
    return (lu_ || !lecteur_) && modele->a_jour() && !frappe_->isActive();
}

void FenetreJournal::remplir_ports()
{
    for (const QString& port : modele->ports()) {
        if (combo_port->findText(port, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            combo_port->addItem(port);
    }
}

void FenetreJournal::afficher_etat()
{
    if (!erreur_.isEmpty()) {
        label_etat->setText(QStringLiteral("Cannot read the journal: %1").arg(erreur_));
        return;
    }
    if (!jour_) {
        label_etat->setText(QStringLiteral("No journal in %1").arg(QDir::toNativeSeparators(dossier_)));
        return;
    }
    const QString compte = QStringLiteral("%1 of %2 records").arg(nombre(modele->rowCount()), nombre(modele->nombre_enregistrements()));
    label_etat->setText(est_a_jour() ? compte : compte + QStringLiteral(", reading…"));
}

void FenetreJournal::copier_selection()
{
    QList<QItemSelectionRange> plages = table->selectionModel()->selection();
    std::sort(plages.begin(), plages.end(),
              [](const QItemSelectionRange& a, const QItemSelectionRange& b) { return a.top() < b.top(); });
    QByteArray texte;
    int suivante = 0; // rows before it are written: ranges of several columns overlap
    for (const QItemSelectionRange& plage : plages) {
        const int debut = std::max(plage.top(), suivante);
        if (debut <= plage.bottom())
            modele->ecrire(texte, debut, plage.bottom(), &lecture_journal::ajouter_texte);
        suivante = std::max(suivante, plage.bottom() + 1);
    }
    if (!texte.isEmpty())
        QApplication::clipboard()->setText(QString::fromUtf8(texte));
}

bool FenetreJournal::exporter(const QString& chemin, FormatExport format)
{
    // Everything written so far, filtered to the last record: the export is the command's.
    if (lecteur_) {
        lu_ = lecteur_->lire(filtre_jour_, [this](const EnregistrementJournal& e) { modele->ajouter(e); });
    }
    modele->avancer();
    en_passe_ = false;
    afficher_etat();

    QSaveFile fichier(chemin);
    bool bon = fichier.open(QIODevice::WriteOnly);
    QByteArray octets;
    if (format == FormatExport::Csv)
        octets = lecture_journal::ENTETE_CSV;
    const auto ecrire = format == FormatExport::Csv ? &lecture_journal::ajouter_csv : &lecture_journal::ajouter_texte;
    constexpr int RANGEES_PAR_ECRITURE = 10'000;
    for (int debut = 0; bon && debut < modele->rowCount(); debut += RANGEES_PAR_ECRITURE) {
        modele->ecrire(octets, debut, std::min(modele->rowCount(), debut + RANGEES_PAR_ECRITURE) - 1, ecrire);
        bon = fichier.write(octets) == octets.size();
        octets.clear();
    }
    if (bon && !octets.isEmpty())
        bon = fichier.write(octets) == octets.size();
    if (bon && fichier.commit()) {
        label_etat->setText(QStringLiteral("%1 records exported to %2").arg(nombre(modele->rowCount()), QDir::toNativeSeparators(chemin)));
        return true;
    }
    label_etat->setText(QStringLiteral("Cannot export to %1: %2").arg(QDir::toNativeSeparators(chemin), fichier.errorString()));
    return false;
}

void FenetreJournal::demander_export()
{
    auto* dialogue = new QFileDialog(this, QStringLiteral("Export the records shown"), QDir::homePath());
    dialogue->setObjectName(QStringLiteral("dialogue_export"));
    dialogue->setAttribute(Qt::WA_DeleteOnClose);
    dialogue->setAcceptMode(QFileDialog::AcceptSave);
    const QString csv = QStringLiteral("CSV files (*.csv)");
    const QString texte = QStringLiteral("Journal lines (*.log *.txt)");
    dialogue->setNameFilters({csv, texte});
    dialogue->setDefaultSuffix(QStringLiteral("csv"));
    connect(dialogue, &QFileDialog::filterSelected, dialogue, [dialogue, csv](const QString& filtre) {
        dialogue->setDefaultSuffix(filtre == csv ? QStringLiteral("csv") : QStringLiteral("log"));
    });
    dialogue->selectFile(QStringLiteral("pxr30-journal-%1.csv").arg(jour_ ? jour_->toString(Qt::ISODate) : QString()));
    connect(dialogue, &QFileDialog::fileSelected, this, [this, dialogue, csv](const QString& chemin) {
        exporter(chemin, dialogue->selectedNameFilter() == csv ? FormatExport::Csv : FormatExport::Texte);
    });
    dialogue->open();
}

bool FenetreJournal::eventFilter(QObject* objet, QEvent* evenement)
{
    // The table's own Ctrl+C copies one cell: the rows are copied whole instead.
    if (objet == table && (evenement->type() == QEvent::KeyPress || evenement->type() == QEvent::ShortcutOverride)) {
        auto* touche = static_cast<QKeyEvent*>(evenement);
        if (touche->matches(QKeySequence::Copy)) {
            if (evenement->type() == QEvent::KeyPress)
                copier_selection();
            evenement->accept();
            return evenement->type() == QEvent::KeyPress;
        }
    }
    return QWidget::eventFilter(objet, evenement);
}
