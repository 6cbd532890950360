/*
 * Reads the journal's folder, turns its bytes into filtered records and writes these out as text,
 * CSV or JSON. LecteurJournal::lire() lists the folder, sorts its parts by day and number, and
 * reads on from where the last call stopped. Blocks of whole lines go through the filter's sieve,
 * then analyser_ligne(), then accepte(), and what passes reaches the caller's function. The state
 * between calls is the folder's descriptor and the offsets in parties_, so ouvrir() must succeed
 * before lire(), and terminer() comes last. Bad lines and files in trouble are counted or noted
 * without ending the reading.
 */
#include "lecture_journal.h"

#include "journal_format.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/inotify.h>
#endif

namespace {

constexpr qint64 MS_PAR_JOUR = 86'400'000;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
constexpr qint64 jours_depuis_epoque(int annee, int mois, int jour)
{
    // The year is made to begin in March, so that the leap day comes last. For 2026-12-16 this
    // gives era 5, year 26 of it and day 290, so 9786 days into the era, and 730485 + 9786 -
    // 719468 = 20803.
    annee -= mois <= 2;
    // Division truncates towards zero, so a negative year is shifted first to round down: January
    // of year 0 counts as year -1, which is year 399 of era -1.
    const int ere = (annee >= 0 ? annee : annee - 399) / 400;
    const int annee_ere = annee - ere * 400;
    // Gives the days before the month, with March as month 0. For May, (153 * 2 + 2) / 5 = 61, the
    // length of March and April together.
    const int jour_annee = (153 * (mois > 2 ? mois - 3 : mois + 9) + 2) / 5 + jour - 1;
    const int jour_ere = annee_ere * 365 + annee_ere / 4 - annee_ere / 100 + jour_annee;
    return qint64(ere) * 146097 + jour_ere - 719468;
}

// The month indexes the table, so it must lie in 1 to 12. Callers test it earlier in the same
// condition and rely on the short circuit.
constexpr int jours_du_mois(int annee, int mois)
{
    constexpr int JOURS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool bissextile = (annee % 4 == 0 && annee % 100 != 0) || annee % 400 == 0;
    return mois == 2 && bissextile ? 29 : JOURS[mois - 1];
}

// The value of `n` digits from `p`, or -1 when one is not a digit.
int nombre(const char* p, int n)
{
    int valeur = 0;
    for (int i = 0; i < n; ++i) {
        // A character below '0' wraps to a huge unsigned value, so one comparison refuses both
        // sides. Callers ask for nine digits at most, which an int holds.
        const unsigned chiffre = static_cast<unsigned char>(p[i]) - unsigned('0');
        if (chiffre > 9)
            return -1;
        valeur = valeur * 10 + int(chiffre);
    }
    return valeur;
}

int valeur_hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// What the journal escapes lies in the first plane.
constexpr bool a_echapper(char32_t c)
{
    return c <= 0xFFFF && journal_format::a_echapper(char16_t(c));
}

// The code point of the UTF-8 sequence at `p` and its length; a length of 0 when it is not UTF-8.
std::pair<char32_t, int> decoder_utf8(const unsigned char* p, const unsigned char* fin)
{
    // The caller guarantees one byte at `p`; the length of the rest is checked against `fin`
    // before it is touched.
    const unsigned char c = p[0];
    if (c < 0x80)
        return {c, 1};
    int longueur = 0;
    char32_t point = 0;
    char32_t minimum = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        longueur = 2;
        point = c & 0x1F;
        minimum = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        longueur = 3;
        point = c & 0x0F;
        minimum = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        longueur = 4;
        point = c & 0x07;
        minimum = 0x10000;
    } else {
        return {0, 0};
    }
    if (fin - p < longueur)
        return {0, 0};
    for (int i = 1; i < longueur; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return {0, 0};
        point = (point << 6) | (p[i] & 0x3F);
    }
    // The first byte alone lets some bad sequences through: E0 80 80 decodes to 0, under the
    // minimum of 0x800 for three bytes, and ED A0 80 decodes to the surrogate D800.
    if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return {0, 0};
    return {point, longueur};
}

bool est_utf8(QByteArrayView octets)
{
    const auto* p = reinterpret_cast<const unsigned char*>(octets.data());
    const auto* fin = p + octets.size();
    while (p < fin) {
        const int longueur = decoder_utf8(p, fin).second;
        if (longueur == 0)
            return false;
        p += longueur;
    }
    return true;
}

// The verdict on a field: sound, not UTF-8, or holding a character or escape that no field may
// have. The last two lead analyser_ligne() to different anomalies.
enum class Champ { Bon, Utf8, Interdit };

// Bytes that may stand as they are in an escaped field: printable ASCII but the backslash, and
// every byte of a multi-byte sequence (checked apart).
struct TableOctets
{
    bool simple[256] = {};
    constexpr TableOctets()
    {
        for (int c = 0x20; c < 0x7F; ++c)
            simple[c] = c != '\\';
    }
};
constexpr TableOctets TABLE;

// A field as the console escapes it: UTF-8, no control, no line or paragraph separator, and only
// the escapes it writes.
Champ verifier_champ(QByteArrayView champ)
{
    // The escapes accepted here must be ones desechapper() can undo: a record's text is unescaped
    // later on the strength of this check.
    const auto* p = reinterpret_cast<const unsigned char*>(champ.data());
    const auto* fin = p + champ.size();
    while (p < fin) {
        // Plain text costs one lookup a byte. What gets past this is a backslash, a control, DEL,
        // or a byte of 0x80 and above.
        if (TABLE.simple[*p]) {
            ++p;
            continue;
        }
        if (*p == '\\') {
            if (fin - p < 2)
                return Champ::Interdit;
            const char suivant = char(p[1]);
            if (suivant == '\\' || suivant == 't') {
                p += 2;
            } else if (suivant == 'x') {
                // \xNN only below 0x80: the console writes it for C0 controls and DEL.
                if (fin - p < 4)
                    return Champ::Interdit;
                const int haut = valeur_hex(char(p[2]));
                if (haut < 0 || haut > 7 || valeur_hex(char(p[3])) < 0)
                    return Champ::Interdit;
                p += 4;
            } else if (suivant == 'u') {
                if (fin - p < 6)
                    return Champ::Interdit;
                int valeur = 0;
                for (int i = 2; i < 6; ++i) {
                    const int h = valeur_hex(char(p[i]));
                    if (h < 0)
                        return Champ::Interdit;
                    valeur = valeur * 16 + h;
                }
                // A lone surrogate is no character and has no UTF-8 form, so desechapper() could
                // not write it.
                if (valeur >= 0xD800 && valeur <= 0xDFFF)
                    return Champ::Interdit;
                p += 6;
            } else {
                return Champ::Interdit;
            }
            continue;
        }
        if (*p < 0x80)
            return Champ::Interdit; // a control or DEL
        const auto [point, longueur] = decoder_utf8(p, fin);
        if (longueur == 0)
            return Champ::Utf8;
        // Being valid UTF-8 is not enough: a character the journal writes escaped is refused when
        // it stands raw.
        if (a_echapper(point))
            return Champ::Interdit;
        p += longueur;
    }
    return Champ::Bon;
}

// Exact bytes only: "rx" in a line is no kind, whereas creer() puts the user's kinds in upper case
// before comparing.
bool est_genre(QByteArrayView genre)
{
    return genre == "RX" || genre == "TX" || genre == "ERR" || genre == "INFO";
}


// The line as one record whose first tab is at `t0`, the record's last three tabs being its only
// ones; nothing, and why, otherwise.
std::pair<std::optional<EnregistrementJournal>, Champ> lire_enregistrement(QByteArrayView ligne, qsizetype t0,
                                                                           qsizetype t1, qsizetype t2)
{
    EnregistrementJournal e;
    e.ligne = ligne;
    e.horodatage = ligne.first(t0);
    e.port = ligne.sliced(t0 + 1, t1 - t0 - 1);
    e.genre = ligne.sliced(t1 + 1, t2 - t1 - 1);
    e.texte = ligne.sliced(t2 + 1);
    const std::optional<qint64> instant = lecture_journal::instant_ms(e.horodatage);
    // An empty port is refused, since a record without one carries "-"; an empty text is accepted.
    if (!instant || e.port.isEmpty() || !est_genre(e.genre))
        return {std::nullopt, Champ::Interdit};
    e.instant_ms = *instant;
    // The timestamp and the kind have just been matched against exact forms, so only these two
    // fields can still hold stray bytes.
    for (const QByteArrayView champ : {e.port, e.texte}) {
        const Champ verdict = verifier_champ(champ);
        if (verdict != Champ::Bon)
            return {std::nullopt, verdict};
    }
    return {e, Champ::Bon};
}

void ajouter_utf8(QByteArray& sortie, char32_t point)
{
    if (point < 0x80) {
        sortie += char(point);
    } else if (point < 0x800) {
        sortie += char(0xC0 | (point >> 6));
        sortie += char(0x80 | (point & 0x3F));
    } else {
        sortie += char(0xE0 | (point >> 12));
        sortie += char(0x80 | ((point >> 6) & 0x3F));
        sortie += char(0x80 | (point & 0x3F));
    }
}

void champ_csv(QByteArray& sortie, QByteArrayView champ)
{
    // Quotes are added only for a field that needs them, and quotes inside it are doubled: a,"b
    // comes out as "a,""b". Line ends matter here because an unescaped text can contain them.
    const bool guillemets = std::any_of(champ.begin(), champ.end(),
                                        [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
    if (!guillemets) {
        sortie += champ;
        return;
    }
    sortie += '"';
    for (const char c : champ) {
        if (c == '"')
            sortie += '"';
        sortie += c;
    }
    sortie += '"';
}

// A JSON string of valid UTF-8: no control left as it is, C1 and the separators included, so that
// a terminal or a JavaScript reader takes it as text.
void chaine_json(QByteArray& sortie, QByteArrayView utf8)
{
    static constexpr char HEX[] = "0123456789abcdef";
    // Four digits suffice: a_echapper() is false above FFFF, so no surrogate pair is ever needed.
    auto echappe_u = [&sortie](char32_t point) {
        sortie += "\\u";
        sortie += HEX[(point >> 12) & 0xF];
        sortie += HEX[(point >> 8) & 0xF];
        sortie += HEX[(point >> 4) & 0xF];
        sortie += HEX[point & 0xF];
    };
    sortie += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* fin = p + utf8.size();
    while (p < fin) {
        const unsigned char c = *p;
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            sortie += char(c);
            ++p;
            continue;
        }
        // In these cases `continue` goes on with the while loop, past the decoding below; only the
        // default leaves the switch to reach it.
        switch (c) {
        case '"':
            sortie += "\\\"";
            ++p;
            continue;
        case '\\':
            sortie += "\\\\";
            ++p;
            continue;
        case '\n':
            sortie += "\\n";
            ++p;
            continue;
        case '\r':
            sortie += "\\r";
            ++p;
            continue;
        case '\t':
            sortie += "\\t";
            ++p;
            continue;
        default:
            break;
        }
        const auto [point, longueur] = decoder_utf8(p, fin);
        if (longueur == 0) { // not reached: records are checked UTF-8
            echappe_u(0xFFFD);
            ++p;
            continue;
        }
        // The rule that governs the journal's own escapes decides here too. Other characters are
        // copied as the bytes they already are.
        if (a_echapper(point))
            echappe_u(point);
        else
            sortie.append(reinterpret_cast<const char*>(p), longueur);
        p += longueur;
    }
    sortie += '"';
}

// The unescaped text of a record, in a buffer of the thread's own that keeps its capacity.
QByteArrayView texte_desechappe(QByteArrayView echappe)
{
    // Without a backslash the caller gets its own bytes back and nothing is copied. Otherwise the
    // view points into the thread's buffer and holds only until the next call on that thread, so
    // it must be used up before another field is unescaped.
    if (!echappe.contains('\\'))
        return echappe;
    thread_local QByteArray tampon;
    tampon.resize(0);
    if (!lecture_journal::desechapper(echappe, tampon))
        return echappe;
    return tampon;
}

constexpr unsigned char minuscule(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

bool est_ascii(QByteArrayView octets)
{
    return std::all_of(octets.begin(), octets.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

namespace lecture_journal {

QString dossier_par_defaut()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/pxr30-hmi");
}

std::optional<NomPartie> analyser_nom(QByteArrayView nom)
{
    // journal-YYYY-MM-DD.log or journal-YYYY-MM-DD.<part>.log
    if (nom.size() < 22 || !nom.startsWith("journal-") || !nom.endsWith(".log"))
        return std::nullopt;
    // The shortest name has 8 characters for "journal-", 10 for the date and 4 for ".log", hence
    // the 22 above, which keeps these fixed offsets inside the name.
    const char* p = nom.data() + 8;
    const int annee = nombre(p, 4);
    const int mois = nombre(p + 5, 2);
    const int jour = nombre(p + 8, 2);
    if (annee < 0 || p[4] != '-' || p[7] != '-' || mois < 1 || mois > 12 || jour < 1
        || jour > jours_du_mois(annee, mois))
        return std::nullopt;
    NomPartie resultat{QDate(annee, mois, jour), 0};
    // What stands between the date and ".log". For "journal-2026-12-16.12.log", 25 characters
    // long, it is the 3 characters ".12", and the part is 12. A name without a number is part 0,
    // and as ".0" is refused, no second name can claim that part.
    const QByteArrayView reste = nom.sliced(18, nom.size() - 18 - 4);
    if (reste.isEmpty())
        return resultat;
    // ".<digits>" as the console writes it: no sign, no leading zero.
    if (reste.size() < 2 || reste.size() > 10 || reste[0] != '.' || reste[1] == '0')
        return std::nullopt;
    const int partie = nombre(reste.data() + 1, int(reste.size() - 1));
    if (partie < 0)
        return std::nullopt;
    resultat.partie = partie;
    return resultat;
}

// Gives the instant in UTC. In the example below, the day is 20803 days after the epoch, the time
// is 37728285 ms into it, and the offset takes off 3600000 ms, which leaves 09:28:48.285 UTC.
std::optional<qint64> instant_ms(QByteArrayView h)
{
    // 2026-12-16T10:28:48.285+01:00
    if (h.size() != TAILLE_HORODATAGE || h[4] != '-' || h[7] != '-' || h[10] != 'T' || h[13] != ':' || h[16] != ':'
        || h[19] != '.' || (h[23] != '+' && h[23] != '-') || h[26] != ':')
        return std::nullopt;
    // The length was tested before any index above. nombre() gives -1 for a bad digit, which the
    // range checks below refuse along with values too large.
    const char* p = h.data();
    const int annee = nombre(p, 4);
    const int mois = nombre(p + 5, 2);
    const int jour = nombre(p + 8, 2);
    const int heure = nombre(p + 11, 2);
    const int minute = nombre(p + 14, 2);
    const int seconde = nombre(p + 17, 2);
    const int milli = nombre(p + 20, 3);
    const int decalage_h = nombre(p + 24, 2);
    const int decalage_m = nombre(p + 27, 2);
    if (annee < 0 || mois < 1 || mois > 12 || jour < 1 || jour > jours_du_mois(annee, mois) || heure < 0 || heure > 23
        || minute < 0 || minute > 59 || seconde < 0 || seconde > 59 || milli < 0 || decalage_h < 0 || decalage_h > 23
        || decalage_m < 0 || decalage_m > 59)
        return std::nullopt;
    // Local time is ahead of UTC when the sign is '+', so the offset is subtracted; a '-' makes it
    // negative and the subtraction adds it back.
    const qint64 decalage = (decalage_h * 60 + decalage_m) * qint64(60000) * (h[23] == '-' ? -1 : 1);
    return jours_depuis_epoque(annee, mois, jour) * MS_PAR_JOUR
           + ((heure * 60 + minute) * 60 + seconde) * qint64(1000) + milli - decalage;
}

Analyse analyser_ligne(QByteArrayView ligne)
{
    // A record has three tabs, its text none: the last three tabs of a line are those of its last
    // record, whatever came before them.
    qsizetype tabs[3] = {-1, -1, -1}; // the first three
    qsizetype derniers[3] = {-1, -1, -1}; // the last three, oldest first
    qsizetype nombre_tabs = 0;
    for (qsizetype i = ligne.indexOf('\t'); i >= 0; i = ligne.indexOf('\t', i + 1)) {
        if (nombre_tabs < 3)
            tabs[nombre_tabs] = i;
        // The window slides by one at each tab: with tabs at 5, 9, 14 and 20 it ends as 9, 14, 20,
        // while `tabs` keeps 5, 9, 14.
        derniers[0] = derniers[1];
        derniers[1] = derniers[2];
        derniers[2] = i;
        ++nombre_tabs;
    }
    Analyse analyse;
    Champ verdict = Champ::Interdit;
    // With exactly three tabs the whole line is tried first. If it fails, its verdict is kept to
    // name the anomaly in case the tail fails too.
    if (nombre_tabs == 3) {
        auto [enregistrement, pourquoi] = lire_enregistrement(ligne, tabs[0], tabs[1], tabs[2]);
        if (enregistrement) {
            analyse.enregistrement = enregistrement;
            return analyse;
        }
        verdict = pourquoi;
    }
    if (nombre_tabs >= 3) {
        // A write cut short leaves its beginning glued to the next record. With 10 stray bytes in
        // front, the first of the three tabs is at 39 and the 29-character timestamp begins at 10,
        // so the record is read from there.
        const qsizetype debut = derniers[0] - TAILLE_HORODATAGE;
        // At 0 the tail would be the whole line again, and below 0 there is no room for a
        // timestamp.
        if (debut > 0) {
            const QByteArrayView suite = ligne.sliced(debut);
            auto [enregistrement, pourquoi] = lire_enregistrement(suite, derniers[0] - debut, derniers[1] - debut,
                                                                  derniers[2] - debut);
            if (enregistrement) {
                analyse.enregistrement = enregistrement;
                analyse.coupe_devant = true;
                return analyse;
            }
        }
    }
    // The whole line is scanned as UTF-8 only once no record was found in it, so good lines do not
    // pay for it.
    analyse.anomalie = verdict == Champ::Utf8 || !est_utf8(ligne) ? AnomalieJournal::Utf8Invalide
                                                                   : AnomalieJournal::PasUnEnregistrement;
    return analyse;
}

QByteArray echapper(QStringView texte)
{
    return journal_format::echapper(texte);
}

// Appends to `sortie` rather than replacing it. On a bad escape it cuts back to the length found
// on entry, so the caller never sees half a field.
bool desechapper(QByteArrayView echappe, QByteArray& sortie)
{
    const qsizetype taille_avant = sortie.size();
    qsizetype debut = 0;
    for (;;) {
        const qsizetype barre = echappe.indexOf('\\', debut);
        if (barre < 0) {
            sortie += echappe.sliced(debut);
            return true;
        }
        sortie += echappe.sliced(debut, barre - debut);
        const qsizetype reste = echappe.size() - barre;
        // A backslash at the very end gives '\0', which calls for no digits and so fails like an
        // unknown letter.
        const char genre = reste >= 2 ? echappe[barre + 1] : '\0';
        if (genre == '\\' || genre == 't') {
            sortie += genre == 't' ? '\t' : '\\';
            debut = barre + 2;
            continue;
        }
        const int chiffres = genre == 'x' ? 2 : genre == 'u' ? 4 : 0;
        char32_t valeur = 0;
        bool bon = chiffres > 0 && reste >= 2 + chiffres;
        // Stops at the first bad digit. The value is then meaningless, but `bon` is tested before
        // it is used.
        for (int i = 0; bon && i < chiffres; ++i) {
            const int h = valeur_hex(echappe[barre + 2 + i]);
            bon = h >= 0;
            valeur = valeur * 16 + char32_t(h);
        }
        if (!bon || (genre == 'x' && valeur >= 0x80) || (valeur >= 0xD800 && valeur <= 0xDFFF)) {
            sortie.truncate(taille_avant);
            return false;
        }
        ajouter_utf8(sortie, valeur);
        debut = barre + 2 + chiffres;
    }
}

QString texte(const EnregistrementJournal& enregistrement)
{
    return QString::fromUtf8(texte_desechappe(enregistrement.texte));
}

QString port(const EnregistrementJournal& enregistrement)
{
    return QString::fromUtf8(texte_desechappe(enregistrement.port));
}

// Without an offset the time is local; with one, the instant is plain arithmetic. The result is
// the first millisecond of the span that was typed, or its last when `fin` is true.
std::optional<qint64> lire_borne(QStringView texte, bool fin, const QDateTime& maintenant)
{
    static const QRegularExpression motif(QStringLiteral(
        "^(?:(\\d{4})-(\\d{2})-(\\d{2})(?:[Tt ]|$))?"
        "(?:(\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,9}))?)?([Zz]|[+-]\\d{2}(?::?\\d{2})?)?)?$"));
    const QRegularExpressionMatch trouve = motif.match(texte);
    if (!trouve.hasMatch() || texte.isEmpty() || texte.back() == u'T' || texte.back() == u't' || texte.back() == u' ')
        return std::nullopt;
    const bool a_date = trouve.hasCaptured(1);
    const bool a_heure = trouve.hasCaptured(4);
    // Today's date, as `maintenant` has it, stands in for a missing one, even when the time comes
    // with an offset.
    QDate date = maintenant.date();
    if (a_date) {
        const int annee = trouve.capturedView(1).toInt();
        const int mois = trouve.capturedView(2).toInt();
        const int jour = trouve.capturedView(3).toInt();
        if (mois < 1 || mois > 12 || jour < 1 || jour > jours_du_mois(annee, mois))
            return std::nullopt;
        date = QDate(annee, mois, jour);
    }
    if (!a_heure) {
        // A whole day, in local time: from its first millisecond to its last.
        const QDateTime debut = QDateTime(fin ? date.addDays(1) : date, QTime(0, 0));
        if (!debut.isValid())
            return std::nullopt;
        return debut.toMSecsSinceEpoch() - (fin ? 1 : 0);
    }
    const int heure = trouve.capturedView(4).toInt();
    const int minute = trouve.capturedView(5).toInt();
    const bool a_secondes = trouve.hasCaptured(6);
    const int seconde = a_secondes ? trouve.capturedView(6).toInt() : 0;
    if (heure > 23 || minute > 59 || seconde > 59)
        return std::nullopt;
    qint64 milli = 0;
    // The span named by the precision typed: a minute here, a second if seconds were given, less
    // with a fraction.
    qint64 etendue = a_secondes ? 1000 : 60000;
    if (trouve.hasCaptured(7)) {
        const QStringView fraction = trouve.capturedView(7);
        const QString trois = fraction.left(3).toString().leftJustified(3, u'0');
        milli = trois.toInt();
        etendue = fraction.size() >= 3 ? 1 : fraction.size() == 2 ? 10 : 100;
    }
    // For 10:28:48.285 this is ((10 * 60 + 28) * 60 + 48) * 1000 + 285 = 37728285.
    const qint64 dans_jour = ((heure * 60 + minute) * 60 + seconde) * qint64(1000) + milli;
    qint64 debut = 0;
    if (trouve.hasCaptured(8)) {
        const QStringView decalage = trouve.capturedView(8);
        qint64 secondes = 0;
        if (decalage.size() > 1) {
            const int h = decalage.mid(1, 2).toInt();
            const int m = decalage.size() > 3 ? decalage.right(2).toInt() : 0;
            if (h > 23 || m > 59)
                return std::nullopt;
            secondes = (h * 60 + m) * 60 * (decalage[0] == u'-' ? -1 : 1);
        }
        debut = jours_depuis_epoque(date.year(), date.month(), date.day()) * MS_PAR_JOUR + dans_jour - secondes * 1000;
    } else {
        const QDateTime local(date, QTime::fromMSecsSinceStartOfDay(int(dans_jour)));
        // A local time that Qt reports as invalid gives no bound rather than a shifted one.
        if (!local.isValid())
            return std::nullopt;
        debut = local.toMSecsSinceEpoch();
    }
    // For 10:28 the start is 37680000 ms into the day and the end 37739999, so a record at
    // 10:28:59.999 is still included.
    return fin ? debut + etendue - 1 : debut;
}

// Puts out the record as it was read, escapes included. When a cut record stood in front of it,
// `ligne` begins at the good record, so the stray bytes are not repeated.
void ajouter_texte(QByteArray& sortie, const EnregistrementJournal& enregistrement)
{
    sortie += enregistrement.ligne;
    sortie += '\n';
}

// Only the text is unescaped; the port goes out as the journal writes it. Rows end with a carriage
// return and a line feed, as is usual in CSV.
void ajouter_csv(QByteArray& sortie, const EnregistrementJournal& enregistrement)
{
    champ_csv(sortie, enregistrement.horodatage);
    sortie += ',';
    champ_csv(sortie, enregistrement.port);
    sortie += ',';
    champ_csv(sortie, enregistrement.genre);
    sortie += ',';
    champ_csv(sortie, texte_desechappe(enregistrement.texte));
    sortie += "\r\n";
}

// Writes one object a line, so that the output can be read as a stream. The text is unescaped
// first and then escaped again by JSON's rules, while the port keeps its journal form, whose
// backslashes come out doubled.
void ajouter_json(QByteArray& sortie, const EnregistrementJournal& enregistrement)
{
    sortie += "{\"time\":";
    chaine_json(sortie, enregistrement.horodatage);
    sortie += ",\"port\":";
    chaine_json(sortie, enregistrement.port);
    sortie += ",\"kind\":";
    chaine_json(sortie, enregistrement.genre);
    sortie += ",\"text\":";
    chaine_json(sortie, texte_desechappe(enregistrement.texte));
    sortie += "}\n";
}

QString decrire(AnomalieJournal anomalie, qint64 nombre)
{
    // Only 1 takes the singular; 0 reads "0 records cut short".
    const bool un = nombre == 1;
    QString quoi;
    // There is no default: a new anomaly needs its own case, or its description would be the
    // number alone.
    switch (anomalie) {
    case AnomalieJournal::Coupe:
        quoi = un ? QStringLiteral("record cut short") : QStringLiteral("records cut short");
        break;
    case AnomalieJournal::Utf8Invalide:
        quoi = un ? QStringLiteral("line of invalid UTF-8") : QStringLiteral("lines of invalid UTF-8");
        break;
    case AnomalieJournal::PasUnEnregistrement:
        quoi = un ? QStringLiteral("line that is no record") : QStringLiteral("lines that are no record");
        break;
    case AnomalieJournal::PartieDisparue:
        quoi = un ? QStringLiteral("part removed while read") : QStringLiteral("parts removed while read");
        break;
    case AnomalieJournal::FichierEtranger:
        quoi = un ? QStringLiteral("file that is not the journal's") : QStringLiteral("files that are not the journal's");
        break;
    case AnomalieJournal::LigneInachevee:
        quoi = un ? QStringLiteral("last line without its line end") : QStringLiteral("last lines without their line end");
        break;
    }
    return QString::number(nombre) + u' ' + quoi;
}

} // namespace lecture_journal

// Filled by creer() and only read afterwards, since the methods that use it are const.
struct FiltreJournal::Prive
{
    std::optional<QDate> jour;
    qint64 depuis_ms = lecture_journal::INSTANT_MIN;
    qint64 jusqua_ms = lecture_journal::INSTANT_MAX;
    QList<QByteArray> ports; // as the journal writes them, escaped
    unsigned genres = 0;      // bits of RX, TX, ERR, INFO; 0: all
    // A fixed text in two forms: bytes for the exact and ASCII searches, and a QString for the
    // search that ignores case beyond ASCII.
    struct Texte
    {
        QByteArray utf8;  // folded to lower case when case is ignored and it is ASCII
        QString chaine;
        bool ascii = true;
    };
    std::vector<Texte> textes;
    std::vector<QRegularExpression> expressions;
    bool casse_ignoree = false;

    // The sieve: a text every matching line holds as written (the escaped form of a fixed text).
    QByteArray crible;
    bool crible_sans_casse = false;
    std::array<qsizetype, 256> sauts{};

    [[nodiscard]] bool contient(QByteArrayView texte_echappe, const Texte& cherche) const;
};

namespace {

// A result of 0 means no such kind: creer() makes it an error, so the user's spelling is checked
// before any reading.
unsigned bit_genre(QByteArrayView genre)
{
    if (genre == "RX")
        return 1;
    if (genre == "TX")
        return 2;
    if (genre == "ERR")
        return 4;
    if (genre == "INFO")
        return 8;
    return 0;
}

// The needle must already be in lower case, as only the haystack is folded here; creer() sees to
// that. An empty needle is found everywhere.
bool contient_sans_casse_ascii(QByteArrayView meule, QByteArrayView aiguille_minuscule)
{
    const qsizetype n = aiguille_minuscule.size();
    if (n == 0)
        return true;
    const auto* a = reinterpret_cast<const unsigned char*>(aiguille_minuscule.data());
    const auto* m = reinterpret_cast<const unsigned char*>(meule.data());
    for (qsizetype i = 0; i + n <= meule.size(); ++i) {
        qsizetype j = 0;
        while (j < n && minuscule(m[i + j]) == a[j])
            ++j;
        if (j == n)
            return true;
    }
    return false;
}

} // namespace

bool FiltreJournal::Prive::contient(QByteArrayView texte_echappe, const Texte& cherche) const
{
    const QByteArrayView texte = texte_desechappe(texte_echappe);
    if (!casse_ignoree)
        return texte.contains(cherche.utf8);
    if (cherche.ascii && est_ascii(texte))
        return contient_sans_casse_ascii(texte, cherche.utf8);
    return QString::fromUtf8(texte).contains(cherche.chaine, Qt::CaseInsensitive);
}

// A filter built this way has no criteria, and so refuses nothing by kind, port or text; creer()
// starts from one and narrows it.
FiltreJournal::FiltreJournal()
    : d_(std::make_unique<Prive>())
{
}

FiltreJournal::~FiltreJournal() = default;
// A filter that was moved from has no Prive left, and the methods use d_ without testing it: it
// may only be assigned to or destroyed.
FiltreJournal::FiltreJournal(FiltreJournal&&) noexcept = default;
FiltreJournal& FiltreJournal::operator=(FiltreJournal&&) noexcept = default;

std::optional<FiltreJournal> FiltreJournal::creer(const CriteresJournal& criteres, QString* erreur)
{
    auto echec = [erreur](const QString& pourquoi) -> std::optional<FiltreJournal> {
        if (erreur)
            *erreur = pourquoi;
        return std::nullopt;
    };
    FiltreJournal filtre;
    Prive& d = *filtre.d_;
    d.jour = criteres.jour;
    d.depuis_ms = criteres.depuis_ms;
    d.jusqua_ms = criteres.jusqua_ms;
    d.casse_ignoree = criteres.casse_ignoree;
    // "-" stands for no port and is kept as it is. Other names are escaped so that accepte() can
    // compare bytes without unescaping each record's port.
    for (const QString& port : criteres.ports)
        d.ports << (port == u"-" ? QByteArrayLiteral("-") : lecture_journal::echapper(port));
    for (const QString& genre : criteres.genres) {
        const unsigned bit = bit_genre(genre.toUpper().toLatin1());
        if (bit == 0)
            return echec(QStringLiteral("unknown kind \"%1\" (the journal writes RX, TX, ERR and INFO)").arg(genre));
        d.genres |= bit;
    }
    for (const QString& texte : criteres.textes) {
        Prive::Texte t;
        t.chaine = texte;
        t.utf8 = texte.toUtf8();
        t.ascii = est_ascii(t.utf8);
        if (d.casse_ignoree && t.ascii) {
            for (char& c : t.utf8)
                c = char(minuscule(static_cast<unsigned char>(c)));
        }
        // The longest text makes the sharpest sieve; one beyond ASCII cannot sieve without case.
        if (!t.utf8.isEmpty() && (!d.casse_ignoree || t.ascii)) {
            // An empty text would sieve nothing, and is left out. The candidate is escaped first
            // and folded after, so that letters inside its escapes are folded too, as chercher()
            // does with the block.
            QByteArray echappe = lecture_journal::echapper(texte);
            if (d.casse_ignoree) {
                for (char& c : echappe)
                    c = char(minuscule(static_cast<unsigned char>(c)));
            }
            if (echappe.size() > d.crible.size())
                d.crible = std::move(echappe);
        }
        d.textes.push_back(std::move(t));
    }
    d.crible_sans_casse = d.casse_ignoree;
    if (d.crible_sans_casse && !d.crible.isEmpty()) {
        // Horspool's shifts, on bytes folded to lower case.
        const qsizetype n = d.crible.size();
        d.sauts.fill(n);
        // For "com1" the shifts are c at 3, o at 2, m at 1 and the rest at 4, '1' included since
        // the last byte is skipped.
        for (qsizetype i = 0; i + 1 < n; ++i)
            d.sauts[static_cast<unsigned char>(d.crible[i])] = n - 1 - i;
    }
    for (const QString& motif : criteres.expressions) {
        QRegularExpression expression(motif, d.casse_ignoree ? QRegularExpression::CaseInsensitiveOption
                                                             : QRegularExpression::NoPatternOption);
        // Checked here so that accepte() can run the expressions without looking for errors. The
        // offset tells the user where the pattern goes wrong.
        if (!expression.isValid())
            return echec(QStringLiteral("bad regular expression \"%1\": %2 at offset %3")
                             .arg(motif, expression.errorString())
                             .arg(expression.patternErrorOffset()));
        expression.optimize();
        d.expressions.push_back(std::move(expression));
    }
    return filtre;
}

// Each test can only refuse, so their order changes the cost and not the result. The criteria's
// day is not looked at here: a caller that skips garde_jour() gets records of other days.
bool FiltreJournal::accepte(const EnregistrementJournal& e) const
{
    const Prive& d = *d_;
    if (d.genres != 0 && (d.genres & bit_genre(e.genre)) == 0)
        return false;
    if (!d.ports.isEmpty() && std::none_of(d.ports.begin(), d.ports.end(), [&e](const QByteArray& p) { return p == e.port; }))
        return false;
    if (e.instant_ms < d.depuis_ms || e.instant_ms > d.jusqua_ms)
        return false;
    for (const Prive::Texte& texte : d.textes) {
        if (!d.contient(e.texte, texte))
            return false;
    }
    if (!d.expressions.empty()) {
        // Unescaped and converted once for all the expressions.
        const QString texte = lecture_journal::texte(e);
        for (const QRegularExpression& expression : d.expressions) {
            if (!expression.match(texte).hasMatch())
                return false;
        }
    }
    return true;
}

// Errs on the side of keeping: a record at 00:00 on the 16th with offset +14:00 is 10:00 UTC on
// the 15th, so a whole day is allowed before the file's own. accepte() then checks each instant
// exactly.
bool FiltreJournal::garde_jour(QDate jour) const
{
    const Prive& d = *d_;
    if (d.jour && *d.jour != jour)
        return false;
    // A day's file holds that day's local times, whose offsets stay within a day of UTC.
    const qint64 minuit = jours_depuis_epoque(jour.year(), jour.month(), jour.day()) * MS_PAR_JOUR;
    return minuit + 2 * MS_PAR_JOUR > d.depuis_ms && minuit - MS_PAR_JOUR <= d.jusqua_ms;
}

bool FiltreJournal::a_un_crible() const
{
    return !d_->crible.isEmpty();
}

// `debut` may equal the block's size, which gives -1; that is how the loop in traiter() ends.
qsizetype FiltreJournal::chercher(QByteArrayView bloc, qsizetype debut) const
{
    const Prive& d = *d_;
    if (d.crible.isEmpty())
        return debut < bloc.size() ? debut : -1;
    const qsizetype n = d.crible.size();
    if (!d.crible_sans_casse) {
        const void* trouve = ::memmem(bloc.data() + debut, size_t(bloc.size() - debut), d.crible.constData(), size_t(n));
        return trouve ? static_cast<const char*>(trouve) - bloc.data() : -1;
    }
    const auto* m = reinterpret_cast<const unsigned char*>(bloc.data());
    const auto* a = reinterpret_cast<const unsigned char*>(d.crible.constData());
    const unsigned char derniere = a[n - 1];
    // `i` is where the window begins. Its last byte is compared first, and the others only if that
    // one fits.
    for (qsizetype i = debut; i + n <= bloc.size();) {
        const unsigned char c = minuscule(m[i + n - 1]);
        if (c == derniere) {
            qsizetype j = 0;
            while (j < n - 1 && minuscule(m[i + j]) == a[j])
                ++j;
            if (j == n - 1)
                return i;
        }
        i += d.sauts[c];
    }
    return -1;
}

// What the reader knows of one file, kept from one listing to the next so that reading goes on
// where it stopped. After a read, `lu` is at most `fin_lue`, and the bytes between the two are a
// line still being written.
struct LecteurJournal::Partie
{
    QByteArray nom;
    QDate jour;
    int numero = 0;
    quint64 appareil = 0;
    quint64 inode = 0;
    qint64 taille = 0; // at the last listing, or as far as it was read
    qint64 lu = 0;     // where the first line not yet taken begins
    qint64 fin_lue = 0; // how far the bytes were read: beyond `lu`, a line without its end
    // Set anew by each listing; a part left without it is no longer in the folder.
    bool vue = false;
    bool illisible = false; // said once, not tried again
};

LecteurJournal::LecteurJournal(QString dossier)
    : dossier_(std::move(dossier))
{
}

LecteurJournal::~LecteurJournal()
{
    fermer();
}

// Setting each descriptor to -1 makes a second call harmless, which lets both ouvrir() and the
// destructor use it.
void LecteurJournal::fermer()
{
    for (int* fd : {&dossier_fd_, &inotify_fd_}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// Can be called again to start over: the old descriptors are closed and the offsets forgotten, so
// files are read from their beginning.
bool LecteurJournal::ouvrir()
{
    fermer();
    parties_.clear();
    const QByteArray chemin = QFile::encodeName(dossier_);
    const int fd = ::open(chemin.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        erreur_ = QStringLiteral("%1: %2").arg(dossier_, qt_error_string(errno));
        return false;
    }
    struct stat etat = {};
    if (::fstat(fd, &etat) != 0) {
        erreur_ = QStringLiteral("%1: %2").arg(dossier_, qt_error_string(errno));
        ::close(fd);
        return false;
    }
    // Listed now, so that a folder that cannot be listed is said at once.
    const int copie = ::dup(fd);
    // fdopendir() takes over the descriptor it is given and closedir() closes it, so it gets a
    // copy and `fd` stays open for the reading.
    DIR* liste = copie >= 0 ? ::fdopendir(copie) : nullptr;
    if (!liste || !::readdir(liste)) {
        erreur_ = QStringLiteral("%1: %2").arg(dossier_, qt_error_string(errno));
        if (liste)
            ::closedir(liste);
        else if (copie >= 0)
            ::close(copie);
        ::close(fd);
        return false;
    }
    ::closedir(liste);
    // Set only once every check has passed: after a failure dossier_fd_ is still -1, and lire()
    // and jours() do nothing.
    dossier_fd_ = fd;
    dossier_appareil_ = etat.st_dev;
    dossier_inode_ = etat.st_ino;
    erreur_.clear();
    return true;
}

// The anomaly's own value is its index in anomalies_.
void LecteurJournal::compter(AnomalieJournal anomalie, qint64 nombre)
{
    anomalies_[static_cast<size_t>(anomalie)] += nombre;
}

// Brings parties_ in line with the folder: new files are added, vanished ones dropped, and known
// ones keep their offsets with a fresh size.
void LecteurJournal::lister()
{
    // A folder replaced since it was opened (moved away, made again): the one by that name now.
    struct stat etat = {};
    if (::stat(QFile::encodeName(dossier_).constData(), &etat) == 0 && S_ISDIR(etat.st_mode)
        && (quint64(etat.st_dev) != dossier_appareil_ || quint64(etat.st_ino) != dossier_inode_)) {
        // The old watch follows the folder that was replaced. With -1 here, attendre() sets a new
        // one on the new descriptor.
        const int ancien_inotify = std::exchange(inotify_fd_, -1);
        if (ancien_inotify >= 0)
            ::close(ancien_inotify);
        const int fd = ::open(QFile::encodeName(dossier_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The old descriptor is closed only once the new one is ready, so a failure leaves the
        // reader on the folder it had. The offsets belong to the old folder's files and are
        // dropped with it.
        if (fd >= 0 && ::fstat(fd, &etat) == 0) {
            ::close(std::exchange(dossier_fd_, fd));
            dossier_appareil_ = etat.st_dev;
            dossier_inode_ = etat.st_ino;
            parties_.clear();
        } else if (fd >= 0) {
            ::close(fd);
        }
    }
    // A duplicate shares its place in the directory with dossier_fd_, so the last listing left it
    // at the end; without the rewind below, this one would find nothing.
    const int copie = ::dup(dossier_fd_);
    DIR* liste = copie >= 0 ? ::fdopendir(copie) : nullptr;
    if (!liste) {
        if (copie >= 0)
            ::close(copie);
        return;
    }
    for (Partie& partie : parties_)
        partie.vue = false;
    ::rewinddir(liste);
    while (const dirent* entree = ::readdir(liste)) {
        const QByteArrayView nom(entree->d_name);
        if (nom == "." || nom == ".." || nom == lecture_journal::NOM_VERROU)
            continue;
        const std::optional<lecture_journal::NomPartie> analyse = lecture_journal::analyser_nom(nom);
        struct stat fichier = {};
        // Not following links means that a link is seen as a link and fails the regular-file test
        // below.
        if (::fstatat(dossier_fd_, entree->d_name, &fichier, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // gone meanwhile
        // Only regular files of the folder's own file system: no link, pipe or mount is followed.
        if (!analyse || !S_ISREG(fichier.st_mode) || quint64(fichier.st_dev) != dossier_appareil_) {
            const QByteArray etranger = nom.toByteArray();
            // The folder is listed at each call to lire(), so a stray file would otherwise be
            // counted again each time.
            if (!etrangers_.contains(etranger)) {
                etrangers_.append(etranger);
                compter(AnomalieJournal::FichierEtranger);
            }
            continue;
        }
        // Comparing inodes is enough, as the test above has tied the file to the folder's device.
        // The reset also clears `illisible`, so a file put in the place of an unreadable one gets
        // its chance.
        auto connue = std::find_if(parties_.begin(), parties_.end(), [&nom](const Partie& p) { return p.nom == nom; });
        if (connue != parties_.end() && connue->inode != quint64(fichier.st_ino))
            *connue = Partie{}; // another file under that name: read from its start
        if (connue == parties_.end()) {
            // Adding to the vector can move its elements, so the iterator is taken again.
            parties_.push_back({});
            connue = parties_.end() - 1;
        }
        connue->nom = nom.toByteArray();
        connue->jour = analyse->jour;
        connue->numero = analyse->partie;
        connue->appareil = fichier.st_dev;
        connue->inode = fichier.st_ino;
        connue->taille = fichier.st_size;
        connue->vue = true;
    }
    ::closedir(liste);
    // A part that is gone counts only if its reading had begun and bytes were left over; one read
    // up to its last line end is dropped without a word.
    for (const Partie& partie : parties_) {
        if (!partie.vue && partie.fin_lue > 0 && partie.lu < partie.taille && !partie.illisible)
            compter(AnomalieJournal::PartieDisparue);
    }
    std::erase_if(parties_, [](const Partie& p) { return !p.vue; });
    // Numbers are compared as integers, so part 10 comes after part 2, which the order of names
    // would not give.
    std::sort(parties_.begin(), parties_.end(), [](const Partie& a, const Partie& b) {
        return a.jour != b.jour ? a.jour < b.jour : a.numero < b.numero;
    });
}

QList<QDate> LecteurJournal::jours()
{
    QList<QDate> jours;
    if (dossier_fd_ < 0)
        return jours;
    lister();
    for (const Partie& partie : parties_) {
        // The parts are sorted by day, so comparing with the last day added is enough to avoid
        // repeats.
        if (jours.isEmpty() || jours.last() != partie.jour)
            jours << partie.jour;
    }
    return jours;
}

// Returns true when no folder is open. After a false, the next call lists again and each part goes
// on from its own offset; an earlier part that has grown meanwhile is read before the later ones.
bool LecteurJournal::lire(const FiltreJournal& filtre, const Recevoir& recevoir, qint64 budget_octets)
{
    if (dossier_fd_ < 0)
        return true;
    lister();
    // A negative budget becomes a bound too large to be spent. It is shared by all the parts and
    // passed on by reference.
    qint64 budget = budget_octets < 0 ? lecture_journal::INSTANT_MAX : budget_octets;
    for (Partie& partie : parties_) {
        // A size equal to `fin_lue` means nothing was added since the last read. A part the filter
        // refuses keeps its offset, so a later call with a wider filter still reads it from there.
        if (partie.illisible || partie.taille == partie.fin_lue || !filtre.garde_jour(partie.jour))
            continue;
        if (!lire_partie(partie, filtre, recevoir, budget))
            return false;
    }
    return true;
}

bool LecteurJournal::lire_partie(Partie& partie, const FiltreJournal& filtre, const Recevoir& recevoir, qint64& budget)
{
    const QString chemin = dossier_ + u'/' + QFile::decodeName(partie.nom);
    // O_NOFOLLOW and O_NONBLOCK: a link or a pipe put in the file's place since the listing is
    // neither followed nor waited on.
    const int fd = ::openat(dossier_fd_, partie.nom.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // Removed between the listing and the opening. Marking it unreadable keeps the next
        // listing from counting it a second time.
        if (errno == ENOENT) {
            compter(AnomalieJournal::PartieDisparue);
            partie.taille = partie.lu;
            partie.illisible = true;
        } else if (errno == ELOOP) {
            partie.illisible = true; // a link now in its place: counted at the next listing
        } else {
            // An error on one file is noted, and true is returned so that lire() goes on with the
            // next part.
            erreurs_ << QStringLiteral("%1: %2").arg(chemin, qt_error_string(errno));
            partie.illisible = true;
        }
        return true;
    }
    // Checked on the open descriptor, not by name, so what is verified is the very file about to
    // be read. If the inode differs, the offset held would be meaningless in it.
    struct stat etat = {};
    if (::fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode) || quint64(etat.st_dev) != partie.appareil
        || quint64(etat.st_ino) != partie.inode) {
        ::close(fd); // replaced since the listing: taken up at the next one
        return true;
    }
    // Only shorter when a write that failed was undone: what stood beyond is gone.
    if (etat.st_size < partie.lu)
        partie.lu = partie.fin_lue = etat.st_size;
    ::posix_fadvise(fd, partie.lu, 0, POSIX_FADV_SEQUENTIAL);

    qsizetype reste = 0; // a line without its end yet, at the front of the buffer
    // The file offset of the buffer's first byte. Nothing is kept in the buffer between calls, so
    // an unfinished line is read again from its start.
    qint64 position = partie.lu;
    bool fini = true;
    for (;;) {
        // Keeps room for a full block after the bytes carried over, so a line longer than a block
        // makes the buffer grow until its end is found.
        if (tampon_.size() < reste + TAILLE_BLOC)
            tampon_.resize(reste + TAILLE_BLOC);
        // With `position` at 1000 and 20 bytes carried over, the read starts at offset 1020 and
        // lands at index 20, right after them.
        const ssize_t lus = ::pread(fd, tampon_.data() + reste, size_t(TAILLE_BLOC), position + reste);
        if (lus < 0) {
            if (errno == EINTR)
                continue;
            erreurs_ << QStringLiteral("%1: %2").arg(chemin, qt_error_string(errno));
            partie.illisible = true;
            break;
        }
        if (lus == 0)
            break;
        const qsizetype total = reste + lus;
        const void* saut = ::memrchr(tampon_.constData(), '\n', size_t(total));
        // No line end yet: all the bytes are kept and more are read. At the end of the file they
        // stay untaken, since the console may still be writing that line.
        if (!saut) {
            reste = total;
            continue;
        }
        // Counts up to and including the last line end, so traiter() gets whole lines only.
        const qsizetype entieres = static_cast<const char*>(saut) - tampon_.constData() + 1;
        traiter(QByteArrayView(tampon_.constData(), entieres), filtre, recevoir);
        position += entieres;
        partie.lu = position;
        reste = total - entieres;
        // The leftover can be longer than the space freed in front of it, so the two ranges may
        // overlap and memcpy would not do.
        if (reste > 0)
            std::memmove(tampon_.data(), tampon_.constData() + entieres, size_t(reste));
        // Only whole lines are charged, and the test comes after a block was handled, so each call
        // makes progress even with a tiny budget. With a budget of 1048576 and 1048500 bytes of
        // whole lines, 76 are left and another block is read.
        budget -= entieres;
        if (budget <= 0) {
            fini = false;
            break;
        }
    }
    // Goes beyond `lu` by the unfinished line, which lets lire() skip the part until it grows and
    // lets terminer() see that a line was left open.
    partie.fin_lue = position + reste;
    // The file may have grown since the listing; without this the recorded size would fall short
    // of what was read.
    partie.taille = std::max(partie.taille, partie.fin_lue);
    ::close(fd);
    // A very long line made the buffer grow: it goes back to its size.
    if (tampon_.size() > 4 * TAILLE_BLOC) {
        tampon_.resize(TAILLE_BLOC);
        tampon_.squeeze();
    }
    return fini;
}

// `bloc` must end with a line end: the searches for '\n' below are used without testing for -1.
// lire_partie() cuts its blocks that way.
void LecteurJournal::traiter(QByteArrayView bloc, const FiltreJournal& filtre, const Recevoir& recevoir)
{
    if (!filtre.a_un_crible()) {
        qsizetype debut = 0;
        while (debut < bloc.size()) {
            const qsizetype fin = bloc.indexOf('\n', debut);
            traiter_ligne(bloc.sliced(debut, fin - debut), filtre, recevoir);
            debut = fin + 1;
        }
        return;
    }
    // Only the lines where the sieve finds its text are read as records.
    qsizetype debut = 0;
    for (;;) {
        // With "aaa" on a first line and "bbb erreur ccc" on the next, "erreur" is found at 8. The
        // line end before it is at 3 and the one after at 18, so the line runs from 4 to 17 and
        // the search goes on from 19.
        const qsizetype trouve = filtre.chercher(bloc, debut);
        if (trouve < 0)
            return;
        // The search backwards stops at `debut`, which is itself the start of a line, so finding
        // no line end means the line begins there.
        const void* avant = ::memrchr(bloc.data() + debut, '\n', size_t(trouve - debut));
        const qsizetype ligne = avant ? static_cast<const char*>(avant) - bloc.data() + 1 : debut;
        const qsizetype fin = bloc.indexOf('\n', trouve);
        traiter_ligne(bloc.sliced(ligne, fin - ligne), filtre, recevoir);
        debut = fin + 1;
    }
}

// Anomalies are counted whatever the filter thinks of the record, and a line can give both a cut
// and a good record. With a sieve, only lines that hold its text get here, so the counts cover
// those alone.
void LecteurJournal::traiter_ligne(QByteArrayView ligne, const FiltreJournal& filtre, const Recevoir& recevoir)
{
    const lecture_journal::Analyse analyse = lecture_journal::analyser_ligne(ligne);
    if (analyse.coupe_devant)
        compter(AnomalieJournal::Coupe);
    if (analyse.anomalie)
        compter(*analyse.anomalie);
    if (analyse.enregistrement && filtre.accepte(*analyse.enregistrement))
        recevoir(*analyse.enregistrement);
}

bool LecteurJournal::attendre(std::chrono::milliseconds delai, int autre)
{
#ifdef __linux__
    // The watch is made at the first wait and kept. Changes made while lire() runs stay queued in
    // it, so the next wait returns at once.
    if (inotify_fd_ < 0 && dossier_fd_ >= 0) {
        inotify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // Watched through the descriptor: the folder opened, whatever its name leads to now.
        const QByteArray chemin = "/proc/self/fd/" + QByteArray::number(dossier_fd_);
        if (inotify_fd_ >= 0
            && ::inotify_add_watch(inotify_fd_, chemin.constData(),
                                   IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ATTRIB
                                       | IN_DELETE_SELF | IN_MOVE_SELF)
                   < 0) {
            ::close(inotify_fd_);
            // Without a watch the wait still works, by its delay alone; the next call tries again.
            inotify_fd_ = -1;
        }
    }
#endif
    pollfd attentes[2] = {};
    nfds_t nombre = 0;
    if (inotify_fd_ >= 0)
        attentes[nombre++] = {inotify_fd_, POLLIN, 0};
    // 0 or 1, depending on whether the watch took the first place.
    const nfds_t indice_autre = nombre;
    if (autre >= 0)
        attentes[nombre++] = {autre, POLLIN, 0};
    // A negative delay waits without limit, as poll() defines it. A signal gives a negative
    // result, handled like a delay that has passed.
    const int pret = ::poll(attentes, nombre, int(delai.count()));
    if (pret <= 0)
        return false;
    if (inotify_fd_ >= 0 && (attentes[0].revents & POLLIN)) {
        char evenements[4096];
        // Empties the queue, or the next poll() would return at once for old changes. The events
        // are not looked at, since lire() lists the folder anyway. The loop ends because the
        // descriptor does not block.
        while (::read(inotify_fd_, evenements, sizeof evenements) > 0) {
        }
    }
    // A hang-up or an error counts too: poll() reports them unasked, and a caller told false would
    // wait again and be woken at once without end.
    return autre >= 0 && (attentes[indice_autre].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// Only in the last part can an open line be one still being written; in an earlier part it counts
// as a record cut short. This relies on the order lister() gave. Each call adds to the counts, so
// it is made once.
void LecteurJournal::terminer()
{
    for (qsizetype i = 0; i < qsizetype(parties_.size()); ++i) {
        const Partie& partie = parties_[size_t(i)];
        if (partie.fin_lue > partie.lu && !partie.illisible)
            compter(i + 1 == qsizetype(parties_.size()) ? AnomalieJournal::LigneInachevee : AnomalieJournal::Coupe);
    }
}

QStringList LecteurJournal::prendre_erreurs()
{
    // Takes the list and leaves an empty one, so each error is handed over once.
    return std::exchange(erreurs_, {});
}
