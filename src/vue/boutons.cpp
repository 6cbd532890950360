/*
 * Two push buttons that each override one Qt event handler: arrow keys are consumed before they
 * can move the focus, and a change of the enabled state adds or removes a fading effect.
 */
#include "boutons.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>

void BoutonArret::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        event->accept(); // not to the window either, which would scroll
        return;
    default:
        QPushButton::keyPressEvent(event);
    }
}

void BoutonSens::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() != QEvent::EnabledChange)
        return;
    if (isEnabled()) {
        // Setting null also deletes the effect installed before.
        setGraphicsEffect(nullptr);
    } else {
        auto* fondu = new QGraphicsOpacityEffect(this);
        fondu->setOpacity(0.35);
        setGraphicsEffect(fondu);
    }
}
