// libFuzzer target: arbitrary bytes from the motor, arriving in arbitrary reads, cut into lines.
// Input: byte 0 gives how many read lengths follow (0 to 15), each next byte one length (1 to 256,
// used in turn); the rest is what the motor sends.

#include "decoupage.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

void exiger(bool condition)
{
    if (!condition)
        std::abort();
}

// Cuts every complete line out of `tampon`, as a poll does, and checks each line.
void couper_tout(QByteArray& tampon, QStringList& lignes)
{
    qsizetype debut = 0;
    QString ligne;
    while (couper_ligne(tampon, debut, ligne)) {
        exiger(!ligne.contains(u'\r') && !ligne.contains(u'\n'));
        exiger(!ligne.startsWith(u' ') && !ligne.endsWith(u' '));
        if (!ligne.isEmpty())
            lignes.append(ligne);
    }
    tampon.remove(0, debut);
    exiger(tampon.size() < LIGNE_MAX_OCTETS); // memory stays bounded
}

// An independent check of well-formed UTF-8: Qt's decoder, with its replacement characters counted
// against those the bytes spell out themselves.
bool utf8_valide(const QByteArray& octets)
{
    QStringDecoder decodeur(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texte = decodeur.decode(octets);
    return !decodeur.hasError() && texte.count(QChar::ReplacementCharacter) == octets.count("\xef\xbf\xbd");
}

QString sans_espaces(QString texte)
{
    return texte.remove(u' ');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    if (taille == 0)
        return 0;
    const std::size_t nombre = donnees[0] % 16;
    if (taille < 1 + nombre)
        return 0;
    QList<qsizetype> longueurs;
    for (std::size_t i = 0; i < nombre; ++i)
        longueurs.append(qsizetype(donnees[1 + i]) + 1);
    if (longueurs.isEmpty())
        longueurs.append(1 << 30);
    const QByteArray flux(reinterpret_cast<const char*>(donnees + 1 + nombre), qsizetype(taille - 1 - nombre));

    // In reads of the given lengths.
    QByteArray tampon;
    QStringList lignes;
    qsizetype position = 0;
    for (qsizetype i = 0; position < flux.size(); ++i) {
        const qsizetype longueur = std::min(longueurs.at(i % longueurs.size()), flux.size() - position);
        tampon.append(flux.constData() + position, longueur);
        position += longueur;
        couper_tout(tampon, lignes);
    }

    // In one read: the same lines and the same rest.
    QByteArray tampon_entier = flux;
    QStringList lignes_entier;
    couper_tout(tampon_entier, lignes_entier);
    exiger(lignes == lignes_entier);
    exiger(tampon == tampon_entier);

    // The content between separators, in order, apart from spaces and invalid UTF-8.
    QString attendu;
    qsizetype debut = 0;
    for (qsizetype i = 0; i <= flux.size(); ++i) {
        if (i == flux.size() || flux.at(i) == '\r' || flux.at(i) == '\n') {
            attendu += sans_espaces(decoder_utf8(flux.constData() + debut, i - debut));
            debut = i + 1;
        }
    }
    const QString obtenu = sans_espaces(lignes.join(QString()) + decoder_utf8(tampon.constData(), tampon.size()));
    exiger(obtenu == attendu);

    // The decoder against Qt's: the same text for valid UTF-8, and never a replacement character
    // that the bytes did not hold themselves.
    const QString decode = decoder_utf8(flux.constData(), flux.size());
    if (utf8_valide(flux))
        exiger(decode == QString::fromUtf8(flux));
    if (!flux.contains("\xef\xbf\xbd"))
        exiger(!decode.contains(QChar::ReplacementCharacter));
    return 0;
}
