#include "connexion.h"

#include "console.h"
#include "diagnostic_port.h"
#include "journal.h"
#include "lignes_moniteur.h"
#include "reconnexion.h"
#include "reglages.h"
#include "serial_comm.h"

#include <optional>
#include <utility>

Connexion::Connexion(SerialCommunication& liaison, const Reglages& reglages, Journal* journal, Source source,
                     QWidget* fenetre)
    : liaison_(liaison)
    , reglages_(reglages)
    , journal_(journal)
    , source_(std::move(source))
    , attente_(new AttenteReconnexion(source_, fenetre, this))
{
    connect(attente_, &AttenteReconnexion::retrouve, this, &Connexion::reconnecter);
    connect(attente_, &AttenteReconnexion::indiscernable, this, &Connexion::abandonner);
}

Connexion::~Connexion()
{
    noter_connexion(false, QString());
}

void Connexion::choisir(const QString& port, bool sans_port)
{
    // A link that closed itself since the last poll first shows what it gathered and why it
    // closed: the new connection would drop both. That loss starts no wait: the choice being made
    // would end it at once.
    if (etat_ == EtatConnexion::Connecte && !liaison_.est_connecte())
        relever(false);
    attente_->arreter(); // any choice of the operator's ends the wait
    const bool connecte = liaison_.connecter_port(port).first;
    // The link refuses an empty name without closing the port it holds: no port chosen is none open.
    if (sans_port && liaison_.est_connecte())
        liaison_.deconnecter_port();
    if (connecte) {
        // Asked now, not taken from the list: the list may be older than the device under that name.
        peripherique_connecte_ = reconnexion::peripherique_nomme(port, source_());
    }
    noter_connexion(connecte, port);
    if (connecte) {
        changer_etat(EtatConnexion::Connecte, CauseEtat::Choix, port, description_du_port(port));
    } else if (sans_port) {
        // The operator disconnected: nothing to explain.
        changer_etat(EtatConnexion::Libre, CauseEtat::Choix, port, QString());
    } else {
        const EchecOuverture& echec = liaison_.dernier_echec_ouverture();
        const QString texte = lignes_moniteur::texte_echec_ouverture(
            port, diagnostic_port::raison_echec_ouverture(echec.erreur, echec.description));
        changer_etat(EtatConnexion::Libre, CauseEtat::Choix, port, texte);
        emit ligne(GenreLigne::Erreur, texte);
    }
}

void Connexion::choisir_a_nouveau(const QString& port, bool sans_port)
{
    // Picking the entry shown again, while it is not connected, tries it again (a port freed or
    // plugged in since); the connected entry picked again is left alone. An entry shown that is
    // not the port held (a refill dropped a device gone before the poll noticed) is a choice.
    if (!liaison_.est_connecte() || port != liaison_.port_com)
        choisir(port, sans_port);
}

void Connexion::relever()
{
    relever(true);
}

void Connexion::relever(bool attente_permise)
{
    const QList<LigneRecue> lignes = liaison_.lire_lignes_recues();
    if (!lignes.isEmpty())
        emit recues(lignes);
    // The link closes itself on a hang-up or a failed write; show it instead of a stale connection.
    if (etat_ == EtatConnexion::Connecte && !liaison_.est_connecte())
        constater_perte(attente_permise);
}

void Connexion::constater_perte(bool attente_permise)
{
    noter_connexion(false, QString());
    const std::optional<PerteLiaison> perte = liaison_.derniere_perte();
    if (!perte) {
        changer_etat(EtatConnexion::Perdu, CauseEtat::Perte, peripherique_connecte_.nom, QString());
        emit avis_perte(peripherique_connecte_.nom, lignes_moniteur::TEXTE_NON_CONNECTE);
        emit ligne(GenreLigne::Erreur, lignes_moniteur::TEXTE_NON_CONNECTE);
        return;
    }
    const QString texte = lignes_moniteur::texte_perte(perte->port, diagnostic_port::raison_perte(perte->cause));
    // A device that went away may come back; a motor that stopped listening is the operator's call.
    if (perte->cause != CausePerte::Disparu || !reglages_.reconnexion_automatique || !attente_permise) {
        changer_etat(EtatConnexion::Perdu, CauseEtat::Perte, perte->port, texte);
        emit avis_perte(perte->port, texte);
        emit ligne(GenreLigne::Erreur, texte);
        return;
    }
    // Known from the connection: the list may have been refilled without it since the unplug.
    const PeripheriqueSerie perdu = reconnexion::peripherique_nomme(perte->port, {peripherique_connecte_});
    attente_->attendre(perdu); // not when it could not be known again
    // Said once, under the loss: what the console waits for, and that a pick ends it; or why it
    // does not wait.
    const QString attente = reconnexion::texte_attente(perdu);
    changer_etat(attente_->en_attente() ? EtatConnexion::Attendu : EtatConnexion::Perdu, CauseEtat::Perte, perte->port,
                 texte + u'\n' + attente);
    emit avis_perte(perte->port, texte);
    emit ligne(GenreLigne::Erreur, texte);
    emit ligne(GenreLigne::Info, attente);
}

void Connexion::reconnecter(const PeripheriqueSerie& peripherique)
{
    const QString port = peripherique.nom;
    if (!liaison_.connecter_port(port).first) {
        const EchecOuverture& echec = liaison_.dernier_echec_ouverture();
        const QString raison = diagnostic_port::raison_echec_ouverture(echec.erreur, echec.description);
        const QString texte = lignes_moniteur::texte_echec_ouverture(port, raison);
        // The tooltip says the latest failure and what the console waits for; the red line says
        // each reason once per wait.
        const bool nouvelle = attente_->noter_echec(raison);
        emit infobulle(texte + u'\n' + reconnexion::texte_attente(attente_->attendu()));
        if (nouvelle)
            emit ligne(GenreLigne::Erreur, texte);
        return;
    }
    attente_->arreter();
    // Read by the look that found it, just now.
    peripherique_connecte_ = peripherique;
    noter_connexion(true, port);
    changer_etat(EtatConnexion::Connecte, CauseEtat::Retour, port, description_du_port(port));
    const QString texte = reconnexion::texte_reconnexion(peripherique);
    emit ligne(GenreLigne::Info, texte);
    console::ecrire(texte);
    emit avis_reconnexion(port, texte);
}

void Connexion::abandonner(const PeripheriqueSerie& perdu, const QString& texte)
{
    // The wait has ended: the operator picks.
    changer_etat(EtatConnexion::Perdu, CauseEtat::Abandon, perdu.nom, texte);
    emit ligne(GenreLigne::Erreur, texte);
    emit avis_abandon(perdu.nom, texte);
}

void Connexion::changer_etat(EtatConnexion etat, CauseEtat cause, const QString& port, const QString& infobulle)
{
    etat_ = etat;
    emit etat_change(etat, cause, port, infobulle);
}

QString Connexion::description_du_port(const QString& port) const
{
    // What the system said when the port opened; a port it did not list is a bare name.
    return diagnostic_port::description_peripherique(reconnexion::peripherique_nomme(port, {peripherique_connecte_}));
}

void Connexion::noter_connexion(bool connecte, const QString& port)
{
    // In the journal only: on screen the status label says it.
    if (!journal_)
        return;
    if (!port_journalise_.isEmpty() && (!connecte || port != port_journalise_)) {
        journal_->noter(
            GenreLigne::Info,
            QStringLiteral("Disconnected from port %1 — %2").arg(port_journalise_, peripherique_journalise_));
        port_journalise_.clear();
        journal_->definir_port(QString());
    }
    if (connecte && port_journalise_.isEmpty()) {
        // Remembered: an unplugged device is gone from the list by the time the link is lost.
        const QString description = description_du_port(port);
        peripherique_journalise_ = description.isEmpty() ? QStringLiteral("device unknown")
                                                         : QString(description).replace(u'\n', QStringLiteral("; "));
        port_journalise_ = port;
        journal_->definir_port(port);
        journal_->noter(GenreLigne::Info,
                        QStringLiteral("Connected to port %1 — %2").arg(port_journalise_, peripherique_journalise_));
    }
}
