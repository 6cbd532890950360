#include "choix_liste_ports.h"

#include "liste_ports.h"

#include <QComboBox>
#include <QMouseEvent>
#include <QTimer>

#include <utility>

ChoixListePorts::ChoixListePorts(QComboBox* liste)
    : QObject(liste)
    , liste_(liste)
{
    liste->installEventFilter(this);
    connect(liste, &QComboBox::currentTextChanged, this, [this](const QString& entree) {
        choix_traite_ = true; // the pick that follows, if any, is this change
        emit entree_choisie(entree);
    });
    connect(liste, &QComboBox::activated, this, &ChoixListePorts::activation);
    if (auto* ports = qobject_cast<ListePorts*>(liste))
        connect(ports, &ListePorts::ouverture, this, &ChoixListePorts::ouverture);
}

bool ChoixListePorts::eventFilter(QObject* objet, QEvent* evenement)
{
    if (objet == liste_ && evenement->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(evenement)->button() == Qt::LeftButton) {
        emit a_remplir();
        // The press opens the list at once: one refill serves both.
        rempli_a_la_pression_ = true;
        QTimer::singleShot(0, this, [this] { rempli_a_la_pression_ = false; });
    }
    return false;
}

void ChoixListePorts::ouverture()
{
    choix_traite_ = false;
    if (!rempli_a_la_pression_)
        emit a_remplir();
}

void ChoixListePorts::activation(int index)
{
    // A pick that changed the entry was told by entree_choisie already.
    if (!std::exchange(choix_traite_, false))
        emit entree_reprise(liste_->itemText(index));
}
