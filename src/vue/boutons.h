#pragma once

#include <QPushButton>

class QEvent;
class QKeyEvent;

// Stop keeps the focus under the arrow keys. Qt's push button hands it on as Tab does, to Index
// or the direction button, and the next Space meant to stop would send "$I" or "$S1" instead.
class BoutonArret : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The direction toggle is a picture with no disabled form of its own: disabled, it is drawn faded.
class BoutonSens : public QPushButton
{
protected:
    void changeEvent(QEvent* event) override;
};
