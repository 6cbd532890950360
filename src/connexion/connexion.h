#pragma once

#include "genre_ligne.h"
#include "ligne_recue.h"
#include "peripherique_serie.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class AttenteReconnexion;
class Journal;
class QWidget;
class SerialCommunication;
struct Reglages;

// What the console's connection is, as the operator sees it.
enum class EtatConnexion {
    Libre, // no port: at start, after the list's placeholder, after a choice that failed
    Connecte, // the port chosen (or found again) is open
    Perdu, // the link closed itself and nothing waits for its device
    Attendu, // the link closed itself when its device went away: the console waits for it
};

// What moved the state: the transitions' events.
enum class CauseEtat {
    Choix, // the operator chose an entry of the port list
    Perte, // the link closed itself (noticed at a poll, or by the choice that follows)
    Retour, // the awaited device was found and opened
    Abandon, // the wait gave up: the lost device could not be told from another
};

// The console's connection to its motor: the operator's choice of a port, the link that closes
// itself (noticed at a poll), the wait for a device that went away, and the journal's records of
// each connection. It decides what each of these means and says it through signals of plain
// values; the window shows them. It has no widget.
//
// Transitions:
//   Choix    any -> Connecte on success, else -> Libre (a link that closed itself since the
//            last poll first takes its Perte to Perdu: the choice would end a wait at once)
//   Perte    Connecte -> Attendu when the device went away, the automatic reconnection is on and
//            the device can be known again; Connecte -> Perdu otherwise (a write time-out: the
//            motor is there but not listening)
//   Retour   Attendu -> Connecte; a device found that refuses to open leaves it Attendu, the
//            tooltip saying why
//   Abandon  Attendu -> Perdu
class Connexion : public QObject
{
    Q_OBJECT

public:
    using Source = std::function<QList<PeripheriqueSerie>()>;

    // `liaison`, `reglages` and `journal` (null when the journal is off) outlive it: it is destroyed
    // first. `source` lists the ports present; `fenetre`'s close ends the wait.
    Connexion(SerialCommunication& liaison, const Reglages& reglages, Journal* journal, Source source,
              QWidget* fenetre);
    // Notes the disconnection of a connection still open in the journal.
    ~Connexion() override;

    [[nodiscard]] EtatConnexion etat() const { return etat_; }
    [[nodiscard]] AttenteReconnexion* attente() const { return attente_; }
    // What the system said of the port when it opened (or the wait found it again).
    [[nodiscard]] const PeripheriqueSerie& peripherique_connecte() const { return peripherique_connecte_; }

    // The operator chose the list's entry `port`: the link opens it, closing the one before, and
    // any wait ends. `sans_port` is the entry that names no port (the placeholder): the console is
    // then left unconnected with nothing to explain.
    void choisir(const QString& port, bool sans_port = false);
    // The entry shown picked again: tried again unless the link is open.
    void choisir_a_nouveau(const QString& port, bool sans_port = false);
    // A poll: the lines the link gathered, then a link that closed itself since.
    void relever();

signals:
    // The lines a poll took from the link, each with when it arrived.
    void recues(const QList<LigneRecue>& lignes);
    // The state is now `etat`, by `cause` (it may be the state it was: another port connected, a
    // choice refused again): `port` is the one connected, lost or refused; `infobulle` what the
    // status label's tooltip says.
    void etat_change(EtatConnexion etat, CauseEtat cause, const QString& port, const QString& infobulle);
    // The tooltip changes, the state stays (an attempt during the wait failed).
    void infobulle(const QString& texte);
    // A line for the monitor.
    void ligne(GenreLigne genre, const QString& texte);
    // For the desktop, while the operator looks elsewhere: `texte` is the monitor's line that says it.
    void avis_perte(const QString& port, const QString& texte);
    void avis_reconnexion(const QString& port, const QString& texte);
    void avis_abandon(const QString& port, const QString& texte);

private:
    // The lines gathered, then the link that closed itself. A wait may follow only when
    // `attente_permise`: not while the operator's choice is being made, which would end it at once.
    void relever(bool attente_permise);
    void constater_perte(bool attente_permise);
    void reconnecter(const PeripheriqueSerie& peripherique);
    void abandonner(const PeripheriqueSerie& perdu, const QString& texte);
    void changer_etat(EtatConnexion etat, CauseEtat cause, const QString& port, const QString& infobulle);
    void noter_connexion(bool connecte, const QString& port);
    [[nodiscard]] QString description_du_port(const QString& port) const;

    SerialCommunication& liaison_;
    const Reglages& reglages_;
    Journal* journal_;
    Source source_;
    AttenteReconnexion* attente_;
    EtatConnexion etat_ = EtatConnexion::Libre;
    // What the system said of the port when it opened, for the tooltip, the journal and a
    // reconnection to recognise it.
    PeripheriqueSerie peripherique_connecte_;
    // The connection the journal last noted, and its device as known then.
    QString port_journalise_;
    QString peripherique_journalise_;
};
