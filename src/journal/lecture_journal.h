#pragma once

// Reading the session journal as the console writes it: a folder of days and parts
// (journal-YYYY-MM-DD.log, then .1.log, .2.log...), records "<stamp>\t<port>\t<kind>\t<text>", the
// text escaped. Only Qt Core: the command, the journal window and the find bar share it. Nothing
// here writes, locks or opens anything outside the folder.

#include "lecture_champs.h" // a field's escapes: checked, unescaped
#include "lecture_dossier.h" // the folder: its files' names, LecteurJournal
#include "lecture_filtre.h" // CriteresJournal, FiltreJournal, the bounds of a reading
#include "lecture_ligne.h" // one line as a record: EnregistrementJournal, its stamp, anomalies
#include "lecture_sortie.h" // the text, CSV and JSON formats
