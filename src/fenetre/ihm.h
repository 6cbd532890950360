#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <span>

#include "connexion.h"
#include "controleur.h"
#include "journal.h"
#include "moniteur_serie.h"
#include "reglages.h"
#include "serial_comm.h"

class AttenteReconnexion;
class AvisBureau;
class BarreRecherche;
class FenetreJournal;
class QButtonGroup;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpinBox;
class QTextEdit;
class QTimer;

// The operator's main window: port choice, serial monitor and run controls.
class MonIHM : public QWidget
{
    Q_OBJECT

public:
    explicit MonIHM(const QString& modele = QStringLiteral("30"),
                    const QString& icon_file = QStringLiteral("app_icon_pxr30.ico"));
    ~MonIHM() override;

    QString modele;
    // Read once, before anything they shape is built.
    Reglages reglages;
    std::unique_ptr<SerialCommunication> serial_comm;
    std::unique_ptr<ControleurMoteur> controleur;
    // Every line the monitor shows and every connection, past the monitor's cap; none when the
    // settings turn it off.
    std::unique_ptr<Journal> journal;
    QTimer* timer = nullptr;
    // The connection's wait for a device that went away (unplugged, switched off), which it opens
    // again when it is back.
    AttenteReconnexion* attente_reconnexion = nullptr;
    // Tells the desktop of a loss, a reconnection or a wait given up while the window is not active.
    AvisBureau* avis_bureau = nullptr;

    QLabel* background_label = nullptr;
    QLabel* logo_label = nullptr;
    QRadioButton* radio_vitesse = nullptr;
    QRadioButton* radio_angle = nullptr;
    QButtonGroup* radio_group = nullptr;
    QPushButton* bouton_start = nullptr;
    QPushButton* bouton_stop = nullptr;
    QWidget* bouton_rotation_widget = nullptr;
    QPushButton* bouton_rotation = nullptr;
    QComboBox* combo_ports = nullptr;
    QLabel* label_etat = nullptr;
    QPushButton* bouton_index = nullptr;
    QLabel* label_donnees = nullptr;
    QTextEdit* text_donnees_serie = nullptr;
    QLineEdit* line_commande = nullptr;
    QPushButton* bouton_envoyer = nullptr;
    QPushButton* bouton_clear = nullptr;
    // Under the monitor, hidden until Ctrl+F or "Find…" opens it.
    BarreRecherche* barre_recherche = nullptr;
    QSpinBox* spin_vitesse = nullptr;
    QSpinBox* spin_angle = nullptr;
    QGridLayout* main_layout = nullptr;
    // Holds the window's content; scrolls only when the window is smaller than the content.
    QScrollArea* zone_defilante = nullptr;

    // The journal window, while it is open (Ctrl+J, "Journal…" in the monitor's menu).
    QPointer<FenetreJournal> fenetre_journal;

    // Where the port list comes from; the ports present by default. Tests put pseudo-terminals here.
    std::function<QList<PeripheriqueSerie>()> source_ports = &SerialCommunication::peripheriques;

    void setup_ui();

    // Port selection and connection state
    void initialiser_ports_com();
    void selection_port(const QString& port);
    void set_boutons_enabled(bool enabled);

    // Serial monitor
    void lire_serie();
    // Appends one RX line per received line, trims to the newest 200 paragraphs, scrolls down.
    void afficher_lignes_recues(const QStringList& lignes);
    void envoyer_commande_manuelle();
    void effacer_donnees_serie();
    // Opens the journal window, or raises it; with a text, shows the newest day's records that
    // hold it (the find bar's way to the journal).
    FenetreJournal* ouvrir_journal(const QString& texte = QString());

    // Run controls
    QString get_mode_selectionne();
    void envoyer_start();
    void envoyer_stop();
    void envoyer_index();
    void envoyer_rotation();
    void changer_vitesse(int valeur);
    void changer_angle(int valeur);
    void changer_KI(double valeur);
    void demander_vitesse();

    // Most monitor lines that survive a received line (the monitor's own cap).
    static constexpr int LIGNES_MONITEUR_MAX = MoniteurSerie::LIGNES_MAX;
    static constexpr int PERIODE_LECTURE_MS = 200;

signals:
    // Every poll that brought lines, after they are shown: a place to feed further displays.
    void lignes_recues(const QStringList& lignes);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Shows the connection's state: the status label and its tooltip, the controls that need a
    // link, and the list's entry after a loss or a reconnection.
    void appliquer_etat(EtatConnexion etat, CauseEtat cause, const QString& port, const QString& infobulle);
    // After a reconnection, as after the operator's pick of that entry.
    void montrer_dans_la_liste(const QString& port);
    void afficher_recues(const QList<LigneRecue>& recues);
    void afficher_marche(bool en_marche);
    // The focus held by one of `controles`, about to be disabled, goes to the monitor.
    void ecarter_focus_de(std::span<QWidget* const> controles);
    // The operator started the motor and has sent no stop since: it may be running, whether the
    // link is up, lost or awaited.
    [[nodiscard]] bool est_en_marche() const;
    void placer_contenu_defilant();
    void preparer_clavier_et_lecteur_d_ecran();
    // The monitor's own class behind text_donnees_serie, which create_terminal_serie makes.
    [[nodiscard]] MoniteurSerie* moniteur() const { return static_cast<MoniteurSerie*>(text_donnees_serie); }
    void arreter_par_echappement();
    // Clicks Stop when a run is going and Stop can reach the motor; true when it did.
    bool arreter_marche();

    static inline const QString PLACEHOLDER_PORT = QStringLiteral("Select a port");
    static inline const QString TEXTE_NON_CONNECTE = QStringLiteral("No connection");
    // The list's placeholder, or no entry at all: no port to open.
    [[nodiscard]] static bool sans_port(const QString& entree)
    {
        return entree.isEmpty() || entree == PLACEHOLDER_PORT;
    }

    // Last, so destroyed first: it notes a connection's end in the journal, which outlives it
    // as the link does.
    std::unique_ptr<Connexion> connexion_;
};
