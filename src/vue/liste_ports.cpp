#include "liste_ports.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QStyledItemDelegate>
#include <QWheelEvent>

namespace {

// Qt names a closed list on Linux by the entry it shows ("Select a port"), and expects a label
// beside it to say what it is for; the list has no such label, so it is named by its own name and
// the entry becomes its value. Its child (the view of the entries) and its actions (open the list)
// are those Qt gives a combo box.
class ListePortsAccessible : public QAccessibleWidget
{
public:
    explicit ListePortsAccessible(QWidget* liste)
        : QAccessibleWidget(liste, QAccessible::ComboBox)
    {
    }

    QString text(QAccessible::Text genre) const override
    {
        const auto* liste = this->liste();
        if (genre == QAccessible::Value)
            return liste->currentText();
        if (genre == QAccessible::Name && !liste->accessibleName().isEmpty())
            return liste->accessibleName();
        return QAccessibleWidget::text(genre);
    }

    int childCount() const override { return 1; }

    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(liste()->view()) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* enfant) const override
    {
        return enfant && enfant->object() == liste()->view() ? 0 : -1;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction())
            liste()->showPopup();
    }

    QStringList keyBindingsForAction(const QString& /*action*/) const override { return {}; }

private:
    QComboBox* liste() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* interface_accessible(const QString& classe, QObject* objet)
{
    if (classe == QLatin1String(ListePorts::staticMetaObject.className()) && objet && objet->isWidgetType())
        return new ListePortsAccessible(static_cast<QWidget*>(objet));
    return nullptr;
}

// Draws the list's current entry, the one shown closed, in bold on a tint of its own: it stays
// marked while the highlight follows the pointer or the arrow keys.
class DelegueEntreeCourante : public QStyledItemDelegate
{
public:
    explicit DelegueEntreeCourante(QComboBox* liste)
        : QStyledItemDelegate(liste)
        , liste_(liste)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.row() != liste_->currentIndex())
            return;
        option->font.setBold(true);
        option->backgroundBrush = QColor(0xb4, 0xc6, 0xe0);
    }

private:
    QComboBox* liste_;
};

} // namespace

ListePorts::ListePorts(QWidget* parent)
    : QComboBox(parent)
{
    static const bool installee = (QAccessible::installFactory(interface_accessible), true);
    Q_UNUSED(installee);
    // Qt's default, WheelFocus, would hand the focus to any wheel turn over the list.
    setFocusPolicy(Qt::StrongFocus);
    setItemDelegate(new DelegueEntreeCourante(this));
    // More than a screen holds: Qt bounds the drop-down by the screen, and it scrolls beyond.
    setMaxVisibleItems(100);
    // The view was made for Qt's menu-like drop-down, the style's until the list gets its style
    // sheet, and that one has no scroll bar.
    view()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void ListePorts::showPopup()
{
    emit ouverture();
    QComboBox::showPopup();
}

namespace {

// Keys with which Qt's closed list steps to another entry (type-ahead included). Alt+Down opens
// it instead; Alt+Up steps like Up.
bool change_l_entree(const QKeyEvent& event)
{
    switch (event.key()) {
    case Qt::Key_Down:
        return !(event.modifiers() & Qt::AltModifier);
    case Qt::Key_Up:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    case Qt::Key_Space:
        return false; // opens the list
    default:
        return !event.text().isEmpty() && event.text().front().isPrint();
    }
}

} // namespace

void ListePorts::keyPressEvent(QKeyEvent* event)
{
    if (entree_gardee() && change_l_entree(*event)) {
        event->accept();
        return;
    }
    QComboBox::keyPressEvent(event);
}

// Text from an input method goes to the same type-ahead as a typed key.
void ListePorts::inputMethodEvent(QInputMethodEvent* event)
{
    if (entree_gardee() && !event->commitString().isEmpty()) {
        event->accept();
        return;
    }
    QComboBox::inputMethodEvent(event);
}

void ListePorts::wheelEvent(QWheelEvent* event)
{
    // Left to the window, which scrolls where its content does not fit.
    if (!hasFocus() || entree_gardee()) {
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}
