#pragma once

#include "genre_ligne.h"

#include <QString>

#include <optional>

// The monitor's lines of each kind. Received and typed text is escaped: it is shown, never rendered.
namespace lignes_moniteur {

// The text of the red line of a closed link.
inline const QString TEXTE_NON_CONNECTE = QStringLiteral("Port série non connecté");

[[nodiscard]] QString rx(const QString& texte);
[[nodiscard]] QString tx(const QString& commande);
// The red error line with another text behind "Erreur: ".
[[nodiscard]] QString erreur(const QString& texte);
// What the console itself says, in a colour of its own (neither a received line nor an error).
[[nodiscard]] QString info(const QString& texte);
// The line of its kind.
[[nodiscard]] QString ligne(GenreLigne genre, const QString& texte);

// "Impossible d'ouvrir le port <port> : <raison>", the text of a failed choice.
[[nodiscard]] QString texte_echec_ouverture(const QString& port, const QString& raison);
// "Port série non connecté — port <port> : <raison>", the text of a link that closed itself.
[[nodiscard]] QString texte_perte(const QString& port, const QString& raison);

// The text that the rich-text reader shows for `texte`: every run of white space becomes one
// space. Empty when the text holds a character whose handling differs (no-break space,
// paragraph separator): such a line must go through the reader itself.
[[nodiscard]] std::optional<QString> texte_affiche(const QString& texte);

} // namespace lignes_moniteur
