#pragma once
// The company year: the company database's connection, the choice of the company and of
// the fiscal year, and its opening (the run-time state of the year, the documents folder,
// the notes state).
//
// Browsing the companies writes nothing: a company without its database (file or schema)
// lists no years; the database is made only when one of its years is opened.
//
// Company databases: in local mode the file ditt<code>.db of the local archives folder
// (copied from the program folder's ditt000.db when missing, through a temporary name),
// with comune.db attached as "comune"; in server mode the schema ditt<code> of the server
// database (created from the company DDL when missing), searched before "comune". The
// code is checked (letters and digits only) before it becomes part of a name.
//
// An opening either completes or changes nothing: the new year's connection and data are
// read first and take the place of the open year's only when nothing refuses the opening.
// A refused or cancelled choice, and one whose reading failed or was given up (a wait given
// up, past its limit, a lost link), leave the year that was open (connection, run-time state,
// menus) as it was: its own connection is set aside while the chooser moves the company
// connection from company to company, and given back as it was, nothing of it read again.
// With none open, none stays open and no company connection is left. A wait that ends while
// the chosen year's state is read after it took the open year's place leaves no year open,
// and the user is told so. The login's company (utenti) is stored once the chosen year is
// open: a choice that opens nothing leaves it as it was.
#include "platform/db/Connection.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <memory>
#include <optional>

namespace fer {

// The file of a company's database in a local archives folder.
QString CompanyDbFile(const QString& pthLoca, const QString& code);
// Opens a company's database in the archive mode of the configuration, creating it when
// missing, with the common connection's command time-out; throws AppError (a code that is not
// letters and digits among the failures).
std::unique_ptr<db::Connection> OpenCompanyDb(const QString& code);
// Whether the company's database (local file or server schema) is there; throws AppError.
bool CompanyDbExists(const QString& code);

struct ChooserCompany {
    QString code;
    QString name;
};
// The companies the chooser lists, read through `comune`, in the chooser's order.
QVector<ChooserCompany> ChooserCompanies(db::Connection& comune);
// The years of a company's database (parditta), ascending, as texts.
QStringList CompanyYears(db::Connection& ditta);
// The years the chooser lists for a company: the company connection moves to it (ConnDitt)
// and its years are read. A company without a database lists none and leaves no company
// connection; nothing is created. Failures are reported through ErrHndl.
QStringList ChooserYears(const QString& code);

// The company and year the user chose; the window that asks is set by the shell's
// registration (nothing chosen while none is set).
struct DittChoice {
    QString code;
    QString name;
    QString year;
};
using DittChooser = std::function<std::optional<DittChoice>(const QString& title)>;
void SetDittChooser(DittChooser chooser);

// Moves the company connection g_cnDitt to a company (the old one is closed) and sets
// g_fTranDitt. A failure is reported through ErrHndl ("spComDit", "ConnDitt"); true when
// the new connection is open, false when the failure was ignored (no company connection
// then).
bool ConnDitt(const QString& code);

// The company and year choice (the program's SeleDitt).
void SeleDittImpl();
// The company year that was open when the start-up road ran again (a confirmed
// "Configurazione"): the next choice highlights it in the chooser, once.
void OfferYear(const QString& code, const QString& year);

// Opens a company year: true when it is open (g_cDit, g_eDit, g_Annc, g_cnDitt and the
// year's state set, `name` replaced by the registry name when one is found); false when
// it was refused or a failure was ignored, with nothing of the run-time state changed.
bool OpenDitt(const QString& code, QString& name, const QString& year);
// Share capital and capital not yet paid in, from the balance of the year's source.
void LeggISoc(int year);

// The reclassification-source command of the open year (with the store and reload of the
// notes state); nothing without an open year.
void TipoRiclOfYear();

} // namespace fer
