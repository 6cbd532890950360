#pragma once

#include <QByteArrayView>
#include <QString>

#include <array>
#include <limits>
#include <optional>

// One line of the journal read as a record: its four fields, its stamp in ms, or the bad input
// that kept it from being one.

// One record, as views into the line read: valid while the reader's callback runs.
struct EnregistrementJournal
{
    QByteArrayView ligne; // the whole record as written, without its line end
    QByteArrayView horodatage; // "2026-12-16T10:28:48.285+01:00"
    QByteArrayView port; // as written: escaped, "-" for none
    QByteArrayView genre; // RX, TX, ERR or INFO
    QByteArrayView texte; // as written: escaped
    qint64 instant_ms = 0; // the stamp, in ms since the epoch
};

// Bad input met while reading, counted, never fatal.
enum class AnomalieJournal {
    Coupe, // a record cut short (a console killed while writing)
    Utf8Invalide, // a line that is not UTF-8
    PasUnEnregistrement, // a line that is no record
    PartieDisparue, // a part removed before it was read to its end
    FichierEtranger, // an entry of the folder that is no journal file (another program's, a link)
    LigneInachevee, // the newest file's last line without its line end, not read
};
namespace lecture_journal {
inline constexpr int NOMBRE_ANOMALIES = 6;
}
using ComptesAnomalies = std::array<qint64, lecture_journal::NOMBRE_ANOMALIES>;

namespace lecture_journal {

inline constexpr qsizetype TAILLE_HORODATAGE = 29;
inline constexpr qint64 INSTANT_MIN = std::numeric_limits<qint64>::min();
inline constexpr qint64 INSTANT_MAX = std::numeric_limits<qint64>::max();
inline constexpr qint64 MS_PAR_JOUR = 86'400'000;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar: stamps, names and bounds
// are read without QDate, millions of times.
constexpr qint64 jours_depuis_epoque(int annee, int mois, int jour)
{
    annee -= mois <= 2;
    const int ere = (annee >= 0 ? annee : annee - 399) / 400;
    const int annee_ere = annee - ere * 400;
    const int jour_annee = (153 * (mois > 2 ? mois - 3 : mois + 9) + 2) / 5 + jour - 1;
    const int jour_ere = annee_ere * 365 + annee_ere / 4 - annee_ere / 100 + jour_annee;
    return qint64(ere) * 146097 + jour_ere - 719468;
}

constexpr int jours_du_mois(int annee, int mois)
{
    constexpr int JOURS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool bissextile = (annee % 4 == 0 && annee % 100 != 0) || annee % 400 == 0;
    return mois == 2 && bissextile ? 29 : JOURS[mois - 1];
}

// The value of `n` digits from `p`, or -1 when one is not a digit. Inline: a stamp takes nine.
[[nodiscard]] constexpr int valeur_decimale(const char* p, int n)
{
    int valeur = 0;
    for (int i = 0; i < n; ++i) {
        const unsigned chiffre = static_cast<unsigned char>(p[i]) - unsigned('0');
        if (chiffre > 9)
            return -1;
        valeur = valeur * 10 + int(chiffre);
    }
    return valeur;
}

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

// "2 records cut short", "1 line that is no record"...
[[nodiscard]] QString decrire(AnomalieJournal anomalie, qint64 nombre);

} // namespace lecture_journal
