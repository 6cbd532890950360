#pragma once

#include "lecture_ligne.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <utility>

// A record's port and text as the console escapes them: checked, unescaped, and escaped the same
// way for a search.
namespace lecture_journal {

// A text as a record holds it, as the console escapes it: a tab as \t, other C0 controls and DEL
// as \xNN, C1 controls and U+2028/U+2029 as \uNNNN, a backslash as \\.
[[nodiscard]] QByteArray echapper(QStringView texte);
// Appends the unescaped UTF-8 of an escaped field; false (sortie left as it was) on an escape the
// journal never writes.
[[nodiscard]] bool desechapper(QByteArrayView echappe, QByteArray& sortie);
// The record's text, unescaped.
[[nodiscard]] QString texte(const EnregistrementJournal& enregistrement);
// The record's port, unescaped ("-" for none).
[[nodiscard]] QString port(const EnregistrementJournal& enregistrement);

// The unescaped field, in a buffer of the thread's own that keeps its capacity: valid until the
// next call on the same thread. The field itself when it holds no escape.
[[nodiscard]] QByteArrayView texte_desechappe(QByteArrayView echappe);

// Why a field is not as the console escapes it.
enum class VerdictChamp { Bon, Utf8, Interdit };
// A field as the console escapes it: UTF-8, no control, no line or paragraph separator, and only
// the escapes it writes.
[[nodiscard]] VerdictChamp verifier_champ(QByteArrayView champ);

// The code point of the UTF-8 sequence at `p` and its length; a length of 0 when it is not UTF-8.
[[nodiscard]] std::pair<char32_t, int> decoder_utf8(const unsigned char* p, const unsigned char* fin);
[[nodiscard]] bool est_utf8(QByteArrayView octets);
// Whether the console escapes that code point.
[[nodiscard]] bool a_echapper(char32_t c);

} // namespace lecture_journal
