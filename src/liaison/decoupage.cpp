#include "decoupage.h"

#include <algorithm>

namespace {

constexpr bool est_separateur(char c) { return c == '\n' || c == '\r'; }
constexpr bool est_suite_utf8(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence at p (at most `reste` bytes), or 0 when the byte at p starts none.
int longueur_sequence(const unsigned char* p, qsizetype reste)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    int longueur = 0;
    unsigned char bas = 0x80;
    unsigned char haut = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        longueur = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        longueur = 3;
        if (c == 0xE0)
            bas = 0xA0; // overlong
        else if (c == 0xED)
            haut = 0x9F; // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        longueur = 4;
        if (c == 0xF0)
            bas = 0x90; // overlong
        else if (c == 0xF4)
            haut = 0x8F; // beyond U+10FFFF
    } else {
        return 0;
    }
    if (reste < longueur || p[1] < bas || p[1] > haut)
        return 0;
    for (int i = 2; i < longueur; ++i) {
        if (!est_suite_utf8(p[i]))
            return 0;
    }
    return longueur;
}

} // namespace

QString sans_blancs_de_ligne(const QString& texte)
{
    auto blanc = [](QChar c) { return c == u' ' || c == u'\r' || c == u'\n'; };
    qsizetype debut = 0;
    qsizetype fin = texte.size();
    while (debut < fin && blanc(texte[debut]))
        ++debut;
    while (fin > debut && blanc(texte[fin - 1]))
        --fin;
    return (debut == 0 && fin == texte.size()) ? texte : texte.sliced(debut, fin - debut);
}

QString decoder_utf8(const char* octets, qsizetype taille)
{
    const auto* p = reinterpret_cast<const unsigned char*>(octets);
    if (std::all_of(p, p + taille, [](unsigned char c) { return c < 0x80; }))
        return QString::fromLatin1(octets, taille);
    QByteArray valides;
    valides.reserve(taille);
    for (qsizetype i = 0; i < taille;) {
        const int longueur = longueur_sequence(p + i, taille - i);
        if (longueur == 0) {
            ++i; // dropped, with no replacement character
            continue;
        }
        valides.append(octets + i, longueur);
        i += longueur;
    }
    return QString::fromUtf8(valides);
}

bool couper_ligne(const QByteArray& tampon, qsizetype& debut, QString& ligne)
{
    const char* d = tampon.constData();
    const qsizetype n = tampon.size();
    const qsizetype limite = std::min(n, debut + LIGNE_MAX_OCTETS);
    qsizetype fin = debut;
    while (fin < limite && !est_separateur(d[fin]))
        ++fin;

    qsizetype suite = fin;
    if (fin < n && est_separateur(d[fin])) {
        while (suite < n && est_separateur(d[suite]))
            ++suite;
    } else if (fin - debut == LIGNE_MAX_OCTETS) {
        // Too long without a separator: deliver the front. The cut goes before a character that
        // would straddle it, judged from the bytes before the cut alone, so the result does not
        // depend on how the bytes were split into reads.
        qsizetype tete = fin - 1;
        for (int pas = 0; pas < 3 && tete > debut && est_suite_utf8(static_cast<unsigned char>(d[tete])); ++pas)
            --tete;
        const auto octet = static_cast<unsigned char>(d[tete]);
        const int longueur = octet >= 0xF0 ? 4 : octet >= 0xE0 ? 3 : octet >= 0xC0 ? 2 : 1;
        if (!est_suite_utf8(octet) && tete + longueur > fin)
            fin = tete;
        suite = fin;
    } else {
        return false; // a partial line waits for more bytes
    }

    ligne = sans_blancs_de_ligne(decoder_utf8(d + debut, fin - debut));
    debut = suite;
    return true;
}
