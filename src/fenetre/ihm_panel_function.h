#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include "controleur.h"
#include "controleur_function.h"

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// Panel for fast angular positioning and several complete turns, sent over the motor controller's link.
class PanelFonction : public QWidget
{
    Q_OBJECT

public:
    explicit PanelFonction(ControleurMoteur* controleur);
    ~PanelFonction() override;

    ControleurMoteur* controleur;
    std::unique_ptr<ControleurMoteurAdvance> controleur_function;
    QVBoxLayout* layout = nullptr;
    QComboBox* combo_fonctions = nullptr;
    QLabel* label_avance = nullptr;
    QVBoxLayout* layout_parametres = nullptr;
    QPushButton* start_button = nullptr;
    QPushButton* stop_button = nullptr;

    void initialiser_fonctions();
    void selection_fonction(const QString& fonction);
    void afficher_parametres(const QString& fonction);
    void clear_widgets(const QList<QWidget*>& widgets);
    void add_widgets_with_fade(const QList<QWidget*>& widgets);
    void demarrer_fonction();
    void stopper_fonction();

    static constexpr int DUREE_TRANSITION_MS = 300;

private:
    // Controls made by the latest change and not yet in the area: a newer change discards them.
    QList<QPointer<QWidget>> en_attente_;
    // Counts changes of entry; a change's deferred steps act only while it is still the latest.
    quint64 changement_ = 0;
};
