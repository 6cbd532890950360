#include "ihm.h"

#include "avis_bureau.h"
#include "barre_recherche.h"
#include "choix_liste_ports.h"
#include "diagnostic_port.h"
#include "fenetre_journal.h"
#include "lignes_moniteur.h"
#include "reconnexion.h"
#include "widgets.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <tuple>

namespace {

const QString STYLE_CONNECTE
    = QStringLiteral("color: green; font-weight: bold; font-size: 16px; font-family: 'futur';");
const QString STYLE_NON_CONNECTE
    = QStringLiteral("color: #36537e; font-weight: bold; font-size: 16px; font-family: 'futur';");

// Asks for the room its content asks for, as the content did when it was the window's own: the
// window opens at the size it always had.
class ZoneDefilante : public QScrollArea
{
public:
    ZoneDefilante()
        : suivi_focus_(connect(qApp, &QApplication::focusChanged, this, &ZoneDefilante::montrer_focus))
    {
    }
    // Its children, deleted after this body, may still hand the focus on: no call may reach it then.
    ~ZoneDefilante() override { disconnect(suivi_focus_); }

    QSize sizeHint() const override { return widget() ? widget()->sizeHint() : QScrollArea::sizeHint(); }

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override
    {
        // The content's hints change as its controls are polished, shown or hidden: the window's layout
        // must ask again.
        if (objet == widget() && evenement->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(objet, evenement);
    }

private:
    // The control that takes the focus, by Tab or otherwise, is scrolled into view, whole where it
    // fits (Qt's ensureWidgetVisible would settle for a text field's cursor).
    void montrer_focus(QWidget* /*avant*/, QWidget* apres)
    {
        if (!apres || !widget() || !widget()->isAncestorOf(apres))
            return;
        const QRect ici(apres->mapTo(widget(), QPoint(0, 0)), apres->size());
        ensureVisible(ici.center().x(), ici.center().y(), ici.width() / 2 + 1, ici.height() / 2 + 1);
    }

    QMetaObject::Connection suivi_focus_;
};

} // namespace

MonIHM::MonIHM(const QString& modele, const QString& icon_file)
    : QWidget(nullptr)
    , modele(modele)
    , reglages(reglages::lire())
{
    setWindowTitle(QStringLiteral("PXR") + modele + QStringLiteral(" HMI"));
    setWindowIcon(QIcon(widgets::resource_path(icon_file)));
    serial_comm = std::make_unique<SerialCommunication>();
    controleur = std::make_unique<ControleurMoteur>(serial_comm.get());
    setup_ui();
    moniteur()->definir_dossier_journal(Journal::dossier_par_defaut());
    if (reglages.journal_actif) {
        journal = std::make_unique<Journal>(reglages);
        // Received lines reach the journal from the poll, with their arrival stamps.
        connect(moniteur(), &MoniteurSerie::lignes_affichees, journal.get(),
                [journal = journal.get()](GenreLigne genre, const QStringList& textes) {
                    if (genre != GenreLigne::Rx)
                        journal->noter_lignes(genre, textes);
                });
        connect(journal.get(), &Journal::echec, this,
                [this](const QString& texte) { moniteur()->afficher_ligne(GenreLigne::Erreur, texte); });
        connect(journal.get(), &Journal::repris, this,
                [this](const QString& texte) { moniteur()->afficher_ligne(GenreLigne::Info, texte); });
    }
    // The connection decides; the window shows what it says.
    connexion_ = std::make_unique<Connexion>(
        *serial_comm, reglages, journal.get(), [this] { return source_ports(); }, this);
    attente_reconnexion = connexion_->attente();
    connect(connexion_.get(), &Connexion::recues, this, &MonIHM::afficher_recues);
    connect(connexion_.get(), &Connexion::etat_change, this, &MonIHM::appliquer_etat);
    connect(connexion_.get(), &Connexion::infobulle, label_etat, &QLabel::setToolTip);
    connect(connexion_.get(), &Connexion::ligne, moniteur(), &MoniteurSerie::afficher_ligne);
    avis_bureau = new AvisBureau(this);
    connect(connexion_.get(), &Connexion::avis_perte, avis_bureau, &AvisBureau::perte);
    connect(connexion_.get(), &Connexion::avis_reconnexion, avis_bureau, &AvisBureau::reconnexion);
    connect(connexion_.get(), &Connexion::avis_abandon, avis_bureau, &AvisBureau::abandon);
    initialiser_ports_com();
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &MonIHM::lire_serie);
    timer->start(PERIODE_LECTURE_MS);
    bouton_stop->hide();
    showMaximized();
}

// The controller keeps a pointer into the window's monitor: it goes first. The connection, the
// last member, notes its end in the journal next.
MonIHM::~MonIHM()
{
    controleur.reset();
}

void MonIHM::setup_ui()
{
    background_label = widgets::create_background_widget();
    background_label->setParent(this);
    background_label->setGeometry(0, 0, 800, 500);
    background_label->show();

    logo_label = widgets::create_logo_widget();
    logo_label->setParent(this);

    std::tie(radio_vitesse, radio_angle) = widgets::create_mode_selector();
    bouton_start = widgets::create_bouton_start();
    bouton_stop = widgets::create_bouton_stop();
    std::tie(bouton_rotation_widget, bouton_rotation) = widgets::create_bouton_rotation();
    combo_ports = widgets::create_combobox_ports();
    // The list's picks and refills, told apart from Qt's signals.
    auto* choix = new ChoixListePorts(combo_ports);
    connect(choix, &ChoixListePorts::a_remplir, this, &MonIHM::initialiser_ports_com);
    connect(choix, &ChoixListePorts::entree_choisie, this, &MonIHM::selection_port);
    connect(choix, &ChoixListePorts::entree_reprise, this,
            [this](const QString& entree) { connexion_->choisir_a_nouveau(entree, sans_port(entree)); });
    label_etat = new QLabel(TEXTE_NON_CONNECTE);
    label_etat->setObjectName(QStringLiteral("label_etat"));
    bouton_index = widgets::create_bouton_Index();
    std::tie(label_donnees, text_donnees_serie, line_commande, bouton_envoyer, bouton_clear)
        = widgets::create_terminal_serie();
    controleur->text_donnees_serie = text_donnees_serie;
    barre_recherche = new BarreRecherche(moniteur());
    barre_recherche->installer_raccourcis(this);
    spin_vitesse = widgets::create_spinbox_vitesse();
    spin_angle = widgets::create_spinbox_Angle();
    QSizePolicy politique = spin_angle->sizePolicy();
    politique.setRetainSizeWhenHidden(true);
    spin_angle->setSizePolicy(politique);

    connect(bouton_clear, &QPushButton::clicked, this, &MonIHM::effacer_donnees_serie);
    connect(bouton_envoyer, &QPushButton::clicked, this, &MonIHM::envoyer_commande_manuelle);
    connect(line_commande, &QLineEdit::returnPressed, this, &MonIHM::envoyer_commande_manuelle);
    connect(bouton_start, &QPushButton::clicked, this, &MonIHM::envoyer_start);
    connect(bouton_stop, &QPushButton::clicked, this, &MonIHM::envoyer_stop);
    connect(bouton_rotation, &QPushButton::clicked, this, &MonIHM::envoyer_rotation);
    connect(spin_vitesse, &QSpinBox::valueChanged, this, &MonIHM::changer_vitesse);
    connect(spin_angle, &QSpinBox::valueChanged, this, &MonIHM::changer_angle);
    connect(radio_angle, &QRadioButton::clicked, this, &MonIHM::get_mode_selectionne);
    connect(radio_vitesse, &QRadioButton::clicked, this, &MonIHM::get_mode_selectionne);
    connect(bouton_index, &QPushButton::clicked, this, &MonIHM::envoyer_index);

    // Escape is the operator's stop key wherever the focus is; outside a run it closes the find bar.
    auto* echappement = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    echappement->setContext(Qt::WindowShortcut);
    connect(echappement, &QShortcut::activated, this, &MonIHM::arreter_par_echappement);
    auto* raccourci_journal = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_J), this);
    raccourci_journal->setContext(Qt::WindowShortcut);
    connect(raccourci_journal, &QShortcut::activated, this, [this] { ouvrir_journal(); });
    connect(moniteur(), &MoniteurSerie::journal_demande, this, [this] { ouvrir_journal(); });
    // Nothing found in the monitor's lines: the journal keeps those it trimmed.
    connect(barre_recherche, &BarreRecherche::recherche_journal_demandee, this, &MonIHM::ouvrir_journal);

    radio_group = new QButtonGroup(this);
    radio_group->addButton(radio_vitesse);
    radio_group->addButton(radio_angle);

    main_layout = new QGridLayout;
    main_layout->setContentsMargins(0, 0, 0, 0);
    main_layout->setSpacing(0);
    main_layout->setRowStretch(0, 0);
    main_layout->setRowStretch(1, 1);

    auto* layout_top = new QHBoxLayout;
    layout_top->setContentsMargins(20, 20, 20, 20);
    auto* layout_vertical_com_logo = new QVBoxLayout;
    auto* layout_com_logo = new QHBoxLayout;
    auto* layout_com = new QVBoxLayout;
    layout_com->addWidget(combo_ports, 0, Qt::AlignLeft);
    layout_com->addWidget(label_etat, 0, Qt::AlignLeft);
    layout_com_logo->addLayout(layout_com);
    layout_com_logo->addStretch();
    layout_com_logo->addWidget(logo_label, 0, Qt::AlignRight);
    layout_vertical_com_logo->addLayout(layout_com_logo);
    layout_top->addLayout(layout_vertical_com_logo);
    main_layout->addLayout(layout_top, 0, 0);

    auto* layout_bottom = new QHBoxLayout;
    layout_bottom->setContentsMargins(20, 20, 20, 20);
    auto* layout_terminal_spinner_vertical = new QVBoxLayout;
    auto* layout_terminal_spinner = new QHBoxLayout;

    auto* layout_radio_spin = new QVBoxLayout;
    layout_radio_spin->addWidget(bouton_rotation_widget);
    layout_radio_spin->addSpacing(5);
    layout_radio_spin->addWidget(radio_vitesse, 0, Qt::AlignLeft);
    layout_radio_spin->addWidget(radio_angle, 0, Qt::AlignLeft);
    layout_radio_spin->addSpacing(5);
    auto* layout_spinboxes = new QHBoxLayout;
    layout_spinboxes->addWidget(spin_vitesse);
    layout_spinboxes->addSpacing(5);
    layout_spinboxes->addWidget(spin_angle);
    layout_radio_spin->addLayout(layout_spinboxes);
    layout_radio_spin->addSpacing(5);
    auto* layout_bouton_start_index = new QHBoxLayout;
    layout_bouton_start_index->addWidget(bouton_start);
    layout_bouton_start_index->addWidget(bouton_stop);
    layout_bouton_start_index->addSpacing(5);
    layout_bouton_start_index->addWidget(bouton_index);
    layout_radio_spin->addLayout(layout_bouton_start_index);
    layout_terminal_spinner->addLayout(layout_radio_spin);

    layout_terminal_spinner->addSpacing(100);

    auto* terminal_container = new QVBoxLayout;
    terminal_container->addWidget(label_donnees);
    terminal_container->addSpacing(1);
    terminal_container->addWidget(text_donnees_serie);
    terminal_container->addWidget(barre_recherche); // hidden, it takes no room
    terminal_container->addSpacing(5);
    terminal_container->addWidget(line_commande);
    terminal_container->addSpacing(5);
    auto* clear_layout = new QHBoxLayout;
    clear_layout->addWidget(bouton_envoyer);
    clear_layout->addSpacing(5);
    clear_layout->addWidget(bouton_clear);
    terminal_container->addLayout(clear_layout);
    layout_terminal_spinner->addLayout(terminal_container);

    layout_terminal_spinner_vertical->addStretch();
    layout_terminal_spinner_vertical->addLayout(layout_terminal_spinner);
    layout_terminal_spinner_vertical->addStretch();
    layout_bottom->addLayout(layout_terminal_spinner_vertical);
    main_layout->addLayout(layout_bottom, 1, 0);

    set_boutons_enabled(false);
    placer_contenu_defilant();
    preparer_clavier_et_lecteur_d_ecran();
    background_label->lower();
    background_label->show();
    // Nothing but the background picture lies beneath the monitor.
    moniteur()->voir_a_travers(background_label);
}

void MonIHM::placer_contenu_defilant()
{
    // On a screen smaller than the content (a laptop at 150 %, a full HD screen at 200 %) the
    // controls would be laid over each other; in the scroll area they keep their room and the
    // window scrolls. Where the window holds the content the area adds nothing: no bar, no margin.
    auto* contenu = new QWidget;
    contenu->setObjectName(QStringLiteral("contenu"));
    contenu->setLayout(main_layout);
    zone_defilante = new ZoneDefilante;
    zone_defilante->setObjectName(QStringLiteral("zone_defilante"));
    zone_defilante->setFrameShape(QFrame::NoFrame);
    zone_defilante->setFocusPolicy(Qt::NoFocus); // no stop of its own in the focus chain
    zone_defilante->setWidgetResizable(true);
    zone_defilante->setWidget(contenu);
    // The window's background picture shows through, as it did with the content on the window.
    contenu->setAutoFillBackground(false);
    zone_defilante->viewport()->setAutoFillBackground(false);
    auto* cadre = new QVBoxLayout(this);
    cadre->setContentsMargins(0, 0, 0, 0);
    cadre->addWidget(zone_defilante);
    // The window may be made smaller than its content: the area then scrolls.
    cadre->setSizeConstraint(QLayout::SetNoConstraint);
}

void MonIHM::preparer_clavier_et_lecteur_d_ecran()
{
    // During a run a key or a wheel turn on the closed port list must not move the console to
    // another motor, nor take one while the link is lost and awaited.
    if (auto* liste = qobject_cast<ListePorts*>(combo_ports))
        liste->garder_entree = [this] { return est_en_marche(); };
    // Black on the dark background at start could not be read; the styles that follow the first
    // choice set their own colour over this one.
    QPalette palette = label_etat->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label_etat->setPalette(palette);
    logo_label->setAccessibleName(QStringLiteral("Logo"));
}

void MonIHM::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (background_label) {
        background_label->setGeometry(0, 0, width(), height());
        background_label->lower();
        background_label->show();
    }
}

// ---------------------------------------------------------------------------------------------
// Port selection and connection state

void MonIHM::initialiser_ports_com()
{
    const QString courant = combo_ports->currentText();
    // Released on every way out, so a failing enumeration cannot leave the list mute.
    const QSignalBlocker bloqueur(combo_ports);
    const QList<PeripheriqueSerie> peripheriques = source_ports();
    combo_ports->clear();
    combo_ports->addItem(PLACEHOLDER_PORT);
    for (const PeripheriqueSerie& peripherique : peripheriques) {
        // The entry's text is the name handed to the link; what tells devices apart is in its tooltip.
        combo_ports->addItem(peripherique.nom);
        const QString description = diagnostic_port::description_peripherique(peripherique);
        if (!description.isEmpty())
            combo_ports->setItemData(combo_ports->count() - 1, description, Qt::ToolTipRole);
        // A screen reader reads no tooltip of an entry.
        const QString resume = diagnostic_port::resume_peripherique(peripherique);
        if (!resume.isEmpty())
            combo_ports->setItemData(combo_ports->count() - 1, resume, Qt::AccessibleDescriptionRole);
    }
    // A port the system does not list (a pseudo-terminal) keeps its entry while it is connected
    // and its node is there.
    if (const QString port = serial_comm->port_com; serial_comm->est_connecte() && reconnexion::noeud_present(port)
        && combo_ports->findText(port, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        combo_ports->addItem(port);
    const int index = combo_ports->findText(courant, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo_ports->setCurrentIndex(index);
}

void MonIHM::selection_port(const QString& port)
{
    connexion_->choisir(port, sans_port(port));
}

void MonIHM::appliquer_etat(EtatConnexion etat, CauseEtat cause, const QString& port, const QString& infobulle)
{
    const bool connecte = etat == EtatConnexion::Connecte;
    if (cause == CauseEtat::Retour)
        montrer_dans_la_liste(port);
    label_etat->setText(connecte ? QStringLiteral("Connected to port ") + port : TEXTE_NON_CONNECTE);
    label_etat->setStyleSheet(connecte ? STYLE_CONNECTE : STYLE_NON_CONNECTE);
    set_boutons_enabled(connecte); // the focus leaves the controls it disables
    if (cause == CauseEtat::Perte) {
        const QSignalBlocker bloqueur(combo_ports);
        combo_ports->setCurrentIndex(0);
    }
    label_etat->setToolTip(infobulle);
}

void MonIHM::montrer_dans_la_liste(const QString& port)
{
    // Without a second opening through the list. The operator's open list is not refilled: its
    // rows would move under the pointer.
    if (!combo_ports->view()->isVisible())
        initialiser_ports_com();
    const QSignalBlocker bloqueur(combo_ports);
    if (combo_ports->findText(port, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
        combo_ports->addItem(port); // last: no row moves
    combo_ports->setCurrentIndex(combo_ports->findText(port, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void MonIHM::set_boutons_enabled(bool enabled)
{
    if (enabled) {
        if (get_mode_selectionne() == QStringLiteral("angle"))
            spin_angle->show();
    } else {
        spin_angle->hide();
    }
    const std::array<QWidget*, 9> soumis{bouton_start,  bouton_stop,   bouton_rotation,
                                         bouton_index,  spin_vitesse,  radio_vitesse,
                                         radio_angle,   bouton_envoyer, line_commande};
    if (!enabled)
        ecarter_focus_de(soumis);
    for (QWidget* controle : soumis)
        controle->setEnabled(enabled);
}

void MonIHM::ecarter_focus_de(std::span<QWidget* const> controles)
{
    // Qt hands the focus of a control being disabled to the next one in the chain, as often as
    // not a button: a loss while typing a command left it on "Erased", and the next Space
    // cleared the monitor with the lost-link line. In the monitor a key changes nothing.
    const QWidget* focus = focusWidget();
    if (!focus)
        return;
    if (std::any_of(controles.begin(), controles.end(),
                    [focus](const QWidget* controle) { return controle == focus || controle->isAncestorOf(focus); }))
        text_donnees_serie->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------------
// Serial monitor

void MonIHM::lire_serie()
{
    connexion_->relever();
}

void MonIHM::afficher_recues(const QList<LigneRecue>& recues)
{
    const QStringList lignes = textes(recues);
    afficher_lignes_recues(lignes);
    if (journal)
        journal->noter_recues(recues);
    emit lignes_recues(lignes);
}

void MonIHM::afficher_lignes_recues(const QStringList& lignes)
{
    moniteur()->afficher_lignes_recues(lignes);
}

void MonIHM::envoyer_commande_manuelle()
{
    const QString commande = line_commande->text().trimmed();
    if (commande.isEmpty())
        return;
    if (!serial_comm->est_connecte()) {
        moniteur()->afficher_ligne(GenreLigne::Erreur, lignes_moniteur::TEXTE_NON_CONNECTE);
        return;
    }
    serial_comm->envoyer_commande(commande + QStringLiteral("\r\n"));
    moniteur()->afficher_ligne(GenreLigne::Tx, commande);
    if (auto* champ = qobject_cast<ChampCommande*>(line_commande))
        champ->ajouter_historique(commande);
    line_commande->clear();
    moniteur()->defiler_en_bas();
}

void MonIHM::effacer_donnees_serie()
{
    text_donnees_serie->clear();
}

FenetreJournal* MonIHM::ouvrir_journal(const QString& texte)
{
    if (!fenetre_journal) {
        // A window of its own: the main window's content stays as it is. Closed, it gives back
        // the day it held.
        fenetre_journal = new FenetreJournal(journal ? journal->dossier() : Journal::dossier_par_defaut(), this);
        fenetre_journal->setAttribute(Qt::WA_DeleteOnClose);
        fenetre_journal->setWindowIcon(windowIcon());
        fenetre_journal->arreter_marche = [this] { return arreter_marche(); };
    }
    if (!texte.isEmpty())
        fenetre_journal->chercher(texte);
    fenetre_journal->show();
    fenetre_journal->raise();
    fenetre_journal->activateWindow();
    return fenetre_journal;
}

// ---------------------------------------------------------------------------------------------
// Run controls

QString MonIHM::get_mode_selectionne()
{
    if (radio_vitesse->isChecked()) {
        spin_angle->hide();
        return QStringLiteral("vitesse");
    }
    if (radio_angle->isChecked()) {
        spin_angle->show();
        return QStringLiteral("angle");
    }
    return QStringLiteral("vitesse");
}

void MonIHM::envoyer_start()
{
    const QString mode = get_mode_selectionne();
    controleur->demarrer(mode, spin_vitesse->value(), spin_angle->value());
    afficher_marche(true);
}

void MonIHM::envoyer_stop()
{
    controleur->arreter();
    afficher_marche(false);
}

void MonIHM::afficher_marche(bool en_marche)
{
    // The button that takes the other's place takes its focus too: Qt would hand it to the next
    // control, Index, and a second Space meant to stop would send an index instead.
    const QWidget* focus = focusWidget();
    const bool focus_sur_marche = focus == bouton_start || focus == bouton_stop;
    // While the motor runs, its settings are locked and Stop takes Start's place.
    for (QWidget* reglage : std::initializer_list<QWidget*>{spin_angle, radio_angle, radio_vitesse, spin_vitesse,
                                                            bouton_start})
        reglage->setEnabled(!en_marche);
    bouton_stop->setEnabled(en_marche);
    QPushButton* montre = en_marche ? bouton_stop : bouton_start;
    montre->setVisible(true);
    if (focus_sur_marche)
        montre->setFocus(Qt::OtherFocusReason);
    (en_marche ? bouton_start : bouton_stop)->setVisible(false);
}

bool MonIHM::est_en_marche() const
{
    return controleur->start == 1;
}

void MonIHM::arreter_par_echappement()
{
    if (!arreter_marche() && !barre_recherche->isHidden())
        barre_recherche->fermer();
}

bool MonIHM::arreter_marche()
{
    // Without a link Stop is disabled: nothing could reach the motor.
    if (!est_en_marche() || !bouton_stop->isEnabled())
        return false;
    bouton_stop->click();
    return true;
}

void MonIHM::envoyer_index()
{
    controleur->envoyer_index(spin_vitesse->value());
}

void MonIHM::envoyer_rotation()
{
    controleur->changer_rotation(bouton_rotation->isChecked());
}

void MonIHM::changer_vitesse(int /*valeur*/)
{
    // The field, not the signal: after the clamp the field holds the value that counts.
    controleur->changer_vitesse(spin_vitesse->value());
}

void MonIHM::changer_angle(int valeur)
{
    controleur->changer_angle(valeur);
}

void MonIHM::changer_KI(double valeur)
{
    controleur->changer_KI(valeur);
}

void MonIHM::demander_vitesse()
{
    if (serial_comm->est_connecte())
        serial_comm->envoyer_commande(QStringLiteral("$DS\r\n"));
}
