#pragma once

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <tuple>

// The journal files of `dossier`, oldest first (earlier days, then the day's lower parts), found
// by the tests themselves, not by the code under test.
inline QStringList fichiers_dans_l_ordre(const QString& dossier)
{
    static const QRegularExpression motif(QStringLiteral("^journal-(\\d{4}-\\d{2}-\\d{2})(?:\\.(\\d+))?\\.log$"));
    QList<std::tuple<QString, int, QString>> fichiers;
    for (const QString& nom : QDir(dossier).entryList(QDir::Files | QDir::Hidden)) {
        const auto trouve = motif.match(nom);
        if (trouve.hasMatch())
            fichiers.append({trouve.captured(1), trouve.captured(2).toInt(), dossier + u'/' + nom});
    }
    std::sort(fichiers.begin(), fichiers.end());
    QStringList chemins;
    for (const auto& fichier : fichiers)
        chemins << std::get<2>(fichier);
    return chemins;
}

inline QByteArray lire_fichier(const QString& chemin)
{
    QFile fichier(chemin);
    return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray();
}
