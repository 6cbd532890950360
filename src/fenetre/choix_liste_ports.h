#pragma once

#include <QObject>
#include <QString>

class QComboBox;

// The operator's picks in the port list, told apart in Qt's signals: an entry made current (picked
// in the open list, or stepped to by a key or the wheel), and the entry shown picked again, which
// Qt tells by `activated` alone. Also when to list the ports afresh: whenever the list opens,
// however it is opened, and once for a left press, which refills it and opens it.
class ChoixListePorts : public QObject
{
    Q_OBJECT

public:
    // Watches `liste`, whose child it becomes.
    explicit ChoixListePorts(QComboBox* liste);

signals:
    void a_remplir();
    void entree_choisie(const QString& entree);
    void entree_reprise(const QString& entree);

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override;

private:
    void ouverture();
    void activation(int index);

    QComboBox* liste_;
    // The current entry changed since the list last opened: a pick that follows is that change.
    bool choix_traite_ = false;
    // A left press refilled the list, which that press opens.
    bool rempli_a_la_pression_ = false;
};
