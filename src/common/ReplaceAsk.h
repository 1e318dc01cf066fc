#pragma once
// Before the program replaces or deletes files the user may have open or may not write (the
// documents it makes in the year's folder, the XBRL instance and its trace, the configuration
// file; the documents the user deletes): the files held (platform/os/FileHolds.h) are told,
// all of a set in one box, before anything of the set is replaced or deleted.
//  - A file the user may not write is never replaced nor deleted: the box names each one and
//    why. A set to replace is then left whole; of a set to delete, the others may go.
//  - Files whose LibreOffice lock file stands beside them are named with what the lock file
//    says (who opened each, and when), never as surely open: a lock may outlive its LibreOffice.
//    One of this computer whose LibreOffice no longer runs is said to look left over, and goes
//    with the user's Yes. The user is asked whether to go on all the same; a replacement offers
//    "No", which replaces nothing.
// The files replaced all the same while they may still be open are said again in the box that
// ends the gesture, so that whoever has them open closes them without saving over the new ones.
//
// Nothing throws.
#include "platform/os/FileHolds.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace fer {

struct ReplaceConsent {
    bool go = true;                    // false: nothing of the set may be replaced (the user was told)
    QList<os::FileHold> openAnyway;    // may be open in LibreOffice, replaced on the user's word
};

// Checks the files `files` (full paths) and asks as above, under the title `title` (the
// product name and the operation: "Ferlano: Generazione Prospetti.").
ReplaceConsent AskReplace(const QStringList& files, const QString& title);

// What the closing box says of the files of `c` replaced while they may be open in LibreOffice
// (of those, only the paths `only` when given; `removed`: they went rather than being
// replaced), one paragraph; empty when there are none.
QString ReplacedWhileOpen(const ReplaceConsent& c, const std::optional<QStringList>& only = std::nullopt,
                          bool removed = false);

// The same said in a box of its own, for a gesture that ends without one.
void TellReplacedWhileOpen(const ReplaceConsent& c, const QString& title);

// What a deletion left in the folder.
struct Deletion {
    bool refused = false; // the user answered No: nothing was deleted
    QStringList removed;  // the files that went (or were gone already)
    QStringList left;     // the files that stay: the user may not write them, or the disk refused
};

// Deletes the files `files` (full paths of one folder) at the user's request, under the title
// `title`: the files held are told as above, before the question `question` ("Sei sicuro di
// voler cancellare i documenti esistenti (Word)?"), which alone is asked when none is held
// (none asked when the user may write none of them: the box says why). On Yes the files that
// the user may write go, with the lock files beside them that are left over (another's lock,
// perhaps live, stays for its LibreOffice to remove). A file that the disk refuses to remove
// is told in one box with what the folder holds then.
Deletion DeleteAsked(const QStringList& files, const QString& question, const QString& title);

} // namespace fer
