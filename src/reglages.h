#pragma once

#include <QString>
#include <QtGlobal>

// The console's one settings file: QSettings INI at $XDG_CONFIG_HOME/pxr30-hmi/pxr30-hmi.conf.
struct Reglages {
    static constexpr qint64 MIO = 1024 * 1024;

    bool journal_actif = true;
    qint64 journal_max_fichier_octets = 20 * MIO;
    qint64 journal_max_total_octets = 100 * MIO;
    bool reconnexion_automatique = true;
};

namespace reglages {

// $XDG_CONFIG_HOME/pxr30-hmi/pxr30-hmi.conf, ~/.config when the variable is unset or empty.
[[nodiscard]] QString chemin_fichier();

// Reads the file; a missing file or key gives the default, a value that cannot be read gives the
// default and one console line naming the key.
[[nodiscard]] Reglages lire();
[[nodiscard]] Reglages lire(const QString& chemin);

} // namespace reglages
