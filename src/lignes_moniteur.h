#pragma once

#include <QString>

// The three kinds of monitor line. Received and typed text is escaped: it is shown, never rendered.
namespace lignes_moniteur {

[[nodiscard]] QString rx(const QString& texte);
[[nodiscard]] QString tx(const QString& commande);
[[nodiscard]] QString erreur_non_connecte();

} // namespace lignes_moniteur
