/*
 * Swaps the panel's parameter controls to match the entry picked in a combo box, and passes their
 * clicks and values to controleur_function. A pick ends in afficher_parametres, which fades the
 * old controls out at once and puts off their removal and the new ones' arrival by
 * DUREE_TRANSITION_MS. Picks can come faster than that, so en_attente_ and changement_ let a later
 * one discard what an earlier one had prepared.
 */
#include "ihm_panel_function.h"

#include "serial_comm.h"
#include "transitions.h"
#include "widgets_function.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// These texts are both the entries shown and the keys afficher_parametres compares with.
const QString AUCUNE_FONCTION = QStringLiteral("Aucunes fonctions");
const QString POSITIONNEMENT_RAPIDE = QStringLiteral("Positionnement angulaire rapide");
const QString ROTATIONS_COMPLETES = QStringLiteral("Plusieurs rotation complete");

// Skips pointers that went null. Two picks 100 ms apart both list the same fading control: the
// first timer removes it at 300 ms, and the second, at 400 ms, must not touch it.
QList<QWidget*> encore_vivants(const QList<QPointer<QWidget>>& widgets)
{
    QList<QWidget*> vivants;
    for (const QPointer<QWidget>& widget : widgets) {
        if (widget)
            vivants.append(widget);
    }
    return vivants;
}

} // namespace

// `controleur` must not be null, since its serial is read here; the panel keeps the pointer
// without owning it.
PanelFonction::PanelFonction(ControleurMoteur* controleur)
    : QWidget(nullptr)
    , controleur(controleur)
    , controleur_function(std::make_unique<ControleurMoteurAdvance>(controleur->serial))
{
    layout = new QVBoxLayout;
    combo_fonctions = widgets_function::create_combobox_fonctions();
    label_avance = widgets_function::create_label_avance();
    connect(combo_fonctions, &QComboBox::currentTextChanged, this, &PanelFonction::selection_fonction);
    layout_parametres = new QVBoxLayout;
    layout->addSpacerItem(new QSpacerItem(0, 200, QSizePolicy::Minimum, QSizePolicy::Fixed));
    layout->addWidget(label_avance);
    layout->addWidget(combo_fonctions);
    layout->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    layout->addLayout(layout_parametres);
    // Filling an empty combo box selects its first entry and emits currentTextChanged, which leads
    // to afficher_parametres: layout_parametres has to exist by now.
    initialiser_fonctions();
    setLayout(layout);
}

PanelFonction::~PanelFonction() = default;

void PanelFonction::initialiser_fonctions()
{
    combo_fonctions->addItems({AUCUNE_FONCTION, POSITIONNEMENT_RAPIDE, ROTATIONS_COMPLETES});
}

void PanelFonction::selection_fonction(const QString& fonction)
{
    afficher_parametres(fonction);
}

void PanelFonction::afficher_parametres(const QString& fonction)
{
    // If pick 4 is followed by pick 5 within 300 ms, the guarded steps of 4 find changement_ at 5
    // and do nothing.
    const quint64 changement = ++changement_;

    QList<QPointer<QWidget>> a_retirer;
    for (int i = 0; i < layout_parametres->count(); ++i) {
        if (QWidget* widget = layout_parametres->itemAt(i)->widget()) {
            // A control on its way out can no longer act: a click on an old Start must not open the gate.
            widget->setEnabled(false);
            transitions::fade_out(widget, DUREE_TRANSITION_MS);
            a_retirer.append(widget);
        }
    }
    // An earlier change still pending never showed its controls: they go with the old ones.
    a_retirer.append(en_attente_);
    en_attente_.clear();
    QTimer::singleShot(DUREE_TRANSITION_MS, this, [this, a_retirer] { clear_widgets(encore_vivants(a_retirer)); });

    QList<QWidget*> nouveaux;
    if (fonction != AUCUNE_FONCTION) {
        start_button = widgets_function::create_bouton_start(this);
        stop_button = widgets_function::create_bouton_stop(this);
        connect(stop_button, &QPushButton::clicked, this, &PanelFonction::stopper_fonction);
        connect(start_button, &QPushButton::clicked, this, &PanelFonction::demarrer_fonction);
        nouveaux << start_button << stop_button;
        QTimer::singleShot(DUREE_TRANSITION_MS, this, [this, changement, stop = QPointer<QPushButton>(stop_button)] {
            if (changement == changement_ && stop)
                stop->hide();
        });
    }
    ControleurMoteurAdvance* avance = controleur_function.get();
    QSpinBox* champ = nullptr;
    if (fonction == POSITIONNEMENT_RAPIDE) {
        champ = widgets_function::create_spinbox_angle_fast();
        // The field is also the connection's context, so the two end together; a new value is
        // passed on at once, without waiting for Start.
        connect(champ, &QSpinBox::valueChanged, champ, [avance](int v) { avance->fonction_angulaire_rapide(v); });
    } else if (fonction == ROTATIONS_COMPLETES) {
        champ = widgets_function::create_spinbox_nbrotation();
        connect(champ, &QSpinBox::valueChanged, champ, [avance](int v) { avance->fonction_nb_tours(v); });
    }
    if (champ) {
        // Every control belongs to the panel from its creation: whatever is pending, none outlives it.
        champ->setParent(this);
        nouveaux << champ;
    }
    for (QWidget* widget : std::as_const(nouveaux))
        en_attente_.append(widget);
    QTimer::singleShot(DUREE_TRANSITION_MS, this, [this, changement, nouveaux = en_attente_] {
        if (changement != changement_)
            return; // a newer change has discarded these controls
        // From here on the controls sit in layout_parametres, where the next pick's loop finds
        // them.
        en_attente_.clear();
        add_widgets_with_fade(encore_vivants(nouveaux));
    });
}

void PanelFonction::clear_widgets(const QList<QWidget*>& widgets)
{
    for (QWidget* widget : widgets) {
        // Losing its parent also takes the widget out of layout_parametres; the deletion itself
        // waits for the event loop.
        widget->setParent(nullptr);
        widget->deleteLater();
    }
}

void PanelFonction::add_widgets_with_fade(const QList<QWidget*>& widgets)
{
    for (QWidget* widget : widgets) {
        layout_parametres->addWidget(widget);
        transitions::fade_in(widget);
    }
}

// Both button pointers belong to the latest pick that made a pair; earlier pairs are disabled or
// were never shown, so their clicks do not arrive here.
void PanelFonction::demarrer_fonction()
{
    controleur_function->demarrer_fonction();
    start_button->hide();
    stop_button->show();
}

void PanelFonction::stopper_fonction()
{
    controleur_function->stopper_fonction();
    start_button->show();
    stop_button->hide();
}
