#pragma once
// A unit of work on a file whose COMMIT the engine took and could not carry out on the disk
// (the disk gave an error or is full while the engine wrote or synced it): the engine ended
// the unit, but what the file holds of it is not known. On a file in WAL mode the unit's pages
// may stand complete in the file's log although the engine reads past them: the next opening
// of the file after the program stopped (a crash, a power cut, SIGKILL) finds it stored, a
// clean close or a later unit that commits drops it for good.
//
// So, as for a server whose answer never came, the outcome is not known yet
// (unitOutcome() answers Outcome::NotKnown): nothing may be settled as if the unit had not
// been stored until the file has told (Connection::decideFileUnits), and then by what it holds.
// The description says so in the program's words, the engine's own on a detail line.
#include "types/AppError.h"

namespace fer::db {

class CommitNotKnown : public AppError {
public:
    CommitNotKnown(const QString& description, const QString& sql);
};

} // namespace fer::db
