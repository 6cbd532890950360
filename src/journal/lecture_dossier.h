#pragma once

#include "journal_format.h"
#include "lecture_filtre.h"
#include "lecture_ligne.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

// The journal's folder as a reader sees it: its place, its files' names, and the reader that goes
// through them in order and follows them. Nothing here writes, locks or opens anything outside the
// folder.
namespace lecture_journal {

// The lock the consoles take to write: no journal file, passed over without a word.
inline constexpr auto& NOM_VERROU = journal_format::NOM_VERROU;

// The console's folder: $XDG_STATE_HOME/pxr30-hmi, ~/.local/state/pxr30-hmi when the variable is
// unset, empty or relative.
[[nodiscard]] QString dossier_par_defaut();

// The day and part of a journal file's name; nothing for any other name.
struct NomPartie
{
    QDate jour;
    int partie = 0;
};
[[nodiscard]] std::optional<NomPartie> analyser_nom(QByteArrayView nom);

} // namespace lecture_journal

// Reads a journal folder in order (days, then each day's parts), several consoles' records as
// they lie in the files, in constant memory. Each call to lire() goes on where the last one
// stopped, so following the folder is lire() after attendre().
class LecteurJournal
{
public:
    // Large blocks: fewer calls, and a line rarely straddles two.
    static constexpr qsizetype TAILLE_BLOC = qsizetype(1) << 20;

    explicit LecteurJournal(QString dossier);
    ~LecteurJournal();
    LecteurJournal(const LecteurJournal&) = delete;
    LecteurJournal& operator=(const LecteurJournal&) = delete;

    // False when the folder cannot be opened, with the reason in erreur().
    [[nodiscard]] bool ouvrir();
    [[nodiscard]] const QString& dossier() const { return dossier_; }
    [[nodiscard]] const QString& erreur() const { return erreur_; }

    // The days that have files in the folder, oldest first.
    [[nodiscard]] QList<QDate> jours();

    // Reads every whole record written since the last call and hands those the filter accepts
    // to `recevoir`, in order. With `budget_octets`, stops once about that much was read and
    // returns false: call again for the rest. True once everything written was read.
    using Recevoir = std::function<void(const EnregistrementJournal&)>;
    bool lire(const FiltreJournal& filtre, const Recevoir& recevoir, qint64 budget_octets = -1);

    // Waits until the folder changes, `delai` passes, or `autre` (a descriptor, -1 for none)
    // becomes readable; true in that last case.
    bool attendre(std::chrono::milliseconds delai, int autre = -1);

    // The reading is over: a last line still without its line end counts as bad input.
    void terminer();

    [[nodiscard]] const ComptesAnomalies& anomalies() const { return anomalies_; }
    // Files that could not be read since the last call, one line each ("<path>: <reason>").
    [[nodiscard]] QStringList prendre_erreurs();

private:
    struct Partie;
    void lister();
    bool lire_partie(Partie& partie, const FiltreJournal& filtre, const Recevoir& recevoir, qint64& budget);
    void traiter(QByteArrayView bloc, const FiltreJournal& filtre, const Recevoir& recevoir);
    void traiter_ligne(QByteArrayView ligne, const FiltreJournal& filtre, const Recevoir& recevoir);
    void compter(AnomalieJournal anomalie, qint64 nombre = 1);
    void fermer();

    QString dossier_;
    QString erreur_;
    int dossier_fd_ = -1;
    quint64 dossier_appareil_ = 0;
    quint64 dossier_inode_ = 0;
    int inotify_fd_ = -1;
    std::vector<Partie> parties_;
    QList<QByteArray> etrangers_; // counted once each
    QByteArray tampon_;
    ComptesAnomalies anomalies_{};
    QStringList erreurs_;
};
