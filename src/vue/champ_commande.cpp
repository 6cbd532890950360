/*
 * A line edit that walks the list of commands given to it with Up and Down, through a position
 * kept between 0 and the list's size.
 */
#include "champ_commande.h"

#include <QKeyEvent>

#include <algorithm>

ChampCommande::ChampCommande(QWidget* parent)
    : QLineEdit(parent)
{
}

void ChampCommande::ajouter_historique(const QString& commande)
{
    historique_.append(commande);
    position_ = historique_.size();
}

void ChampCommande::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Up && !historique_.isEmpty()) {
        position_ = std::max<qsizetype>(0, position_ - 1);
        setText(historique_.at(position_));
        return;
    }
    if (event->key() == Qt::Key_Down && !historique_.isEmpty()) {
        // With two commands, Down from position 1 gives 2, past the newest, and empties the field.
        position_ = std::min(historique_.size(), position_ + 1);
        setText(position_ < historique_.size() ? historique_.at(position_) : QString());
        return;
    }
    QLineEdit::keyPressEvent(event);
}
