#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A line the motor sent, with when it arrived: the two travel together from the link's reader to
// the monitor and the journal.
struct LigneRecue
{
    QString texte;
    qint64 arrivee_ms = 0; // ms since the epoch: when the read that brought its last byte returned
};

// The texts alone, as the monitor shows them.
[[nodiscard]] inline QStringList textes(const QList<LigneRecue>& lignes)
{
    QStringList resultat;
    resultat.reserve(lignes.size());
    for (const LigneRecue& ligne : lignes)
        resultat.append(ligne.texte);
    return resultat;
}
