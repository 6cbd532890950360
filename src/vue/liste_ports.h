#pragma once

#include <QComboBox>

#include <functional>

class QInputMethodEvent;
class QKeyEvent;
class QWheelEvent;

// The port list. It says when it opens, however it is opened (mouse, F4, Alt+Down), so the
// ports can be listed afresh; closed and without the keyboard focus it leaves the wheel to the
// window. Open, it drops down with every entry (as many as the screen holds), the current one
// marked.
class ListePorts : public QComboBox
{
    Q_OBJECT

public:
    explicit ListePorts(QWidget* parent = nullptr);

    void showPopup() override;

    // While it answers true, keys, input-method text and the wheel on the closed list leave the
    // entry as it is: a stray arrow, letter or wheel turn is no pick. The keys that open the list
    // still do, and a pick from it still counts.
    std::function<bool()> garder_entree;

signals:
    void ouverture();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    [[nodiscard]] bool entree_gardee() const { return garder_entree && garder_entree(); }
};
