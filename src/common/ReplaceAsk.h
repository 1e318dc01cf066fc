#pragma once
// Before the program replaces files the user may have open or may not write (the documents it
// makes in the year's folder, the XBRL instance and its trace, the configuration file): the
// files held (platform/os/FileHolds.h) are told, all of a set in one box, before anything of
// the set is replaced.
//  - A file the user may not write stops the set: the box names each one and why, and nothing
//    of the set is replaced.
//  - Files open in LibreOffice are named with who holds each, and the user is asked whether
//    to replace them all the same; the answer offered is "No", which replaces nothing.
// The files replaced all the same are said again in the box that ends the gesture, so that
// whoever has them open closes them without saving over the new ones.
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
    QList<os::FileHold> openAnyway;    // open in LibreOffice, replaced on the user's word
};

// Checks the files `files` (full paths) and asks as above, under the title `title` (the
// product name and the operation: "Ferlano: Generazione Prospetti.").
ReplaceConsent AskReplace(const QStringList& files, const QString& title);

// What the closing box says of the files of `c` replaced while open in LibreOffice (of those,
// only the paths `only` when given; `removed`: they went rather than being replaced), one
// paragraph; empty when there are none.
QString ReplacedWhileOpen(const ReplaceConsent& c, const std::optional<QStringList>& only = std::nullopt,
                          bool removed = false);

// The same said in a box of its own, for a gesture that ends without one.
void TellReplacedWhileOpen(const ReplaceConsent& c, const QString& title);

} // namespace fer
