#pragma once

#include "descripteur.h"

#include <QByteArray>
#include <QDate>
#include <QString>

class SynchroDisque;

// The journal's folder on the disk: the lock, the part being written, the roll-over, the caps, and
// a write that goes in whole or not at all. It knows no clock and says nothing: each write returns
// what happened, and after a failure the folder is left (opened again by the next write).
//
// Any number of consoles may write the same folder: records are appended whole (O_APPEND), and
// every write, roll-over and removal is made under an flock on the folder's lock file, so that no
// console writes into a part another one closed, and no part passes its cap. The lock is never
// waited for: a console that holds it (stopped, on a slow disk) must not freeze another's window.
class DossierJournal
{
public:
    struct Resultat
    {
        enum class Etat {
            Ecrit,
            VerrouOccupe, // another console holds the lock: nothing was written
            Echec,
        };
        Etat etat = Etat::Ecrit;
        // The bytes of the lot that went in, from its start: whole records.
        qsizetype ecrits = 0;
        // Written: the part written last. Failed: the file or folder that could not be written.
        QString chemin;
        QString raison;
    };

    // Files left go to `synchro`, which must outlive this. The caps are taken as they are.
    DossierJournal(const QString& chemin, qint64 max_fichier, qint64 max_total, SynchroDisque& synchro);
    ~DossierJournal();
    DossierJournal(const DossierJournal&) = delete;
    DossierJournal& operator=(const DossierJournal&) = delete;

    // Appends `lot` (whole records) to the newest part of `jour`.
    [[nodiscard]] Resultat ecrire(QDate jour, const QByteArray& lot);
    // Leaves the folder; the part being written goes to the sync thread. After a fault that is
    // said already, what its sync or close meets is part of that fault (`apres_echec`).
    void fermer(bool apres_echec = false);

private:
    class Verrou;
    enum class EtatVerrou { Pris, Occupe, Echec };

    [[nodiscard]] bool dossier_remplace() const;
    [[nodiscard]] bool ouvrir_dossier(Resultat& echec);
    [[nodiscard]] EtatVerrou prendre_verrou(Verrou& verrou, Resultat& echec);
    [[nodiscard]] bool verrou_remplace() const;
    [[nodiscard]] bool partie_a_rouvrir(QDate jour) const;
    [[nodiscard]] bool ouvrir_partie(QDate jour, Resultat& echec);
    [[nodiscard]] bool basculer(qint64 taille, Resultat& echec);
    [[nodiscard]] int ajouter(const char* octets, qint64 taille, qint64 taille_avant);
    void appliquer_plafond(qint64 besoin);
    [[nodiscard]] Resultat echouer(const QString& chemin, const QString& raison, qsizetype ecrits = 0);
    [[nodiscard]] QString chemin_partie() const;
    [[nodiscard]] QString chemin_verrou() const;

    const QString chemin_;
    const qint64 max_fichier_;
    const qint64 max_total_;
    SynchroDisque& synchro_;

    Descripteur dossier_;
    quint64 dossier_appareil_ = 0;
    quint64 dossier_inode_ = 0;
    Descripteur verrou_;
    quint64 verrou_appareil_ = 0;
    quint64 verrou_inode_ = 0;
    Descripteur fichier_;
    QDate jour_fichier_;
    int partie_ = 0;
    // The journal files other than the part being written, as last counted.
    qint64 autres_ = 0;
};
