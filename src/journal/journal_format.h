#pragma once

#include "genre_ligne.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QString>

#include <optional>

class QDateTime;

// What the journal writes and under which names, as plain functions of their arguments: a record is
// "<local time, ISO 8601, ms, UTC offset>\t<port or ->\t<RX|TX|ERR|INFO>\t<text>\n", the text
// escaped so that it holds no tab, no control and no line break.
namespace journal_format {

// The folder's lock file, which every console takes for a write, a roll-over or a removal.
inline constexpr char NOM_VERROU[] = ".journal.lock";

// journal-YYYY-MM-DD.log for the day's first part, journal-YYYY-MM-DD.<partie>.log after it.
[[nodiscard]] QString nom_fichier(QDate jour, int partie = 0);

struct NomFichier
{
    QDate jour;
    int partie = 0; // 0: the day's first
};
// The day and part of a journal file's name; nothing for any other name.
[[nodiscard]] std::optional<NomFichier> lire_nom(QByteArrayView nom);

// "2026-12-16T10:28:48.285+01:00": local time with its offset, which Qt's ISO format leaves out.
[[nodiscard]] QByteArray horodatage(const QDateTime& moment);

// The UTF-16 units a record never holds as they are: C0 controls, DEL, C1 controls, the line and
// paragraph separators, and the backslash that escapes them.
[[nodiscard]] constexpr bool a_echapper(char16_t c)
{
    return c < 0x20 || c == u'\\' || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}
// The text as a record holds it, UTF-8: a tab as \t, other C0 controls and DEL as \xNN, C1
// controls and the Unicode line and paragraph separators as \uNNNN, a backslash as \\.
[[nodiscard]] QByteArray echapper(QStringView texte);

// RX, TX, ERR, INFO.
[[nodiscard]] const QByteArray& nom_genre(GenreLigne genre);

// Appends records to a poll's bytes. The stamp's text up to the minute is made once a minute (its
// offset changes only on a minute): a line costs no date formatting.
class Redacteur
{
public:
    // The local day `moment` (ms since the epoch) falls in.
    [[nodiscard]] QDate jour(qint64 moment);
    // `port` as the record holds it (escaped, or "-").
    void ajouter(QByteArray& octets, qint64 moment, QByteArrayView port, GenreLigne genre, QStringView texte);

private:
    void preparer(qint64 moment);

    qint64 debut_minute_ = -1;
    QByteArray tete_;     // the stamp up to the minute
    QByteArray decalage_; // "+01:00"
    QDate jour_;
};

// Lines a journal could not write: how many, and the stamps of the first and the last.
struct Trou
{
    qint64 lignes = 0;
    QByteArray debut;
    QByteArray fin;

    [[nodiscard]] bool vide() const { return lignes == 0; }
};
// The records of `lot` from the record that begins at byte `depuis` on.
[[nodiscard]] Trou trou_dans(QByteArrayView lot, qsizetype depuis = 0);
// One hole: `avant`, then `apres`.
[[nodiscard]] Trou joindre(const Trou& avant, const Trou& apres);
// The record that says the hole where it is, stamped as its first line:
// "<debut>\t-\tERR\tErreur: journal : <n> lignes non écrites du <debut> au <fin>".
[[nodiscard]] QByteArray enregistrement_trou(const Trou& trou);

} // namespace journal_format
