#pragma once
// The XBRL instance of the open company year: the logic of the export window frmBilX.
//
// One run (CreaXBRL) loads the elements of the chosen taxonomy release that fit the
// year's chart variant and form (XbrlTass), writes the header, contexts, unit and company
// facts (XbrlTest), adds the CEE items (XbrlVoci) and the memorandum accounts (StamOrdi)
// into the leaf elements, rolls the leaves up into the totals and copies the totals back
// (XbrlTota), then writes one fact per leaf and year with an amount, and the trace.
//
// The element tables are sparse: one hash per group (0 balance sheet, 1 income statement,
// 2 memorandum accounts) keyed by the element id, with the ids of each group in ascending
// order for the walks and an index by name for the lookups.
//
// The instance (UTF-8 with a byte-order mark, CR LF) and the trace (UTF-8, CR LF) are written
// as one set (platform/os/FileSet.h, publishTogether): both whole and synced under temporaries
// beside them, then given their names, the instance first, and the folder synced once. A cancelled or
// failed run leaves the files of an earlier run as they were; a disk that refuses the trace
// its name once the instance has its own leaves the trace of the earlier run, and the words
// say so. A run stopped between the two renames is finished by the next run as it starts;
// what it cannot bring in line is said where that run's words say what the folder keeps.
// The disk's refusals are told in one box in its own words.
//
// Warnings go through the prompt service with the window's caption; other failures of the
// run's steps go to ErrHndl ("frmBilX", "CreaXBRL" or "StamOrdi"). No widget is used here: the
// window passes its progress display, its yield and its button states as callbacks.
#include "platform/os/DiskFault.h"
#include "types/Currency.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <functional>
#include <optional>

namespace fer {

// One leaf element (tipo_tassonomia "P").
struct VoceTass {
    QString DesVoce;
    Currency ImpPrec;
    Currency ImpAttu;
};

// One total element (tipo_tassonomia "C").
struct TotaTass {
    QString DesTota;
    qint32 IdPadre = 0;
    qint16 OpeTota = 0;
    Currency ImpPrec;
    Currency ImpAttu;
    bool fToccato = false; // some leaf reached it during the roll-up
};

// The elements of one group of one kind: entries by id, the ids in ascending order, the
// smallest id of each name, and the bounds of the ids stored (9999999 and 0 when none).
template <class T>
struct TassGroup {
    QHash<qint32, T> voci;
    QVector<qint32> ids;
    QHash<QString, qint32> perNome;
    qint32 Min = 9999999;
    qint32 Max = 0;

    // The entry of an id that holds an element (a name), or nullptr.
    T* find(qint32 id);
};

// Where the run shows its progress; every member may stay empty.
struct XbrlProgress {
    std::function<void(const QString&)> label;       // lblProg's text
    std::function<void(int minimum, int maximum)> range;
    std::function<void(int)> value;
    std::function<void()> show;                      // bring to front, show, refresh
    std::function<void()> hide;                      // hide and release
};

// The form word of the schema and of the scenario: "ese", "abb" or "abbsemp".
QString XbrlForma(const QString& fAbb, const QString& forma);
// Whether a text is a valid XML name without a colon (an element's local name).
bool IsXmlNcName(const QString& name);
// A text as XML character data or attribute value (& < > " ' as references).
QString XmlEscape(const QString& text);
// The VAT number that names the files: trimmed, letters and digits only; empty otherwise.
QString XbrlPartitaIva(const QString& pIva);
// The message for a VAT number that cannot name the instance.
QString XbrlPartitaIvaErrata(const QString& pIva);

// The taxonomy's namespace base and entity-identifier scheme (settings of the
// installation, section "XBRL", keys "XbrlBase" and "XbrlIdent"; delivered value
// "http://www.infocamere.it" for both).
void XbrlSettings(QString& base, QString& ident);
QString XbrlBase();
// The query of the links of a chart's items to a release's elements, by item; bound: the
// chart year, the chart variant and the release date.
QString XbrlLinksSql();

class XbrlExport {
public:
    enum class Outcome { Refused, Cancelled, Written, NotWritten };

    // Inputs of the window.
    QDate dTass = QDate(2011, 1, 4); // release
    QString txtData;                  // the balance date as typed (dd/mm/yyyy)
    QString sOrdi = QStringLiteral("S");
    QString sSLiq = QStringLiteral("false"), sSUni = QStringLiteral("false"), sSDir = QStringLiteral("false");
    QString txtSDir;
    bool fAnnu = false;
    QString caption; // title of the messages

    // Hooks of the window.
    XbrlProgress progress;
    std::function<void()> yield;              // lets the window's events run
    std::function<void(bool running)> running; // button states: running or idle

    // The run. Refused: a check failed (message shown); Cancelled: "Annulla" pressed;
    // Written: both files in place (message shown); NotWritten: a step failed and was
    // ignored, no item of the year's balance reached an element of the release, or the disk
    // refused the files: nothing written (message shown).
    Outcome CreaXBRL();

    // The steps of the run, in the order CreaXBRL calls them; public for the tests.
    void XbrlTass();
    qint32 CercVoce(int group, const QString& name);
    qint32 CercTota(int group, const QString& name);
    void SommVoce(int group, qint32 id, Currency current, Currency previous, const QString& operation);
    void XbrlTest();
    void XbrlVoci();
    void StamOrdi();
    void XbrlTota();
    void XbrlFatti(); // the facts and the trace lines

    // State of the run.
    QDate dBila;
    std::array<TassGroup<VoceTass>, 3> TabeVoci;
    std::array<TassGroup<TotaTass>, 3> TabeTota;
    qint32 LimVoce = 0, LimTota = 0;
    QString sContPre, sInizPre, sFinePre, sContAtt, sInizAtt, sFineAtt;
    QByteArray stXbrl;  // the instance's text (UTF-8)
    QByteArray stTrace; // the trace's text (UTF-8)
    // Items of the year's balance with an amount, and the amounts of items added into a
    // leaf of the release (by XbrlVoci).
    int nVociImporto = 0, nVociCollegate = 0;

    // The file names of the open year (empty when the VAT number cannot name them).
    static QString instancePath();
    static QString tracePath();
    // What follows the words of an instance written when its trace `trace` did not take its
    // name (`why`): the earlier run's trace stays (`hadTrace`), or there is none.
    static QString MsgTracciaNonScritta(const QString& trace, const os::DiskFault& why, bool hadTrace);

private:
    void warn(const QString& text);
    // The smallest id of a name in a group's index, or 0 after the warning.
    qint32 cerca(const QHash<QString, qint32>* perNome, const QString& name, const QString& warning);
    void setDates();
    void label(const QString& text);
    void range(int minimum, int maximum);
    void value(int v);
    // What writing the files left: neither in place (`notSaved`: the words, what failed in
    // the disk's words and what the folder keeps); the instance in place and the trace's name
    // refused (`traceKept`, `hadTrace`: it holds the earlier run's trace); or both in place and
    // their folder's sync failed (`notSure`).
    struct Saved {
        QString notSaved;
        os::DiskFault traceKept;
        bool hadTrace = false;
        os::DiskFault notSure;
    };
    // Writes the instance and the trace.
    Saved writeFiles();
    // Of the instance and the trace, those that hold a file older than the other, which a run
    // stopped between their renames left and this run's start could not bring in line.
    QStringList m_older;
    // Why no item of the year's balance reached an element of the release.
    QString senzaVoci() const;
};

} // namespace fer
