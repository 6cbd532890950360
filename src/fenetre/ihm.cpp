#include "ihm.h"

#include "avis_bureau.h"
#include "barre_recherche.h"
#include "diagnostic_port.h"
#include "fenetre_journal.h"
#include "lignes_moniteur.h"
#include "reconnexion.h"
#include "widgets.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <array>

namespace {

const QString STYLE_CONNECTE
    = QStringLiteral("color: green; font-weight: bold; font-size: 16px; font-family: 'futur';");
const QString STYLE_NON_CONNECTE
    = QStringLiteral("color: #36537e; font-weight: bold; font-size: 16px; font-family: 'futur';");

// The list's entry named exactly `port` (device names differ by case), or -1.
int entree(const QComboBox* liste, const QString& port)
{
    return liste->findText(port, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

// Makes the entry named `port` current when the list has one; the list's signals stay the caller's.
void montrer_si_present(QComboBox* liste, const QString& port)
{
    if (const int index = entree(liste, port); index >= 0)
        liste->setCurrentIndex(index);
}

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
    if (const QString port = serial_comm->port_com;
        serial_comm->est_connecte() && reconnexion::noeud_present(port) && entree(combo_ports, port) < 0)
        combo_ports->addItem(port);
    montrer_si_present(combo_ports, courant);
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
    {
        const QSignalBlocker bloqueur(combo_ports);
        if (cause == CauseEtat::Perte) {
            combo_ports->setCurrentIndex(0);
        } else if (cause == CauseEtat::Choix) {
            // A loss the choice revealed put the placeholder back: the list names the port chosen,
            // whether it opened or not.
            montrer_si_present(combo_ports, port);
        }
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
    if (entree(combo_ports, port) < 0)
        combo_ports->addItem(port); // last: no row moves
    combo_ports->setCurrentIndex(entree(combo_ports, port));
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
