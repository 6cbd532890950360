#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

// Reading the session journal as the console writes it: a folder of days and parts
// (journal-YYYY-MM-DD.log, then .1.log, .2.log...), records "<stamp>\t<port>\t<kind>\t<text>", the
// text escaped. Only Qt Core: the command, the journal window and the find bar share it. Nothing
// here writes, locks or opens anything outside the folder.

// One record, as views into the line read: valid while the reader's callback runs.
struct EnregistrementJournal
{
    QByteArrayView ligne;      // the whole record as written, without its line end
    QByteArrayView horodatage; // "2026-12-16T10:28:48.285+01:00"
    QByteArrayView port;       // as written: escaped, "-" for none
    QByteArrayView genre;      // RX, TX, ERR or INFO
    QByteArrayView texte;      // as written: escaped
    qint64 instant_ms = 0;     // the stamp, in ms since the epoch
};

// Bad input met while reading, counted, never fatal.
enum class AnomalieJournal {
    Coupe,               // a record cut short (a console killed while writing)
    Utf8Invalide,        // a line that is not UTF-8
    PasUnEnregistrement, // a line that is no record
    PartieDisparue,      // a part removed before it was read to its end
    FichierEtranger,     // an entry of the folder that is no journal file (another program's, a link)
    LigneInachevee,      // the newest file's last line without its line end, not read
};
namespace lecture_journal {
inline constexpr int NOMBRE_ANOMALIES = 6;
}
using ComptesAnomalies = std::array<qint64, lecture_journal::NOMBRE_ANOMALIES>;

namespace lecture_journal {

inline constexpr qsizetype TAILLE_HORODATAGE = 29;
inline constexpr char NOM_VERROU[] = ".journal.lock";
inline constexpr char ENTETE_CSV[] = "time,port,kind,text\r\n";
inline constexpr qint64 INSTANT_MIN = std::numeric_limits<qint64>::min();
inline constexpr qint64 INSTANT_MAX = std::numeric_limits<qint64>::max();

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

// "2026-12-16T10:28:48.285+01:00" in ms since the epoch; nothing when it is not such a stamp.
[[nodiscard]] std::optional<qint64> instant_ms(QByteArrayView horodatage);

// One line without its line end. A line that ends with a whole record after a record cut short
// (the next console appended to a part a killed one left mid-line) gives that record, and
// `coupe_devant`; otherwise a record, or the anomaly that kept it from being one.
struct Analyse
{
    std::optional<EnregistrementJournal> enregistrement;
    std::optional<AnomalieJournal> anomalie;
    bool coupe_devant = false;
};
[[nodiscard]] Analyse analyser_ligne(QByteArrayView ligne);

// A text as a record holds it, as the console escapes it: a tab as \t, other C0 controls and DEL
// as \xNN, C1 controls and U+2028/U+2029 as \uNNNN, a backslash as \\.
[[nodiscard]] QByteArray echapper(QStringView texte);
// Appends the unescaped UTF-8 of an escaped field; false (sortie left as it was) on an escape the
// journal never writes.
[[nodiscard]] bool desechapper(QByteArrayView echappe, QByteArray& sortie);
// The record's text, unescaped.
[[nodiscard]] QString texte(const EnregistrementJournal& enregistrement);
// The record's port, unescaped ("-" for none).
[[nodiscard]] QString port(const EnregistrementJournal& enregistrement);

// A bound of --since or --until: an ISO 8601 date and time ("2026-12-16T10:28:48.285+01:00",
// "2026-12-16 10:28", "2026-12-16"), or a time of today ("10:28", "10:28:48.5"); local time when
// no offset is given. A value stands for the whole span its precision names (10:28 is the
// minute), so `fin` gives that span's last millisecond and both bounds are included.
[[nodiscard]] std::optional<qint64> lire_borne(QStringView texte, bool fin,
                                               const QDateTime& maintenant = QDateTime::currentDateTime());

// The output formats, appended to `sortie`, line end included. Text: the journal's own line. CSV
// (RFC 4180, after ENTETE_CSV) and JSON (one object a line): the stamp, port and kind as written,
// the text unescaped.
void ajouter_texte(QByteArray& sortie, const EnregistrementJournal& enregistrement);
void ajouter_csv(QByteArray& sortie, const EnregistrementJournal& enregistrement);
void ajouter_json(QByteArray& sortie, const EnregistrementJournal& enregistrement);

// "2 records cut short", "1 line that is no record"...
[[nodiscard]] QString decrire(AnomalieJournal anomalie, qint64 nombre);

} // namespace lecture_journal

// What a reader keeps, as plain values: the command's options, the window's controls.
struct CriteresJournal
{
    std::optional<QDate> jour;                        // only that day's files
    qint64 depuis_ms = lecture_journal::INSTANT_MIN;  // both included
    qint64 jusqua_ms = lecture_journal::INSTANT_MAX;
    QStringList ports;       // any of them (unescaped names, "-" for none); empty: all
    QStringList genres;      // any of RX, TX, ERR, INFO; empty: all
    QStringList textes;      // fixed strings, each in the unescaped text
    QStringList expressions; // regular expressions, each matching the unescaped text
    bool casse_ignoree = false; // for textes and expressions
};

// The criteria made ready to apply, millions of times.
class FiltreJournal
{
public:
    FiltreJournal();
    ~FiltreJournal();
    FiltreJournal(FiltreJournal&&) noexcept;
    FiltreJournal& operator=(FiltreJournal&&) noexcept;

    // Nothing, with the reason in `erreur`, for a kind the journal never writes or an expression
    // that does not compile.
    [[nodiscard]] static std::optional<FiltreJournal> creer(const CriteresJournal& criteres, QString* erreur = nullptr);

    [[nodiscard]] bool accepte(const EnregistrementJournal& enregistrement) const;
    // Whether a file of that day can hold a record the criteria accept.
    [[nodiscard]] bool garde_jour(QDate jour) const;
    // The first place at or after `debut` where a record the criteria accept could lie; -1 when
    // no line of `bloc` from there can match. Without a fixed text, every place can.
    [[nodiscard]] qsizetype chercher(QByteArrayView bloc, qsizetype debut) const;
    [[nodiscard]] bool a_un_crible() const;

private:
    struct Prive;
    std::unique_ptr<Prive> d_;
};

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
