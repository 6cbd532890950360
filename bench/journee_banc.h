#pragma once

// The benches' journal day, written by the console's own journal class.

#include "journal.h"
#include "ligne_recue.h"
#include "reglages.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

// Two consoles taking turns, five lines a poll each, as a motor streaming at 25 lines a second:
// "SPD 000120 POS 04567" lines, a tenth of them at 120 rpm, one in a thousand an alarm, a command
// now and then.
inline void ecrire_journee(const QString& dossier, int enregistrements)
{
    const qint64 debut = QDateTime(QDate(2026, 12, 16), QTime(6, 0)).toMSecsSinceEpoch();
    qint64 maintenant = debut;
    Reglages reglages; // the default caps: parts of 20 MiB, 100 MiB in all
    std::unique_ptr<Journal> consoles[2];
    for (int i = 0; i < 2; ++i) {
        consoles[i] = std::make_unique<Journal>(reglages, dossier, [&maintenant] { return maintenant; });
        consoles[i]->definir_port(i == 0 ? QStringLiteral("ttyUSB0") : QStringLiteral("ttyUSB1"));
    }
    int ecrits = 0;
    for (int releve = 0; ecrits < enregistrements; ++releve) {
        Journal& journal = *consoles[releve % 2];
        maintenant = debut + qint64(releve / 2) * 200;
        QList<LigneRecue> recues;
        for (int j = 0; j < 5 && ecrits < enregistrements; ++j, ++ecrits) {
            const int n = ecrits;
            const QString texte = n % 1000 == 999 ? QStringLiteral("ALARM OVERLOAD T=%1C").arg(60 + n % 40)
                                                  : QStringLiteral("SPD %1 POS %2")
                                                        .arg(n % 10 == 0 ? 120 : 100 + n % 150, 6, 10, QLatin1Char('0'))
                                                        .arg(n * 7 % 100000, 5, 10, QLatin1Char('0'));
            recues.append({texte, maintenant - 200 + 40 * j});
        }
        journal.noter_recues(recues);
        if (releve % 500 == 0) {
            journal.noter(GenreLigne::Tx, QStringLiteral("$C120"));
            ++ecrits;
        }
        journal.vider();
    }
    consoles[0].reset();
    consoles[1].reset();
}
