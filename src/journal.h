#pragma once

#include "ligne_recue.h"
#include "moniteur_serie.h"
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

class QDateTime;
class SynchroDisque;

// The session journal: every line the monitor shows, each connection and disconnection, and the
// console's start and end, kept past the monitor's cap in UTF-8 files of a day, bounded in size.
// A record is "<local time, ISO 8601, ms, UTC offset>\t<port or ->\t<RX|TX|ERR|INFO>\t<text>",
// the text escaped so that it holds no tab, no control and no line break. Lines are stamped when
// noted (a received line: when its last byte arrived) and written together once the event loop
// turns: one write per poll.
//
// Any number of consoles may write the same folder: records are appended whole (O_APPEND), and
// every write, roll-over and removal is made under an flock on the folder's lock file, so that
// no console writes into a part another one closed, and no part passes its cap. The lock is never
// waited for: while another holds it the lines wait (ESSAI_VERROU, RETENUE_MAX).
class Journal : public QObject
{
    Q_OBJECT

public:
    // The folder holds the day's parts journal-YYYY-MM-DD.log, then .1.log, .2.log... (newest
    // highest: a roll-over renames nothing), and the lock file every console takes.
    static constexpr char NOM_VERROU[] = ".journal.lock";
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
    // waits after a fault.
    Journal(const Reglages& reglages, const QString& dossier, std::function<qint64()> horloge,
            QObject* parent = nullptr);
    ~Journal() override;

    // $XDG_STATE_HOME/pxr30-hmi, ~/.local/state/pxr30-hmi when the variable is unset or empty.
    [[nodiscard]] static QString dossier_par_defaut();
    // journal-YYYY-MM-DD.log for the day's first part, journal-YYYY-MM-DD.<partie>.log after it.
    [[nodiscard]] static QString nom_fichier(QDate jour, int partie = 0);
    // "2026-12-16T10:28:48.285+01:00": local time with its offset, which Qt's ISO format leaves out.
    [[nodiscard]] static QByteArray horodatage(const QDateTime& moment);
    // The text as a record holds it, UTF-8: a tab as \t, other C0 controls and DEL as \xNN, C1
    // controls and the Unicode line and paragraph separators as \uNNNN, a backslash as \\.
    [[nodiscard]] static QByteArray echapper(QStringView texte);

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
    // The journal cannot be written; `texte` names the file or folder and the reason. Once per
    // fault: it then tries again after REESSAI_MIN, twice as long each time up to REESSAI_MAX,
    // and drops quietly what comes meanwhile.
    void echec(const QString& texte);
    // Written again after a fault: "Journal repris dans <file> …", once.
    void repris(const QString& texte);

private:
    void ajouter_ligne(qint64 moment, const QByteArray& genre, QStringView texte);
    void prevoir_vidage();
    // False when another console holds the lock: nothing of `lot` was written nor counted lost.
    [[nodiscard]] bool ecrire(QDate jour, const QByteArray& lot);
    void retenir(QDate jour, QByteArray& lot);
    [[nodiscard]] bool ouvrir_dossier();
    [[nodiscard]] bool ouvrir_partie(QDate jour);
    [[nodiscard]] bool basculer(qint64 taille);
    void appliquer_plafond(qint64 besoin);
    void echouer(const QString& chemin, int erreur);
    void echouer(const QString& chemin, const QString& raison);
    void dire_echec(const QString& chemin, const QString& raison);
    void fermer();
    [[nodiscard]] QString chemin_partie() const;

    QString dossier_;
    qint64 max_fichier_;
    qint64 max_total_;
    std::function<qint64()> horloge_;

    QByteArray port_ = QByteArrayLiteral("-");
    QByteArray tampon_;
    QByteArray reserve_; // the other buffer: a poll's lines are written from one while the next fill the other
    QDate jour_tampon_;
    bool vidage_prevu_ = false;
    bool en_ecriture_ = false;
    // Polls' lines kept back while another console held the lock, oldest first, a batch a day.
    struct Retenu
    {
        QDate jour;
        QByteArray octets;
    };
    QList<Retenu> retenus_;
    qsizetype octets_retenus_ = 0;

    // The minute the last stamp fell in: its text up to the seconds, its offset, its day.
    struct Minute
    {
        qint64 debut_ms = -1;
        QByteArray tete;
        QByteArray decalage;
        QDate jour;
    } minute_;

    int dossier_fd_ = -1;
    quint64 dossier_appareil_ = 0;
    quint64 dossier_inode_ = 0;
    int verrou_fd_ = -1;
    int fichier_fd_ = -1;
    QDate jour_fichier_;
    int partie_ = 0;
    // The journal files other than the part being written, as last counted.
    qint64 autres_ = 0;

    bool en_echec_ = false;
    qint64 moment_echec_ = 0;
    qint64 prochain_essai_ = 0;
    qint64 attente_ms_ = 0;
    qint64 lignes_perdues_ = 0;

    std::unique_ptr<SynchroDisque> synchro_;
};
