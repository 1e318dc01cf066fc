#pragma once
// What the files of the notes tables editor's logic share (not for other modules).
#include "notes_tables/spQuad.h"
#include "platform/db/Connection.h"

namespace fer::quad {

QString pad(const QString& s, int n);              // cut or blank-padded to n characters
inline QString pad40(const QString& s) { return pad(s, 40); }
bool inUso(const RigaQuad& r);                     // a description or any amount
QString intero(Currency c);                        // "###,###,##0"
QString semplice(Currency c);                      // plain number with a decimal comma
QString percentuale(Currency c);                   // "##.###"
QString dataDi(Currency c);                        // yyyymmdd number as dd/mm/yyyy, empty for 0
db::Connection& cn();                              // the company connection
// Names the section in every wait of the editor's statements for another station, until the
// guard ends.
db::Connection::Awaiting sezioneInAttesa(int anno, int quadro);

} // namespace fer::quad
