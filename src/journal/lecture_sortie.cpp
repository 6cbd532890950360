/*
 * Appends one record to a byte array as text, CSV or JSON. The text form copies the record's line,
 * escapes included. The other two unescape the text field first, then champ_csv or chaine_json
 * protects what their format reserves. Output is only ever added at the end, so records can be
 * gathered in one array; the CSV header is left to the caller.
 */
#include "lecture_sortie.h"

#include "lecture_champs.h"

#include <algorithm>

namespace lecture_journal {

namespace {

void champ_csv(QByteArray& sortie, QByteArrayView champ)
{
    // Looking at bytes is enough: in UTF-8 the bytes of a longer character are all 0x80 or above,
    // so none passes for a comma or a quote.
    const bool guillemets = std::any_of(champ.begin(), champ.end(),
                                        [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
    if (!guillemets) {
        sortie += champ;
        return;
    }
    sortie += '"';
    for (const char c : champ) {
        // A quote inside is doubled: a"b,c comes out as "a""b,c".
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
        // Printable ASCII goes out without being decoded; 0x7F is left to the decoder below.
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            sortie += char(c);
            ++p;
            continue;
        }
        // Each `continue` here goes on with the outer loop; only the default case reaches the
        // decoding.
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
        if (a_echapper(point))
            echappe_u(point);
        else
            sortie.append(reinterpret_cast<const char*>(p), longueur);
        // Moves past the whole sequence, two bytes for an é, so that decoding starts again on a
        // first byte.
        p += longueur;
    }
    sortie += '"';
}

} // namespace

void ajouter_texte(QByteArray& sortie, const EnregistrementJournal& enregistrement)
{
    // For a record found after a cut one, `ligne` starts at its own stamp: the cut bytes are not
    // printed.
    sortie += enregistrement.ligne;
    sortie += '\n';
}

void ajouter_csv(QByteArray& sortie, const EnregistrementJournal& enregistrement)
{
    champ_csv(sortie, enregistrement.horodatage);
    sortie += ',';
    champ_csv(sortie, enregistrement.port);
    sortie += ',';
    champ_csv(sortie, enregistrement.genre);
    sortie += ',';
    // Unescaped before champ_csv looks at it, since a line break or comma that comes out of it
    // needs the quotes.
    champ_csv(sortie, texte_desechappe(enregistrement.texte));
    sortie += "\r\n";
}

void ajouter_json(QByteArray& sortie, const EnregistrementJournal& enregistrement)
{
    sortie += "{\"time\":";
    chaine_json(sortie, enregistrement.horodatage);
    sortie += ",\"port\":";
    chaine_json(sortie, enregistrement.port);
    sortie += ",\"kind\":";
    chaine_json(sortie, enregistrement.genre);
    sortie += ",\"text\":";
    // Unescaped first, or the journal's own backslashes would be escaped a second time. Line feeds
    // come out as \n, which keeps the object on one line.
    chaine_json(sortie, texte_desechappe(enregistrement.texte));
    sortie += "}\n";
}

} // namespace lecture_journal
