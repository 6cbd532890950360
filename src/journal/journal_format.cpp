/*
 * Builds and reads back journal file names, turns instants and texts into tab-separated records,
 * and sums up the records of a batch that were lost. A record goes through ajouter: preparer
 * refreshes the cached text of the minute, then stamp, port, kind and escaped text are appended to
 * the caller's buffer. Redacteur alone keeps state between calls; the free functions work from
 * their arguments. trou_dans reads stamps back out of finished records, so it relies on the layout
 * ajouter writes, where the stamp ends at the first tab.
 */
#include "journal_format.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringEncoder>

#include <algorithm>
#include <cstdlib>

namespace journal_format {

QString nom_fichier(QDate jour, int partie)
{
    const QString date = jour.toString(Qt::ISODate);
    return partie == 0 ? QStringLiteral("journal-%1.log").arg(date)
                       : QStringLiteral("journal-%1.%2.log").arg(date).arg(partie);
}

std::optional<NomFichier> lire_nom(QByteArrayView nom)
{
    static const QRegularExpression motif(QStringLiteral("^journal-(\\d{4}-\\d{2}-\\d{2})(?:\\.(\\d+))?\\.log$"));
    // A cheap test that spares foreign names the conversion and the regular expression.
    if (!nom.startsWith("journal-"))
        return std::nullopt;
    const QRegularExpressionMatch trouve = motif.match(QString::fromLatin1(nom));
    if (!trouve.hasMatch())
        return std::nullopt;
    // The pattern checks digits and not the calendar: 2026-02-30 matches it and is turned down
    // here.
    const QDate jour = QDate::fromString(trouve.captured(1), Qt::ISODate);
    if (!jour.isValid())
        return std::nullopt;
    // Without a part number the second capture is empty and toInt gives 0, the number of the day's
    // first part.
    return NomFichier{jour, trouve.captured(2).toInt()};
}

QByteArray horodatage(const QDateTime& moment)
{
    const int decalage = moment.offsetFromUtc();
    // The sign is written apart, so the division works on the absolute value: -12600 s gives 210
    // minutes, hence "-03:30".
    const int minutes = std::abs(decalage) / 60;
    QByteArray texte = moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1();
    texte += decalage < 0 ? '-' : '+';
    texte += QByteArray::number(minutes / 60).rightJustified(2, '0');
    texte += ':';
    texte += QByteArray::number(minutes % 60).rightJustified(2, '0');
    return texte;
}

QByteArray echapper(QStringView texte)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    QString sortie;
    sortie.reserve(texte.size() + 16);
    for (const QChar caractere : texte) {
        const char16_t c = caractere.unicode();
        if (!a_echapper(c)) {
            sortie += caractere;
        } else if (c == u'\\') {
            sortie += QStringLiteral("\\\\");
        } else if (c == u'\t') {
            sortie += QStringLiteral("\\t");
        } else if (c < 0x20 || c == 0x7F) {
            sortie += QLatin1String("\\x") + QLatin1Char(HEX[c >> 4]) + QLatin1Char(HEX[c & 0xF]);
        } else {
            sortie += QLatin1String("\\u") + QLatin1Char(HEX[c >> 12]) + QLatin1Char(HEX[(c >> 8) & 0xF])
                      + QLatin1Char(HEX[(c >> 4) & 0xF]) + QLatin1Char(HEX[c & 0xF]);
        }
    }
    // Surrogates were copied unit by unit; converting the string as a whole joins each pair into
    // one UTF-8 sequence.
    return sortie.toUtf8();
}

const QByteArray& nom_genre(GenreLigne genre)
{
    static const QByteArray rx = QByteArrayLiteral("RX");
    static const QByteArray tx = QByteArrayLiteral("TX");
    static const QByteArray err = QByteArrayLiteral("ERR");
    static const QByteArray info = QByteArrayLiteral("INFO");
    switch (genre) {
    case GenreLigne::Rx:
        return rx;
    case GenreLigne::Tx:
        return tx;
    case GenreLigne::Erreur:
        return err;
    case GenreLigne::Info:
        break;
    }
    return info;
}

void Redacteur::preparer(qint64 moment)
{
    // Rounds down to the minute before the epoch too, where % gives a negative remainder: 125000
    // gives 120000, and -1 gives -60000.
    const qint64 debut_minute = moment - ((moment % 60000) + 60000) % 60000;
    // The initial -1 is no multiple of 60000, so the first call fills the cache whatever its
    // instant.
    if (debut_minute == debut_minute_)
        return;
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(debut_minute);
    debut_minute_ = debut_minute;
    tete_ = local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:")).toLatin1();
    decalage_ = horodatage(local).right(6);
    jour_ = local.date();
}

QDate Redacteur::jour(qint64 moment)
{
    preparer(moment);
    return jour_;
}

void Redacteur::ajouter(QByteArray& octets, qint64 moment, QByteArrayView port, GenreLigne genre, QStringView texte)
{
    preparer(moment);
    // Between 0 and 59999 since debut_minute_ is rounded down, so two and three digits suffice:
    // 48285 gives "48.285".
    const int dans_minute = static_cast<int>(moment - debut_minute_);
    const int secondes = dans_minute / 1000;
    const int millisecondes = dans_minute % 1000;
    const char fin_horodatage[] = {char('0' + secondes / 10), char('0' + secondes % 10), '.',
                                   char('0' + millisecondes / 100), char('0' + millisecondes / 10 % 10),
                                   char('0' + millisecondes % 10)};
    octets += tete_;
    // The array has no terminating zero, hence the explicit length.
    octets.append(fin_horodatage, sizeof fin_horodatage);
    octets += decalage_;
    octets += '\t';
    octets += port;
    octets += '\t';
    octets += nom_genre(genre);
    octets += '\t';
    if (std::any_of(texte.begin(), texte.end(), [](QChar c) { return a_echapper(c.unicode()); })) {
        octets += echapper(texte);
    } else {
        // Encoded straight into the buffer: no allocation per line.
        QStringEncoder utf8(QStringEncoder::Utf8);
        const qsizetype debut = octets.size();
        // requiredSpace is an upper bound: the buffer grows by that much, then is cut where the
        // encoder stopped.
        octets.resize(debut + utf8.requiredSpace(texte.size()));
        char* fin = utf8.appendToBuffer(octets.data() + debut, texte);
        octets.truncate(fin - octets.constData());
    }
    octets += '\n';
}

namespace {

// The stamp that opens the record beginning at `debut`.
QByteArray horodatage_a(QByteArrayView lot, qsizetype debut)
{
    const qsizetype tab = lot.indexOf('\t', debut);
    return tab < 0 ? QByteArray() : lot.sliced(debut, tab - debut).toByteArray();
}

} // namespace

Trou trou_dans(QByteArrayView lot, qsizetype depuis)
{
    Trou trou;
    const QByteArrayView reste = lot.sliced(std::min(depuis, lot.size()));
    // One line break is one record, because escaping keeps line breaks out of the text.
    trou.lignes = reste.count('\n');
    if (trou.lignes == 0)
        return trou;
    // The last record begins after the line break before the lot's last one.
    const qsizetype derniere = reste.size() < 2 ? 0 : reste.lastIndexOf('\n', reste.size() - 2) + 1;
    trou.debut = horodatage_a(reste, 0);
    // With a single record the search finds no earlier line break, -1 + 1 gives 0, and both stamps
    // are the same.
    trou.fin = horodatage_a(reste, derniere);
    return trou;
}

Trou joindre(const Trou& avant, const Trou& apres)
{
    // An empty hole has no stamps, so it must not lend its own to the result.
    if (avant.vide())
        return apres;
    if (apres.vide())
        return avant;
    return Trou{avant.lignes + apres.lignes, avant.debut, apres.fin};
}

QByteArray enregistrement_trou(const Trou& trou)
{
    // Meant for a hole that is not empty: otherwise the record would open without a stamp.
    return trou.debut + "\t-\t" + nom_genre(GenreLigne::Erreur) + "\tErreur: journal : "
           + QByteArray::number(trou.lignes) + " lignes non écrites du " + trou.debut + " au " + trou.fin
           + '\n';
}

} // namespace journal_format
