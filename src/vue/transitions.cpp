/*
 * Fades a widget in or out by animating the opacity of a graphics effect placed on it. Both public
 * functions go through fondu with the start and end values swapped, and return an animation that
 * is already running.
 */
#include "transitions.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

namespace transitions {

namespace {

const char* const NOM_ANIMATION = "transition_fondu";

QPropertyAnimation* fondu(QWidget* widget, int duration, qreal depart, qreal arrivee)
{
    auto* effet = new QGraphicsOpacityEffect(widget);
    widget->setGraphicsEffect(effet); // deletes the effect of an earlier fade
    // The earlier fade's animation lost its target with that effect.
    const auto anciennes = widget->findChildren<QPropertyAnimation*>(QLatin1String(NOM_ANIMATION),
                                                                      Qt::FindDirectChildrenOnly);
    for (QPropertyAnimation* ancienne : anciennes)
        delete ancienne;
    // Created and named after the search above, which would otherwise delete it too. It is not
    // started with DeleteWhenStopped, so the returned pointer outlives the fade, until the next
    // one or the widget's end.
    auto* animation = new QPropertyAnimation(effet, "opacity", widget);
    animation->setObjectName(QLatin1String(NOM_ANIMATION));
    animation->setDuration(duration);
    animation->setStartValue(depart);
    animation->setEndValue(arrivee);
    animation->start();
    return animation;
}

} // namespace

QPropertyAnimation* fade_in(QWidget* widget, int duration)
{
    return fondu(widget, duration, 0.0, 1.0);
}

QPropertyAnimation* fade_out(QWidget* widget, int duration)
{
    return fondu(widget, duration, 1.0, 0.0);
}

} // namespace transitions
