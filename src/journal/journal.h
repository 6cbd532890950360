#pragma once

#include "genre_ligne.h"
#include "journal_format.h"
#include "journal_synchro.h"
#include "ligne_recue.h"
#include "reglages.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class DossierJournal;

// The session journal: every line the monitor shows, each connection and disconnection, and the
// console's start and end, kept past the monitor's cap in UTF-8 files of a day, bounded in size
// (journal_format.h says how a record reads, journal_dossier.h how the folder is kept). Lines are
// stamped when noted (a received line: when its last byte arrived) and written together once the
// event loop turns: one write per poll.
//
// While another console holds the folder's lock the lines wait (ESSAI_VERROU, RETENUE_MAX). Lines
// that could not be written leave a record in their place that says how many and when.
class Journal : public QObject
{
    Q_OBJECT

public:
    // The folder holds the day's parts journal-YYYY-MM-DD.log, then .1.log, .2.log... (newest
    // highest: a roll-over renames nothing), and the lock file every console takes.
    static constexpr const char* NOM_VERROU = journal_format::NOM_VERROU;
    // After a failed write, the first try again comes after this, then twice as long each time.
    static constexpr std::chrono::milliseconds REESSAI_MIN{2000};
    static constexpr std::chrono::milliseconds REESSAI_MAX{60000};
    // While another console holds the lock, the lines wait and the write is tried again after
    // this; past RETENUE_MAX bytes waiting, what comes is lost, said once as a failed write is.
    static constexpr std::chrono::milliseconds ESSAI_VERROU{50};
    static constexpr qsizetype RETENUE_MAX = qsizetype(4) << 20;

    // The caps are taken as they are: reglages::lire clamps what an operator can set.
    explicit Journal(const Reglages& reglages, const QString& dossier = dossier_par_defaut(),
                     QObject* parent = nullptr);
    // With a clock of its own (ms since the epoch) from its first record on: stamps, days and the
    // waits after a fault; and the sync thread's calls to the file system, for a test to watch.
    Journal(const Reglages& reglages, const QString& dossier, std::function<qint64()> horloge,
            QObject* parent = nullptr);
    Journal(const Reglages& reglages, const QString& dossier, std::function<qint64()> horloge, AppelsSynchro appels,
            QObject* parent = nullptr);
    ~Journal() override;

    // $XDG_STATE_HOME/pxr30-hmi, ~/.local/state/pxr30-hmi when the variable is unset or empty.
    [[nodiscard]] static QString dossier_par_defaut();
    [[nodiscard]] static QString nom_fichier(QDate jour, int partie = 0) { return journal_format::nom_fichier(jour, partie); }
    [[nodiscard]] static QByteArray horodatage(const QDateTime& moment) { return journal_format::horodatage(moment); }
    [[nodiscard]] static QByteArray echapper(QStringView texte) { return journal_format::echapper(texte); }

    [[nodiscard]] const QString& dossier() const { return dossier_; }

    // The port the lines noted from now on came from or went to; empty: none ("-").
    void definir_port(const QString& port);
    // A poll's received lines, as decoded, each stamped when it arrived.
    void noter_recues(const QList<LigneRecue>& lignes);
    // The monitor's lines, as lignes_affichees announces them, stamped when noted. An error line
    // gets the monitor's "Erreur: " in front.
    void noter_lignes(GenreLigne genre, const QStringList& textes);
    void noter(GenreLigne genre, const QString& texte);
    // Writes what was noted; otherwise done once the event loop turns.
    void vider();

    // Files left at a roll-over or a change of day (or at the end) that reached the disk before
    // they were closed.
    [[nodiscard]] int fermetures_synchronisees() const;
    // Syncs of the file being written that succeeded, at most one a second while lines come.
    [[nodiscard]] int synchronisations() const;

signals:
    // The journal cannot be written (nor synced); `texte` names the file or folder and the reason.
    // Once per fault: it then tries again after REESSAI_MIN, twice as long each time up to
    // REESSAI_MAX, and drops quietly what comes meanwhile. Lines lost because another console held
    // the lock too long are said once too, and a fault met after that is said again.
    void echec(const QString& texte);
    // Written again after a fault: "Journal repris dans <file> …", once.
    void repris(const QString& texte);

private:
    using Trou = journal_format::Trou;
    // The fault said last, until a write goes through again.
    enum class Defaut {
        Aucun,
        Retenue, // lines lost while another console held the lock
        Ecriture, // the folder cannot be written: tried again after a wait
    };

    void ajouter_ligne(qint64 moment, GenreLigne genre, QStringView texte);
    // False when another console holds the lock: nothing of `lot` was written nor lost. Otherwise
    // `perdu` is what was not written, `avant` (the hole before the lot, said first) included.
    [[nodiscard]] bool ecrire(QDate jour, const Trou& avant, const QByteArray& lot, Trou& perdu);
    void retenir(QDate jour, Trou avant, QByteArray& lot);
    void prevoir_vidage();
    void perdre(const Trou& avant, const QByteArray& lot, qsizetype depuis, Trou& perdu);
    void echouer(const QString& chemin, const QString& raison);
    void dire_echec(const QString& chemin, const QString& raison);
    void relever_synchro();

    QString dossier_;
    std::function<qint64()> horloge_;

    QByteArray port_ = QByteArrayLiteral("-");
    journal_format::Redacteur redacteur_;
    QByteArray tampon_;
    QByteArray reserve_; // the other buffer: a poll's lines are written from one while the next fill the other
    QDate jour_tampon_;
    bool vidage_prevu_ = false;
    bool en_ecriture_ = false;
    // Polls' lines kept back while another console held the lock, oldest first, a batch a day;
    // each with the lines lost just before it.
    struct Retenu
    {
        QDate jour;
        Trou avant;
        QByteArray octets;
    };
    QList<Retenu> retenus_;
    qsizetype octets_retenus_ = 0;
    // Lines lost since the last written or kept back: said before the next.
    Trou trou_;

    Defaut defaut_ = Defaut::Aucun;
    qint64 moment_echec_ = 0;
    qint64 prochain_essai_ = 0;
    qint64 attente_ms_ = 0;
    qint64 lignes_perdues_ = 0;

    // The sync thread outlives the folder, which hands it the files it leaves.
    std::unique_ptr<SynchroDisque> synchro_;
    std::unique_ptr<DossierJournal> dossier_ecrit_;
};
