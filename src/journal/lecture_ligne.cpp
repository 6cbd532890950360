/*
 * Splits one line of the journal into a record, or gives the reason it is none. analyser_ligne
 * finds the tabs, lire_enregistrement cuts the fields between them and checks them, and instant_ms
 * turns the stamp into UTC milliseconds. The record's fields are views into the caller's bytes,
 * still escaped, and must not outlive them. No state is kept from one line to the next. decrire
 * stands apart: it puts a count of anomalies into words.
 */
#include "lecture_ligne.h"

#include "lecture_champs.h"

#include <utility>

namespace lecture_journal {

namespace {

bool est_genre(QByteArrayView genre)
{
    // Compared byte for byte: "rx", or "RX" with a space after it, makes the line no record.
    return genre == "RX" || genre == "TX" || genre == "ERR" || genre == "INFO";
}

// The line as one record whose first tab is at `t0`, the record's last three tabs being its only
// ones; nothing, and why, otherwise.
std::pair<std::optional<EnregistrementJournal>, VerdictChamp> lire_enregistrement(QByteArrayView ligne, qsizetype t0,
                                                                                  qsizetype t1, qsizetype t2)
{
    EnregistrementJournal e;
    e.ligne = ligne;
    e.horodatage = ligne.first(t0);
    // The tabs come in rising order, so no length is negative and two adjacent tabs give an empty
    // field. With t0 = 29 and t1 = 34, the port is the four bytes 30 to 33.
    e.port = ligne.sliced(t0 + 1, t1 - t0 - 1);
    e.genre = ligne.sliced(t1 + 1, t2 - t1 - 1);
    e.texte = ligne.sliced(t2 + 1);
    const std::optional<qint64> instant = instant_ms(e.horodatage);
    // An empty port is refused, an empty text is not. These failures say Interdit, so Utf8 can
    // only come from verifier_champ below.
    if (!instant || e.port.isEmpty() || !est_genre(e.genre))
        return {std::nullopt, VerdictChamp::Interdit};
    e.instant_ms = *instant;
    // The stamp and the kind need no such check: the tests above already fix every byte they may
    // hold.
    for (const QByteArrayView champ : {e.port, e.texte}) {
        const VerdictChamp verdict = verifier_champ(champ);
        if (verdict != VerdictChamp::Bon)
            return {std::nullopt, verdict};
    }
    return {e, VerdictChamp::Bon};
}

} // namespace

std::optional<qint64> instant_ms(QByteArrayView h)
{
    // 2026-12-16T10:28:48.285+01:00
    if (h.size() != TAILLE_HORODATAGE || h[4] != '-' || h[7] != '-' || h[10] != 'T' || h[13] != ':' || h[16] != ':'
        || h[19] != '.' || (h[23] != '+' && h[23] != '-') || h[26] != ':')
        return std::nullopt;
    // The size was tested first, so every offset up to 28 exists.
    const char* p = h.data();
    const int annee = valeur_decimale(p, 4);
    const int mois = valeur_decimale(p + 5, 2);
    const int jour = valeur_decimale(p + 8, 2);
    const int heure = valeur_decimale(p + 11, 2);
    const int minute = valeur_decimale(p + 14, 2);
    const int seconde = valeur_decimale(p + 17, 2);
    const int milli = valeur_decimale(p + 20, 3);
    const int decalage_h = valeur_decimale(p + 24, 2);
    const int decalage_m = valeur_decimale(p + 27, 2);
    // A field with a non-digit is -1 and fails its lower bound. The month is tested before
    // jours_du_mois, which indexes its table with it. A second of 60 is refused.
    if (annee < 0 || mois < 1 || mois > 12 || jour < 1 || jour > jours_du_mois(annee, mois) || heure < 0 || heure > 23
        || minute < 0 || minute > 59 || seconde < 0 || seconde > 59 || milli < 0 || decalage_h < 0 || decalage_h > 23
        || decalage_m < 0 || decalage_m > 59)
        return std::nullopt;
    // Local time is ahead of UTC when the sign is '+', so the offset is subtracted: +01:00 is
    // 3,600,000 ms, and 10:28:48.285 becomes 09:28:48.285.
    const qint64 decalage = (decalage_h * 60 + decalage_m) * qint64(60000) * (h[23] == '-' ? -1 : 1);
    return jours_depuis_epoque(annee, mois, jour) * MS_PAR_JOUR + ((heure * 60 + minute) * 60 + seconde) * qint64(1000)
        + milli - decalage;
}

Analyse analyser_ligne(QByteArrayView ligne)
{
    // A record has three tabs, its text none: the last three tabs of a line are those of its last
    // record, whatever came before them.
    qsizetype tabs[3] = {-1, -1, -1}; // the first three
    qsizetype derniers[3] = {-1, -1, -1}; // the last three, oldest first
    qsizetype nombre_tabs = 0;
    // The whole line is scanned, as the last tabs are known only at its end. Tabs at 5, 40, 45 and
    // 48 leave 5, 40, 45 in `tabs` and 40, 45, 48 in `derniers`.
    for (qsizetype i = ligne.indexOf('\t'); i >= 0; i = ligne.indexOf('\t', i + 1)) {
        if (nombre_tabs < 3)
            tabs[nombre_tabs] = i;
        derniers[0] = derniers[1];
        derniers[1] = derniers[2];
        derniers[2] = i;
        ++nombre_tabs;
    }
    Analyse analyse;
    VerdictChamp verdict = VerdictChamp::Interdit;
    if (nombre_tabs == 3) {
        auto [enregistrement, pourquoi] = lire_enregistrement(ligne, tabs[0], tabs[1], tabs[2]);
        if (enregistrement) {
            analyse.enregistrement = enregistrement;
            return analyse;
        }
        // Kept for the anomaly at the end, in case no record is found further along the line
        // either.
        verdict = pourquoi;
    }
    if (nombre_tabs >= 3) {
        // A stamp has a fixed size and no tab, so the last record starts 29 bytes before its first
        // tab. After a record cut to 9 bytes that tab is at 38, and `debut` is 9. Three tabs are
        // enough to get here, since a record cut inside its stamp leaves none.
        const qsizetype debut = derniers[0] - TAILLE_HORODATAGE;
        // Zero would be the whole line again, and a negative start leaves no room for a stamp and
        // cannot be sliced.
        if (debut > 0) {
            const QByteArrayView suite = ligne.sliced(debut);
            auto [enregistrement, pourquoi]
                = lire_enregistrement(suite, derniers[0] - debut, derniers[1] - debut, derniers[2] - debut);
            if (enregistrement) {
                analyse.enregistrement = enregistrement;
                analyse.coupe_devant = true;
                return analyse;
            }
        }
    }
    // With fewer or more than three tabs `verdict` says nothing of the encoding, so the whole line
    // is checked. Bad UTF-8 wins over a bad shape.
    analyse.anomalie = verdict == VerdictChamp::Utf8 || !est_utf8(ligne) ? AnomalieJournal::Utf8Invalide
                                                                         : AnomalieJournal::PasUnEnregistrement;
    return analyse;
}

QString decrire(AnomalieJournal anomalie, qint64 nombre)
{
    // Only 1 takes the singular: zero gives "0 records cut short".
    const bool un = nombre == 1;
    QString quoi;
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
        quoi = un ? QStringLiteral("file that is not the journal's")
                  : QStringLiteral("files that are not the journal's");
        break;
    case AnomalieJournal::LigneInachevee:
        quoi = un ? QStringLiteral("last line without its line end")
                  : QStringLiteral("last lines without their line end");
        break;
    }
    return QString::number(nombre) + u' ' + quoi;
}

} // namespace lecture_journal
