#pragma once

#include <QByteArray>
#include <QString>

// Cutting the motor's bytes into lines: pure, with no port and no clock.

// Longest line the link keeps waiting for a separator; beyond it the front is delivered as a line.
inline constexpr qsizetype LIGNE_MAX_OCTETS = 4096;

// Cuts the next line out of `tampon` from offset `debut`. Returns false while no line is complete.
// Otherwise moves `debut` past the line and its whole run of separators and sets `ligne` to the
// decoded, stripped text, which may be empty.
[[nodiscard]] bool couper_ligne(const QByteArray& tampon, qsizetype& debut, QString& ligne);

// Decodes UTF-8, dropping every byte that is not part of a valid sequence.
[[nodiscard]] QString decoder_utf8(const char* octets, qsizetype taille);

// The text without the spaces and separators around it (tabs are kept).
[[nodiscard]] QString sans_blancs_de_ligne(const QString& texte);
