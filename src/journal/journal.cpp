#include "journal.h"

#include "console.h"
#include "journal_dossier.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <thread>
#include <utility>

#ifndef PXR30_VERSION
#define PXR30_VERSION "?"
#endif

using journal_format::joindre;
using journal_format::trou_dans;

Journal::Journal(const Reglages& reglages, const QString& dossier, QObject* parent)
    : Journal(reglages, dossier, [] { return QDateTime::currentMSecsSinceEpoch(); }, parent)
{
}

Journal::Journal(const Reglages& reglages, const QString& dossier, std::function<qint64()> horloge, QObject* parent)
    : Journal(reglages, dossier, std::move(horloge), AppelsSynchro{}, parent)
{
}

Journal::Journal(const Reglages& reglages, const QString& dossier, std::function<qint64()> horloge,
                 AppelsSynchro appels, QObject* parent)
    : QObject(parent)
    , dossier_(dossier)
    , horloge_(std::move(horloge))
    , synchro_(std::make_unique<SynchroDisque>(std::move(appels),
                                               [this] {
                                                   // From the sync thread: said on this one.
                                                   QMetaObject::invokeMethod(
                                                       this, [this] { relever_synchro(); }, Qt::QueuedConnection);
                                               }))
    , dossier_ecrit_(std::make_unique<DossierJournal>(dossier, reglages.journal_max_fichier_octets,
                                                      reglages.journal_max_total_octets, *synchro_))
{
    // Under a file size limit (`ulimit -f`) a write past it would kill the console: it fails
    // with EFBIG instead, which the journal handles. A handler of the program's own is kept.
    struct sigaction action = {};
    if (::sigaction(SIGXFSZ, nullptr, &action) == 0 && action.sa_handler == SIG_DFL)
        std::signal(SIGXFSZ, SIG_IGN);
    // A console killed leaves a start without an end: its last connection is not left dangling.
    const QString fichier = QDir::toNativeSeparators(reglages.fichier);
    noter(GenreLigne::Info, QStringLiteral("Console started — pxr30-hmi %1, process %2, %3")
                                .arg(QStringLiteral(PXR30_VERSION))
                                .arg(QCoreApplication::applicationPid())
                                .arg(reglages.fichier_lu ? QStringLiteral("settings read from ") + fichier
                                                         : QStringLiteral("no settings file (") + fichier
                                                               + QStringLiteral("), defaults")));
}

Journal::~Journal()
{
    definir_port(QString());
    noter(GenreLigne::Info, QStringLiteral("Console ended — process %1").arg(QCoreApplication::applicationPid()));
    vider();
    // Another console holding the lock is waited for a little, never for ever.
    for (int essai = 0; !retenus_.isEmpty() && essai < 50; ++essai) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        vider();
    }
    if (!retenus_.isEmpty()) {
        qint64 perdues = 0;
        for (const Retenu& retenu : std::as_const(retenus_))
            perdues += retenu.octets.count('\n');
        console::ecrire(QStringLiteral("Erreur: journal : %1 lignes non écrites, verrou tenu par un autre processus").arg(perdues));
    }
    // The part goes to the sync thread, which syncs it before its own end; what failed there is
    // said on the console, the window being gone.
    dossier_ecrit_.reset();
    synchro_->arreter();
    const std::vector<SynchroDisque::Echec> echecs = synchro_->relever();
    if (!echecs.empty() && defaut_ != Defaut::Ecriture)
        console::ecrire(QStringLiteral("Erreur: journal : impossible d'écrire %1 : %2")
                            .arg(QDir::toNativeSeparators(echecs.front().chemin), qt_error_string(echecs.front().erreur)));
}

QString Journal::dossier_par_defaut()
{
    // Qt names this folder only from 6.7 on (GenericStateLocation).
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/pxr30-hmi");
}

void Journal::definir_port(const QString& port)
{
    port_ = port.isEmpty() ? QByteArrayLiteral("-") : echapper(port);
}

void Journal::noter_recues(const QList<LigneRecue>& lignes)
{
    for (const LigneRecue& ligne : lignes)
        ajouter_ligne(ligne.arrivee_ms, GenreLigne::Rx, ligne.texte);
    prevoir_vidage();
}

int Journal::synchronisations() const
{
    return synchro_->synchronisations();
}

int Journal::fermetures_synchronisees() const
{
    return synchro_->fermetures_synchronisees();
}

void Journal::noter_lignes(GenreLigne genre, const QStringList& textes)
{
    if (textes.isEmpty())
        return;
    const qint64 maintenant = horloge_();
    for (const QString& texte : textes) {
        if (genre == GenreLigne::Erreur)
            ajouter_ligne(maintenant, genre, QString(QStringLiteral("Erreur: ") + texte));
        else
            ajouter_ligne(maintenant, genre, texte);
    }
    prevoir_vidage();
}

void Journal::prevoir_vidage()
{
    if (!vidage_prevu_ && !tampon_.isEmpty()) {
        vidage_prevu_ = true;
        QTimer::singleShot(0, this, &Journal::vider);
    }
}

void Journal::noter(GenreLigne genre, const QString& texte)
{
    noter_lignes(genre, QStringList{texte});
}

void Journal::ajouter_ligne(qint64 moment, GenreLigne genre, QStringView texte)
{
    // A poll that crosses midnight: what came before goes into the day it belongs to. Not from
    // inside a write (a red line noted as the day turns): that write holds the lock.
    const QDate jour = redacteur_.jour(moment);
    if (!tampon_.isEmpty() && jour != jour_tampon_ && !en_ecriture_)
        vider();
    jour_tampon_ = jour;
    redacteur_.ajouter(tampon_, moment, port_, genre, texte);
}

void Journal::vider()
{
    vidage_prevu_ = false;
    if (tampon_.isEmpty() && retenus_.isEmpty())
        return;
    // Lines noted while this is written (a red line, the recovery) go into the other buffer.
    QByteArray lot;
    lot.swap(tampon_);
    tampon_.swap(reserve_);
    const QDate jour = jour_tampon_;
    en_ecriture_ = true;
    // What another console's lock kept back goes first, in order. What of it is lost is said
    // before what comes after it.
    while (!retenus_.isEmpty()) {
        Trou perdu;
        if (!ecrire(retenus_.first().jour, retenus_.first().avant, retenus_.first().octets, perdu))
            break;
        octets_retenus_ -= retenus_.first().octets.size();
        retenus_.removeFirst();
        if (retenus_.isEmpty())
            trou_ = joindre(perdu, trou_);
        else
            retenus_.first().avant = joindre(perdu, retenus_.first().avant);
    }
    if (!lot.isEmpty()) {
        Trou avant = std::exchange(trou_, {});
        Trou perdu;
        if (retenus_.isEmpty() && ecrire(jour, avant, lot, perdu))
            trou_ = perdu;
        else
            retenir(jour, std::move(avant), lot);
    }
    en_ecriture_ = false;
    lot.resize(0); // keeps the capacity for a later poll
    reserve_.swap(lot);
    if (!retenus_.isEmpty() && !vidage_prevu_) {
        vidage_prevu_ = true;
        QTimer::singleShot(ESSAI_VERROU, this, &Journal::vider);
    }
}

// Another console holds the lock: the lines wait for it, up to RETENUE_MAX bytes.
void Journal::retenir(QDate jour, Trou avant, QByteArray& lot)
{
    if (octets_retenus_ + lot.size() > RETENUE_MAX) {
        perdre(avant, lot, 0, trou_);
        if (defaut_ == Defaut::Aucun) {
            defaut_ = Defaut::Retenue;
            dire_echec(dossier_ + u'/' + QLatin1String(NOM_VERROU), QStringLiteral("verrou tenu par un autre processus"));
        }
        return;
    }
    octets_retenus_ += lot.size();
    if (!retenus_.isEmpty() && retenus_.last().jour == jour && avant.vide())
        retenus_.last().octets += lot;
    else
        retenus_.append({jour, std::move(avant), std::move(lot)});
}

// `avant`, then the records of `lot` from `depuis` on, are lost.
void Journal::perdre(const Trou& avant, const QByteArray& lot, qsizetype depuis, Trou& perdu)
{
    const Trou reste = trou_dans(lot, depuis);
    lignes_perdues_ += reste.lignes;
    perdu = joindre(avant, reste);
}

bool Journal::ecrire(QDate jour, const Trou& avant, const QByteArray& lot, Trou& perdu)
{
    if (defaut_ == Defaut::Ecriture) {
        const qint64 maintenant = horloge_();
        // Until the next try (or a clock put back), what comes is lost.
        if (maintenant < prochain_essai_ && maintenant >= moment_echec_) {
            perdre(avant, lot, 0, perdu);
            return true;
        }
    }
    // The hole goes in first, in the same write.
    const QByteArray tete = avant.vide() ? QByteArray() : journal_format::enregistrement_trou(avant);
    const DossierJournal::Resultat resultat = dossier_ecrit_->ecrire(jour, tete.isEmpty() ? lot : tete + lot);
    switch (resultat.etat) {
    case DossierJournal::Resultat::Etat::VerrouOccupe:
        return false;
    case DossierJournal::Resultat::Etat::Echec:
        if (resultat.ecrits >= tete.size()) // the hole said; the lot's records from there on lost
            perdre(Trou{}, lot, resultat.ecrits - tete.size(), perdu);
        else
            perdre(avant, lot, 0, perdu);
        echouer(resultat.chemin, resultat.raison);
        return true;
    case DossierJournal::Resultat::Etat::Ecrit:
        break;
    }
    synchro_->demander();
    if (std::exchange(defaut_, Defaut::Aucun) != Defaut::Aucun) {
        const QString texte = QStringLiteral("Journal repris dans %1 (%2 lignes non écrites)")
                                  .arg(QDir::toNativeSeparators(resultat.chemin))
                                  .arg(lignes_perdues_);
        console::ecrire(texte);
        emit repris(texte);
    }
    lignes_perdues_ = 0;
    return true;
}

void Journal::echouer(const QString& chemin, const QString& raison)
{
    dossier_ecrit_->fermer(true);
    const qint64 maintenant = horloge_();
    // A fault of another kind said before (lines lost under another's lock) is no try of this one.
    const bool deja = defaut_ == Defaut::Ecriture;
    attente_ms_ = deja ? std::min<qint64>(2 * attente_ms_, REESSAI_MAX.count()) : REESSAI_MIN.count();
    moment_echec_ = maintenant;
    prochain_essai_ = maintenant + attente_ms_;
    defaut_ = Defaut::Ecriture;
    if (!deja)
        dire_echec(chemin, raison);
}

// Once per fault; the next write that goes through says the recovery.
void Journal::dire_echec(const QString& chemin, const QString& raison)
{
    const QString texte
        = QStringLiteral("journal : impossible d'écrire %1 : %2").arg(QDir::toNativeSeparators(chemin), raison);
    console::ecrire(QStringLiteral("Erreur: ") + texte);
    emit echec(texte);
}

// A sync or a close that failed on the sync thread: what was written may not be on the disk. Said
// as a failed write is, unless a fault is said already.
void Journal::relever_synchro()
{
    for (const SynchroDisque::Echec& echec : synchro_->relever()) {
        if (defaut_ != Defaut::Ecriture)
            echouer(echec.chemin, qt_error_string(echec.erreur));
    }
}
