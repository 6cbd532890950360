/*
 * Checks and decodes the escaped fields of a journal record, byte by byte. verifier_champ gives a
 * verdict without producing text, while desechapper appends the decoded bytes; texte and port
 * reach it through texte_desechappe. Escaping is handed to journal_format, whose rule on what
 * needs escaping also serves the check here. decoder_utf8 is the strict decoder behind both
 * est_utf8 and verifier_champ.
 */
#include "lecture_champs.h"

#include "journal_format.h"

namespace lecture_journal {

namespace {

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

// Stops at three bytes because its caller passes at most four hex digits and has already refused
// surrogates. U+2028 gives E2 80 A8.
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

// Bytes that may stand as they are in an escaped field: printable ASCII but the backslash, and
// every byte of a multi-byte sequence (checked apart).
struct TableOctets
{
    bool simple[256] = {};
    constexpr TableOctets()
    {
        // Bytes from 0x80 up stay false, which sends them to the decoder in verifier_champ.
        for (int c = 0x20; c < 0x7F; ++c)
            simple[c] = c != '\\';
    }
};
constexpr TableOctets TABLE;

} // namespace

// What the journal escapes lies in the first plane.
bool a_echapper(char32_t c)
{
    // The range is tested first because the cast drops the high bits: U+12028 would otherwise pass
    // for U+2028.
    return c <= 0xFFFF && journal_format::a_echapper(char16_t(c));
}

// Needs at least one byte at `p`, which is read before any comparison with `fin`.
std::pair<char32_t, int> decoder_utf8(const unsigned char* p, const unsigned char* fin)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return {c, 1};
    int longueur = 0;
    char32_t point = 0;
    char32_t minimum = 0;
    // C0 and C1 could only begin overlong forms, and 80 to BF are continuation bytes: they fall
    // through to the refusal.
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
    // Tested before the loop, which would otherwise read past `fin` on a sequence cut short.
    if (fin - p < longueur)
        return {0, 0};
    for (int i = 1; i < longueur; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return {0, 0};
        // Each continuation byte adds six bits: E2 80 A8 goes from 0x2 to 0x80 to 0x2028.
        point = (point << 6) | (p[i] & 0x3F);
    }
    // `minimum` refuses overlong forms such as E0 80 80; the upper bound refuses F4 90 80 80,
    // which is 0x110000.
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

VerdictChamp verifier_champ(QByteArrayView champ)
{
    const auto* p = reinterpret_cast<const unsigned char*>(champ.data());
    const auto* fin = p + champ.size();
    while (p < fin) {
        if (TABLE.simple[*p]) {
            ++p;
            continue;
        }
        if (*p == '\\') {
            if (fin - p < 2)
                return VerdictChamp::Interdit;
            const char suivant = char(p[1]);
            // Taken as a pair, so that in an escaped backslash followed by "t" the second
            // backslash does not begin a new escape.
            if (suivant == '\\' || suivant == 't') {
                p += 2;
            } else if (suivant == 'x') {
                // \xNN only below 0x80: the console writes it for C0 controls and DEL.
                if (fin - p < 4)
                    return VerdictChamp::Interdit;
                const int haut = valeur_hex(char(p[2]));
                if (haut < 0 || haut > 7 || valeur_hex(char(p[3])) < 0)
                    return VerdictChamp::Interdit;
                p += 4;
            } else if (suivant == 'u') {
                if (fin - p < 6)
                    return VerdictChamp::Interdit;
                int valeur = 0;
                for (int i = 2; i < 6; ++i) {
                    const int h = valeur_hex(char(p[i]));
                    if (h < 0)
                        return VerdictChamp::Interdit;
                    valeur = valeur * 16 + h;
                }
                if (valeur >= 0xD800 && valeur <= 0xDFFF)
                    return VerdictChamp::Interdit;
                p += 6;
            } else {
                return VerdictChamp::Interdit;
            }
            continue;
        }
        if (*p < 0x80)
            return VerdictChamp::Interdit; // a control or DEL
        const auto [point, longueur] = decoder_utf8(p, fin);
        if (longueur == 0)
            return VerdictChamp::Utf8;
        // Well-formed UTF-8, but a character that should have been escaped, such as a raw U+2028.
        if (a_echapper(point))
            return VerdictChamp::Interdit;
        p += longueur;
    }
    return VerdictChamp::Bon;
}

QByteArray echapper(QStringView texte)
{
    return journal_format::echapper(texte);
}

bool desechapper(QByteArrayView echappe, QByteArray& sortie)
{
    // Remembered so that a bad escape found late can undo what was already appended.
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
        // The zero stands for a backslash that ends the field; it leads to no digits and so to the
        // failure below.
        const char genre = reste >= 2 ? echappe[barre + 1] : '\0';
        if (genre == '\\' || genre == 't') {
            sortie += genre == 't' ? '\t' : '\\';
            debut = barre + 2;
            continue;
        }
        const int chiffres = genre == 'x' ? 2 : genre == 'u' ? 4 : 0;
        char32_t valeur = 0;
        bool bon = chiffres > 0 && reste >= 2 + chiffres;
        for (int i = 0; bon && i < chiffres; ++i) {
            const int h = valeur_hex(echappe[barre + 2 + i]);
            bon = h >= 0;
            // After a bad digit this value is meaningless, but `bon` is then false, which ends the
            // loop and decides the refusal.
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

// The argument must not be a view returned by an earlier call, since the buffer behind it is
// reused here.
QByteArrayView texte_desechappe(QByteArrayView echappe)
{
    if (!echappe.contains('\\'))
        return echappe;
    thread_local QByteArray tampon;
    tampon.resize(0);
    // A field with a bad escape is returned raw rather than lost.
    if (!desechapper(echappe, tampon))
        return echappe;
    return tampon;
}

QString texte(const EnregistrementJournal& enregistrement)
{
    // fromUtf8 copies the bytes, so the next use of the thread's buffer does not touch the result.
    return QString::fromUtf8(texte_desechappe(enregistrement.texte));
}

QString port(const EnregistrementJournal& enregistrement)
{
    return QString::fromUtf8(texte_desechappe(enregistrement.port));
}

} // namespace lecture_journal
