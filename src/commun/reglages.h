#pragma once

#include <QString>
#include <QtGlobal>

// The console's one settings file: QSettings INI at $XDG_CONFIG_HOME/pxr30-hmi/pxr30-hmi.conf.
struct Reglages {
    static constexpr qint64 MIO = 1024 * 1024;
    // A journal part holds at least this much, and at most the journal's whole cap.
    static constexpr qint64 JOURNAL_FICHIER_MIN = 64 * 1024;

    bool journal_actif = true;
    qint64 journal_max_fichier_octets = 20 * MIO;
    qint64 journal_max_total_octets = 100 * MIO;
    bool reconnexion_automatique = true;

    // The file these settings were read from, and whether it was there to read.
    QString fichier;
    bool fichier_lu = false;
};

namespace reglages {

// $XDG_CONFIG_HOME/pxr30-hmi/pxr30-hmi.conf, ~/.config when the variable is unset or empty.
[[nodiscard]] QString chemin_fichier();

// Reads the file; a missing file or key gives the default, a value that cannot be read gives the
// default and one console line naming the key. A journal cap outside what the journal can keep
// (a part below JOURNAL_FICHIER_MIN or above the whole cap) is brought inside, with one console line.
[[nodiscard]] Reglages lire();
[[nodiscard]] Reglages lire(const QString& chemin);

} // namespace reglages
