#pragma once
// The saves of the program as a user reaches them on a station (ProgramStation.h): the window
// opened from the main window's menu, an edit made, the save's command clicked:
//  - "prospetto": the notes tables editor of section 3 (from the workbench's "&Modifica"),
//    an amount of table 3.1 typed, "&Salva", then the editor closed;
//  - "rielabora": the same editor, "&Rielabora", then closed;
//  - "elaborazione": the workbench's "&Modifica" of section 3 (computed first when it is
//    not), the editor closed as it opens;
//  - "archivio": "Descrizioni Nota Integrativa", a description typed, "Con&ferma";
//  - "pcee": the post-reform CEE chart, the first item's description typed, "Con&ferma";
//  - "dettaglio": the balance editor's "Dettaglio Conti" of the first item with accounts,
//    an amount typed, "Con&ferma";
//  - "stati": the workbench's statuses, section 7's table "NO", "Con&ferma";
//  - "riclassificazione": "Riclassifica > Bilancio" of company 002's year 2004, an amount of
//    account 040100001 typed, "Con&ferma" (the balance checks answered OK);
//  - "ordine": "Conti d'Ordine", the first account's link cleared, "Conferma";
//  - "registro": "Stampa su Libro Inventari" on a balance document of the year, once the
//    window has counted the pages of its copies, "&Crea";
//  - "cancella": the post-reform CEE chart, its last record, "&Cancella" (answered Yes);
//  - "tassonomia": "Conti d'Ordine" while the taxonomy's new release is not stored: the
//    update asked (answered OK) and run, then the window opens.
#include <QString>
#include <QStringList>
#include <functional>

namespace fer::test {

// The company and the year whose archives a road saves: 001 2025, or 002 2004.
QString roadCompany(const QString& road);
QString roadYear(const QString& road);

// What the road showed besides its save.
struct RoadSeen {
    bool quadShown = false; // the notes tables editor opened
    // What the road's window shows once the save's command has ended, a line a fact (the
    // roads that read after their save): what the test compares with the archive.
    QStringList shown;
    // Asked of the road: a window left to be read again is given its next command (the balance
    // editor's tab changed and back, the notes editor's "&Salva"); what it shows then.
    bool nextCommand = false;
    QStringList after;
};

// Reaches the save of `road` on the open year, runs `beforeTheSave` once the edit is made and
// clicks the save's command; returns once the road's window has taken the click (a modal
// editor closed). A road that cannot be reached is a fatal failure.
void saveThroughTheWindow(const QString& road, const std::function<void()>& beforeTheSave, RoadSeen& seen);

} // namespace fer::test
