// The window's controls and their places: MonIHM::setup_ui and what it calls.

#include "ihm.h"

#include "barre_recherche.h"
#include "choix_liste_ports.h"
#include "widgets.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include <tuple>

namespace {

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
