#pragma once

class QPropertyAnimation;
class QWidget;

namespace transitions {

// Fades `widget` through a fresh opacity effect. The effect and the animation are children of the
// widget; a new fade replaces the previous one's effect and animation, so nothing piles up.
QPropertyAnimation* fade_in(QWidget* widget, int duration = 300);
QPropertyAnimation* fade_out(QWidget* widget, int duration = 300);

} // namespace transitions
