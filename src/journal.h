#pragma once

#include "moniteur_serie.h"
#include "reglages.h"

#include <QByteArray>
#include <QDate>
#include <QFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QDateTime;
class SynchroDisque;

// The session journal: every line the monitor shows, and each connection and disconnection, kept
// past the monitor's cap in one UTF-8 file a day, journal-YYYY-MM-DD.log, bounded in size. A line
// is "<local time, ISO 8601, ms, UTC offset>\t<RX|TX|ERR|INFO>\t<text>". Lines are stamped when
// noted and written together once the event loop turns: one write per poll.
class Journal : public QObject
{
    Q_OBJECT

public:
    explicit Journal(const Reglages& reglages, const QString& dossier = dossier_par_defaut(),
                     QObject* parent = nullptr);
    ~Journal() override;

    // $XDG_STATE_HOME/pxr30-hmi, ~/.local/state/pxr30-hmi when the variable is unset or empty.
    [[nodiscard]] static QString dossier_par_defaut();
    // journal-YYYY-MM-DD.log for part 0, journal-YYYY-MM-DD.<partie>.log for older parts of the day.
    [[nodiscard]] static QString nom_fichier(QDate jour, int partie = 0);
    // "2026-12-16T10:28:48.285+01:00": local time with its offset, which Qt's ISO format leaves out.
    [[nodiscard]] static QByteArray horodatage(const QDateTime& moment);

    [[nodiscard]] const QString& dossier() const { return dossier_; }

    // The monitor's lines, as lignes_affichees announces them. Received lines are kept as decoded;
    // an error line gets the monitor's "Erreur: " in front.
    void noter_lignes(GenreLigne genre, const QStringList& textes);
    void noter(GenreLigne genre, const QString& texte);
    // Writes what was noted; otherwise done once the event loop turns.
    void vider();

signals:
    // The journal cannot be written; `texte` names the file or folder and the reason. Once per
    // fault: after it the journal drops lines quietly and tries again when the day changes.
    void echec(const QString& texte);

private:
    void ecrire(QDate jour);
    [[nodiscard]] bool ouvrir(QDate jour);
    [[nodiscard]] bool basculer();
    void appliquer_plafond();
    void echouer(const QString& chemin, const QString& raison);
    void fermer();

    QString dossier_;
    qint64 max_fichier_;
    qint64 max_total_;

    QByteArray tampon_;
    QDate jour_tampon_;
    bool vidage_prevu_ = false;

    QFile fichier_;
    QDate jour_fichier_;
    qint64 taille_ = 0;

    bool en_echec_ = false;
    bool reessai_ = false; // the quiet try of a new day, after a fault
    QDate jour_echec_;

    std::unique_ptr<SynchroDisque> synchro_;
};
