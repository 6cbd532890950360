#pragma once

#include "lecture_ligne.h"

#include <QByteArray>

// The records as the command prints them and the window copies and exports them.
namespace lecture_journal {

inline constexpr char ENTETE_CSV[] = "time,port,kind,text\r\n";

// The output formats, appended to `sortie`, line end included. Text: the journal's own line. CSV
// (RFC 4180, after ENTETE_CSV) and JSON (one object a line): the stamp, port and kind as written,
// the text unescaped.
void ajouter_texte(QByteArray& sortie, const EnregistrementJournal& enregistrement);
void ajouter_csv(QByteArray& sortie, const EnregistrementJournal& enregistrement);
void ajouter_json(QByteArray& sortie, const EnregistrementJournal& enregistrement);

} // namespace lecture_journal
