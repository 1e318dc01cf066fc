/*
 * Opens the notes of a year: it joins the section list of NOTA.CFG, the year's balance items and a
 * fixed-position state record into one status per section, then writes the record back. The record
 * is the notades row with quadro 0: positions 1-20 hold the tables' letters, 21-40 the comments',
 * 60 the source, 61 the form, 62 the definition flag, 63-70 its date and 71-80 its user. Opening
 * resets the globals, parses the record, marks sections from the balance, applies the stored
 * letters and stores the result; each step relies on globals set before it. Updates of an existing
 * record go through StoreStatNota.
 */
#include "shell/spNota.h"

#include "common/Conversions.h"
#include "common/FormRegistry.h"
#include "common/WaitWindow.h"
#include "common/prompt/Prompt.h"
#include "platform/db/ConnectionLost.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/ReadOnlyCopy.h"
#include "platform/os/SmallFile.h"
#include "types/AppError.h"
#include "types/Product.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>

namespace fer {
namespace {

QString yearKey() { return g_Annc.trimmed(); }
// A g_Annc that is blank or not a number gives year 0.
int yearNumber() { return yearKey().toInt(); }

// One character of a text, positions from 1; a null character beyond its end.
QChar at(const QString& text, int position) { return position <= text.size() ? text.at(position - 1) : QChar(); }
// StatNotaRecord chops trailing blanks, so a position may lie beyond the end of a valid record;
// the caller says what that means.
QString charOr(const QString& text, int position, const QString& missing) {
    return position <= text.size() ? QString(text.at(position - 1)) : missing;
}
// An empty flag must become a blank, or every later position of the record would shift left by
// one.
QString oneChar(const QString& flag) { return flag.left(1).leftJustified(1, u' '); }

// The items of a comma-separated text file: an item in double quotes loses them and may
// hold commas (two double quotes inside stand for one); a line end ends an item.
QStringList csvItems(QTextStream& in) {
    // The items of all lines go into one list, so the four items of a section may be spread over
    // several lines.
    QStringList items;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.trimmed().isEmpty()) continue;
        QString item;
        bool quoted = false;
        bool wasQuoted = false;
        bool blank = true; // the item holds blanks only (kept as the line is read: one pass)
        // For example A, "b, ""c""" ,d gives three items: A, then b, "c" with its comma and inner
        // quotes, then d. The blank before the opening quote is dropped by the clear, the one
        // after the closing quote because wasQuoted is set.
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (quoted) {
                if (c == u'"') {
                    if (i + 1 < line.size() && line.at(i + 1) == u'"') {
                        item += u'"';
                        blank = false;
                        ++i;
                    } else {
                        quoted = false;
                    }
                } else {
                    item += c;
                    blank = blank && c.isSpace();
                }
            } else if (c == u'"' && blank) {
                quoted = wasQuoted = true;
                item.clear();
            } else if (c == u',') {
                items << (wasQuoted ? item : item.trimmed());
                item.clear();
                wasQuoted = false;
                blank = true;
            } else if (!wasQuoted) {
                item += c;
                blank = blank && c.isSpace();
            }
        }
        // The line's end closes the last item, even inside an open quote. A comma at the end of a
        // line therefore adds an empty item, which counts towards the four of a section.
        items << (wasQuoted ? item : item.trimmed());
    }
    return items;
}

// The names in the company-year folder that `pattern` matches, of the kinds `filters` lists.
QStringList entriesLike(const QString& pattern, QDir::Filters filters) {
    // An empty path would make QDir list the current directory, and documents found there would
    // count as the year's.
    if (g_PthEser.trimmed().isEmpty()) return {};
    return QDir(g_PthEser).entryList({pattern}, filters, QDir::Name);
}

bool documentLike(const QString& pattern) {
    return !entriesLike(pattern, QDir::Files).isEmpty();
}

struct StoredRecord {
    bool exists = false;
    int riga = 0;
    bool isNull = false;
    QString text; // empty when null
};

// Returns the row with the lowest riga. The riga is kept because the update names it, and isNull
// because LeggNota treats a null text and an empty one differently.
StoredRecord readStored(db::Connection& cn) {
    db::Recordset rs = cn.openRecordset(
        QStringLiteral("SELECT riga, des_riga FROM notades WHERE anno = ? AND quadro = 0 ORDER BY riga"),
        {yearNumber()});
    StoredRecord r;
    if (rs.eof()) return r;
    r.exists = true;
    r.riga = rs.value(0).toInt();
    r.isNull = rs.field(1).isNull();
    r.text = r.isNull ? QString() : rs.value(1).toString();
    return r;
}

// Inserts the state row of the year; a row another user inserted meanwhile is no failure.
// The program's own record, made as the notes are read: no change of the user's.
void insertStored(db::Connection& cn, const QString& text) {
    const db::Connection::OwnRecords own(cn);
    try {
        cn.execute(QStringLiteral("INSERT INTO notades (anno, quadro, riga, des_riga) VALUES (?, 0, 1, ?)"),
                   {yearNumber(), text});
    } catch (const AppError&) {
        // The failed insert is forgiven only when the row can now be read; otherwise the first
        // error goes on to the caller.
        if (!readStored(cn).exists) throw;
    }
}

void setItemEnabled(MainWindowLink* m, const char* name, bool on) {
    if (QAction* a = m->menuItem(QString::fromLatin1(name))) a->setEnabled(on);
}

RiclChooser& riclChooser() {
    static RiclChooser c;
    return c;
}

bool isForm(const QString& f) {
    return f == QLatin1String("O") || f == QLatin1String("A") || f == QLatin1String("C");
}

// The form of the statements of a year whose state record names none (its notes never
// opened): the company's, as the nearest of its other years names it (an earlier year before
// a later one); without one, the variant of the CEE chart the year's balance is laid on: "O"
// when every item with an amount is an elementary item of the ordinary chart, else "A" when
// every one is an item of the abbreviated chart (whose groups carry amounts of their own),
// else "O"; nothing for a year without a balance.
QString formOfCompanyOrChart() {
    db::Connection& cn = connByFlag(QStringLiteral("D"));
    const int year = yearNumber();
    QString before, after;
    db::Recordset years = cn.openRecordset(
        QStringLiteral("SELECT anno, des_riga FROM notades WHERE quadro = 0 AND anno <> ? ORDER BY anno, riga"), {year});
    for (; !years.eof(); years.moveNext()) {
        if (years.field(1).isNull()) continue;
        const QString f = charOr(years.value(1).toString(), 61, QString());
        if (!isForm(f)) continue;
        // Years come in ascending order, so `before` is overwritten up to the nearest earlier
        // year, while `after` keeps the first later one. For 2010, with "O" in 2006, "A" in 2008
        // and "C" in 2012, the result is "A".
        if (years.value(0).toInt() < year) before = f;
        else if (after.isEmpty()) after = f;
    }
    if (!before.isEmpty()) return before;
    if (!after.isEmpty()) return after;

    auto key = [](const db::Recordset& r, int from) {
        QStringList k;
        for (int i = from; i < from + 5; ++i) k << (r.field(i).isNull() ? QString() : r.value(i).toString().trimmed());
        // Null, blank and zero numbers must give the same key in the chart and in the balance:
        // section 1, title B, subtitle 2 and two nulls become "1 B 2 0 0".
        if (k[2].isEmpty()) k[2] = QStringLiteral("0");
        if (k[3].isEmpty()) k[3] = QStringLiteral("0");
        if (k[4].isEmpty()) k[4] = QStringLiteral("0");
        return k.join(u' ');
    };
    QSet<QString> ordinary, abbreviated;
    db::Recordset chart = cn.openRecordset(
        QStringLiteral("SELECT abbreviato, sezione, titolo, sotto_titolo, progressivo, sub_progressivo, sub_totale "
                       "FROM pdccee WHERE anno = ?"),
        {g_AnnoCee});
    for (; !chart.eof(); chart.moveNext()) {
        if (chart.value(0).toString().trimmed() == QLatin1String("A")) abbreviated.insert(key(chart, 1));
        else if (chart.value(6).toString().trimmed() == QLatin1String("N")) ordinary.insert(key(chart, 1));
    }
    bool any = false, allAbbreviated = true, allOrdinary = true;
    db::Recordset items = cn.openRecordset(
        QStringLiteral("SELECT sezione, titolo, sotto_titolo, progressivo, sub_progressivo FROM bilcee WHERE anno = ? "
                       "AND (COALESCE(importo1, 0) <> 0 OR COALESCE(importo2, 0) <> 0 OR COALESCE(importo3, 0) <> 0 "
                       "OR COALESCE(importo4, 0) <> 0)"),
        {year});
    for (; !items.eof(); items.moveNext()) {
        const QString k = key(items, 0);
        any = true;
        allAbbreviated = allAbbreviated && abbreviated.contains(k);
        allOrdinary = allOrdinary && ordinary.contains(k);
    }
    // Both flags start true and would stay so without any row, so this test comes first. After it,
    // a balance that fits both charts, or neither, gives "O".
    if (!any) return QString();
    return !allOrdinary && allAbbreviated ? QStringLiteral("A") : QStringLiteral("O");
}

} // namespace

QVector<QuadNota> ReadNotaCfg(const QString& path) {
    if (!QFileInfo::exists(path))
        throw AppError(ErrFileNotFound,
                       QStringLiteral("Il file dell'elenco dei quadri della nota \"") + QDir::toNativeSeparators(path) +
                           QStringLiteral("\" non esiste."),
                       productName());
    const os::SmallFile f = os::readSmallFile(path, os::kMaxConfigBytes);
    if (!f.ok())
        throw AppError(ErrPathNotFound,
                       QStringLiteral("Il file \"") + QDir::toNativeSeparators(path) +
                           QStringLiteral("\" non è leggibile: ") + f.refusal + QLatin1Char('.'),
                       productName());
    QTextStream in(f.bytes);
    in.setEncoding(QStringConverter::Utf8);
    const QStringList items = csvItems(in);
    // The loop below takes whole groups of four and would silently drop a remainder.
    if (items.size() % 4 != 0)
        throw AppError(62, QStringLiteral("Il file \"") + QDir::toNativeSeparators(path) +
                               QStringLiteral("\" termina con un quadro incompleto (servono quattro voci per quadro)."),
                       productName());
    // Element 0 is an unused placeholder, so that an index equals its section number: 80 items
    // give a list of 21 entries and 20 sections.
    QVector<QuadNota> list(1);
    for (qsizetype i = 0; i + 3 < items.size(); i += 4)
        list << QuadNota{items[i].toUpper(), items[i + 1].toUpper(), items[i + 2], items[i + 3]};
    // More than 20 sections are accepted, but the state record has room for the letters of the
    // first 20 only.
    if (list.size() - 1 < 20)
        throw AppError(62, QStringLiteral("Il file \"") + QDir::toNativeSeparators(path) + QStringLiteral("\" elenca ") +
                               QString::number(list.size() - 1) + QStringLiteral(" quadri: ne servono 20."),
                       productName());
    return list;
}

// Must run before ParsNota, which leaves g_dDefn alone when the record holds no eight-digit date
// and g_fAbb alone when the form is unknown. Without this reset the values of the year opened
// before would remain.
void InitNota() {
    g_fRic = QStringLiteral("X");
    g_Forma = QStringLiteral("O");
    g_fAbb = QStringLiteral("O");
    g_fDefn = QStringLiteral("N");
    g_dDefn = QString(10, u' ');
    g_uDefn = LoginOfRecord(g_Login);
}

// The result has exactly ten characters: a login of three gets seven blanks, one of twelve loses
// its last two. Comparisons with a trimmed user must trim this too.
QString LoginOfRecord(const QString& login) { return login.left(10).leftJustified(10, u' '); }

void LeggNota(QString& text) {
    text.clear();
    db::Connection& cn = connByFlag(QStringLiteral("D"));
    StoredRecord r = readStored(cn);
    if (!r.exists) {
        insertStored(cn, QString::fromLatin1(kStatNotaDefault));
        // Read again rather than assumed, since another station may have inserted the row first
        // with a different text.
        r = readStored(cn);
    }
    if (!r.exists) return;
    // A null record takes the default text, but an empty one is returned empty; ParsNota then
    // reads each missing position with its own fallback.
    text = r.isNull ? QString::fromLatin1(kStatNotaDefault) + QString(40, u' ') : r.text;
}

void ParsNota(const QString& text) {
    const QString fRic = charOr(text, 60, QString()).trimmed();
    g_fRic = fRic.isEmpty() ? QStringLiteral("X") : fRic;
    g_Forma = charOr(text, 61, QStringLiteral(" "));
    if (g_Forma == QLatin1String("O"))
        g_fAbb = QStringLiteral("O");
    else if (g_Forma == QLatin1String("A") || g_Forma == QLatin1String("C"))
        g_fAbb = QStringLiteral("A");
    g_fDefn = charOr(text, 62, QStringLiteral(" "));
    g_uDefn = text.mid(70, 10).trimmed();
    const QString date = text.mid(62, 8);
    static const QRegularExpression digits(QStringLiteral("^[0-9]{8}\\z"));
    // The stored order is month, day, year: "03152010" becomes "15/03/2010". Only the digits are
    // tested here, not whether the day exists.
    if (digits.match(date).hasMatch())
        g_dDefn = date.mid(2, 2) + u'/' + date.left(2) + u'/' + date.mid(4, 4);
}

// Gives 40 letters, the tables' first and then the comments', each the first non-blank character
// of a status: "SI" gives S, "OK" O, "WORD" W, "--" a dash. ApplyStatus reads these letters back,
// so the first letter of a status is part of the stored format.
QString StatNotaLetters() {
    QString letters;
    for (int part = 0; part < 2; ++part) {
        for (int i = 1; i <= 20; ++i) {
            QString status;
            // A section the list lacks gives a blank, which keeps the later letters in their
            // places.
            if (i <= g_nQuad && i < g_QuadNota.size())
                status = part == 0 ? g_QuadNota[i].StaPros : g_QuadNota[i].StaComm;
            status.remove(u' ');
            letters += status.isEmpty() ? QChar(u' ') : status.at(0);
        }
    }
    return letters;
}

// Always eight characters, so that the user stays at position 71. "5/3/2010" gives "03052010";
// "31/02/2010", which is no real day, gives eight blanks.
QString StatNotaDate(const QString& ddmmyyyy) {
    const QString t = ddmmyyyy.trimmed();
    static const QRegularExpression dmy(QStringLiteral("^([0-9]{1,2})/([0-9]{1,2})/([0-9]{4})\\z"));
    const QRegularExpressionMatch m = dmy.match(t);
    if (!m.hasMatch()) return QString(8, u' ');
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    if (!d.isValid()) return QString(8, u' ');
    return d.toString(QStringLiteral("MMddyyyy"));
}

QString StatNotaRecord(const QString& letters, const QString& fRic, const QString& forma, const QString& fDefn,
                       const QString& date, const QString& user) {
    // 40 letters and 19 blanks put the source at position 60. Each part but the last is padded to
    // its width, because readers find the fields by position alone.
    QString record = letters.left(40).leftJustified(40, u' ') + QString(19, u' ') + oneChar(fRic) + oneChar(forma) +
                     oneChar(fDefn) + date.left(8).leftJustified(8, u' ') + user.left(10);
    while (record.endsWith(u' ')) record.chop(1);
    return record;
}

// Stores with no lock held between read and write: the update repeats the old text in its
// condition, and no changed row means that someone else wrote first. The record is then read and
// built again, up to five times, so `build` must bear repeated calls. False means no row, or a
// build that refused.
bool StoreStatNota(const std::function<std::optional<QString>(const QString& stored)>& build) {
    db::Connection& cn = connByFlag(QStringLiteral("D"));
    // The record's row may be held by another station's save of a section (its statuses).
    const db::Connection::Awaiting awaiting(
        cn, QStringLiteral("Lo stato della Nota Integrativa dell'esercizio %1 è in registrazione su un'altra "
                           "postazione.")
                .arg(yearKey()));
    for (int attempt = 0; attempt < 5; ++attempt) {
        try {
            const StoredRecord r = readStored(cn);
            if (!r.exists) return false;
            const std::optional<QString> record = build(r.text);
            if (!record) return false;
            // Stored as it is: nothing to write (on a file no wait for another station's lock).
            if (*record == r.text) return true;
            // COALESCE lets a null record match the empty text that readStored gives for it; a
            // plain comparison with null would never be true.
            cn.execute(QStringLiteral("UPDATE notades SET des_riga = ? WHERE anno = ? AND quadro = 0 AND riga = ? "
                                      "AND COALESCE(des_riga, '') = ?"),
                       {*record, yearNumber(), r.riga, r.text});
            if (cn.rowsAffected() > 0) return true;
        } catch (const db::ConnectionLost& e) {
            throw e.asUnsaved(); // read or written, the record was not stored
        }
    }
    throw AppError(ErrDatabase,
                   QStringLiteral("Lo stato della nota integrativa dell'esercizio ") + yearKey() +
                       QStringLiteral(" viene modificato da un altro utente: riprovare."),
                   productName());
}

void WritNota() {
    const QString letters = StatNotaLetters();
    // The definition (flag, date and user) is kept as stored: only the definition dialog
    // writes it, so neither a change it did not store nor another user's definition is
    // overwritten here.
    StoreStatNota([&](const QString& stored) -> std::optional<QString> {
        // On a short stored record mid returns less or nothing, and StatNotaRecord pads the date
        // again. The letters are taken once outside, as they do not depend on the stored text.
        return StatNotaRecord(letters, g_fRic, g_Forma, charOr(stored, 62, QStringLiteral(" ")), stored.mid(62, 8),
                              stored.mid(70, 10));
    });
}

namespace {

// The year's notes opened on the sections of `list` (the notes' settings already reset).
void openNotaSections(const QVector<QuadNota>& list) {
    // List and count must be in place before VeriQuad, because MarkQuad checks its indexes against
    // both.
    g_QuadNota = list;
    g_nQuad = int(list.size()) - 1;

    QString text;
    LeggNota(text);
    // An empty record (a row created empty) reads as a blank one: the defaults and the
    // statuses of NOTA.CFG apply, and the year opens.
    g_AnnoCee = yearNumber() > 2003 ? 9999 : 2003;
    ParsNota(text);
    // A year whose record names no form takes the company's (or its chart's), and keeps it.
    if (!isForm(g_Forma)) {
        const QString form = formOfCompanyOrChart();
        if (!form.isEmpty()) {
            g_Forma = form;
            g_fAbb = form == QLatin1String("O") ? QStringLiteral("O") : QStringLiteral("A");
        }
    }
    // VeriQuad sets "SI" where the balance has amounts, and ApplyStatus then turns "SI" into "OK"
    // or "WORD". In the opposite order the stored progress would be overwritten by "SI".
    VeriQuad();
    for (int i = 1; i <= 20 && i <= g_nQuad; ++i)
        ApplyStatus(g_QuadNota[i], at(text, i), at(text, 20 + i), [i] { return TablesDocumentExists(i); },
                    [i] { return CommentDocumentExists(i); });

    if (MainWindowLink* m = mainWindowLink()) {
        for (const char* name : {"mnuFile", "mnuArch", "mnuBila", "mnuNota", "mnuServ", "mnuWindow", "mnuHelp"})
            setItemEnabled(m, name, true);
        // Any other source leaves these two menu items as they were.
        if (g_fRic == QLatin1String("W") || g_fRic == QLatin1String("X")) {
            const bool on = g_fRic == QLatin1String("W");
            setItemEnabled(m, "mnuArchRicl", on);
            setItemEnabled(m, "mnuRicl", on);
        }
    }
    WritNota();
}

} // namespace

void OpenNota() {
    // The reset comes before the file is read: if NOTA.CFG is refused, the defaults stand, while
    // g_QuadNota and g_nQuad keep their earlier content.
    InitNota();
    openNotaSections(ReadNotaCfg(os::programFile(QStringLiteral("NOTA.CFG"))));
}

void OpenNota(const QVector<QuadNota>& list) {
    InitNota();
    openNotaSections(list);
}

// Applies the stored letters L (tables) and C (comments) to one section. "O" and "W" count only
// while the status is "SI", so old progress does not revive a section that is not to be filled in.
// The document checks are passed as functions so that the folder is searched only for a "W".
void ApplyStatus(QuadNota& q, QChar L, QChar C, const std::function<bool()>& tablesDocument,
                 const std::function<bool()>& commentDocument) {
    const QString SI = QStringLiteral("SI");
    if (L == u'O' && q.StaPros == SI) q.StaPros = QStringLiteral("OK");
    if (L == u'W' && q.StaPros == SI && tablesDocument()) q.StaPros = QStringLiteral("WORD");
    if (L == u'N') q.StaPros = QStringLiteral("NO");
    if (C == u'O' && q.StaComm == SI) q.StaComm = QStringLiteral("OK");
    if (C == u'W' && q.StaComm == SI && commentDocument()) q.StaComm = QStringLiteral("WORD");
    // Needs the tables' status as the lines above left it. With L "O", C "N" and tables "SI", the
    // tables become "OK" and the comment goes back to "SI"; tables at "WORD" or "NO" do not reopen
    // it.
    if ((C == u'-' || C == u'N') && (q.StaPros == SI || q.StaPros == QLatin1String("OK"))) q.StaComm = SI;
}

void RiLeNota() {
    db::Connection& cn = connByFlag(QStringLiteral("D"));
    // Read first: a record that cannot be read leaves the state as it was.
    const StoredRecord r = readStored(cn);
    InitNota();
    if (!r.exists) {
        // The new row is empty, not the default text of LeggNota, and the globals keep the values
        // of InitNota.
        insertStored(cn, QString());
        return;
    }
    // Parsing an empty text would replace the default form "O" with a blank, so it is skipped.
    if (!r.text.isEmpty()) ParsNota(r.text);
}

bool NotaDefn() { return g_fDefn == QLatin1String("S"); }

// Gives the number used in document names. Up to 2003, sections 14 and 15 use 13 and 14; section
// 13 itself is marked "--" by MarkQuad in those years.
int QuadAnte(int section) {
    if (yearNumber() > 2003) return section;
    if (section == 14) return 13;
    if (section == 15) return 14;
    return section;
}

QString CommentDocumentName(int section) {
    return QStringLiteral("comm") + QString::number(QuadAnte(section)).rightJustified(4, u'0') + QStringLiteral(".docx");
}

QString TablesDocumentPattern(int section) {
    return QStringLiteral("pros") + QString::number(QuadAnte(section)).rightJustified(2, u'0') + QStringLiteral("*.docx");
}

// Section 14, table 2, number 1 gives "pros140201.docx" for 2010 and "pros130201.docx" for 2002.
// The name must keep fitting TablesDocumentPattern, by which the documents are found.
QString TableDocumentName(int section, int table, int number) {
    auto two = [](int n) { return QString::number(n).rightJustified(2, u'0'); };
    return QStringLiteral("pros") + two(QuadAnte(section)) + two(table) + two(number) + QStringLiteral(".docx");
}

bool TablesDocumentExists(int section) { return documentLike(TablesDocumentPattern(section)); }

QString TablesDocumentRefusal(int section) {
    const QStringList names =
        entriesLike(TablesDocumentPattern(section),
                    QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString path = QDir(g_PthEser).filePath(name);
        if (const QString why = os::notRegularFile(path); !why.isEmpty())
            return os::documentRefusedText(path, why);
    }
    return QString();
}

bool CommentDocumentExists(int section) {
    return !g_PthEser.trimmed().isEmpty() && QFileInfo::exists(QDir(g_PthEser).filePath(CommentDocumentName(section)));
}

// ---- section presence -------------------------------------------------------------------

int SectionOfItem(int sezione, const QString& titolo, int sotto_titolo) {
    if (sezione == 3) return 15;
    if (titolo.size() != 1) return 0;
    const QChar t = titolo.at(0);
    if (sezione == 1) {
        if (t == u'A') return 2;
        if (t == u'B') return sotto_titolo == 1 || sotto_titolo == 2 ? 3 : sotto_titolo == 3 ? 4 : 0;
        if (t == u'C') return sotto_titolo >= 1 && sotto_titolo <= 4 ? 4 + sotto_titolo : 0;
        if (t == u'D') return 9;
    } else if (sezione == 2) {
        if (t == u'A') return 14;
        if (t == u'B') return 10;
        if (t == u'C') return 11;
        if (t == u'D') return 12;
        if (t == u'E') return 9;
    }
    return 0;
}

void MarkQuad(qint16 sezione, const QString& titolo, qint16 sotto_titolo) {
    auto entry = [](int i) -> QuadNota& {
        // A list too short for the section stops here with an error instead of writing outside the
        // vector.
        if (i < 1 || i > g_nQuad || i >= g_QuadNota.size()) throw AppError::subscript();
        return g_QuadNota[i];
    };
    // The comments of the first and last sections are wanted as soon as one item has an amount,
    // whatever the item is.
    entry(1).StaComm = QStringLiteral("SI");
    entry(g_nQuad).StaComm = QStringLiteral("SI");
    if (const int section = SectionOfItem(sezione, titolo, sotto_titolo)) {
        entry(section).StaPros = QStringLiteral("SI");
        entry(section).StaComm = QStringLiteral("SI");
    }
    if (yearNumber() <= 2003) {
        // These sections do not apply up to 2003. The loop needs at least 19 entries, which
        // ReadNotaCfg ensures for a list from the file.
        for (int i : {13, 16, 17, 18, 19}) {
            QuadNota& q = entry(i);
            q.DesQuad = q.TitQuad = QStringLiteral(" -- ");
            q.StaPros = q.StaComm = QStringLiteral("--");
        }
    }
}

void VeriQuad() {
    const bool w = g_fRic == QLatin1String("W");
    const QString sql =
        w ? QStringLiteral("SELECT sezione, titolo, sotto_titolo, saldoi_att, progdare_att, progavere_att, "
                           "saldo_finale_pre FROM tempcee2 WHERE anno = ?")
          : QStringLiteral("SELECT sezione, titolo, sotto_titolo, importo1, importo2, importo3 FROM bilcee WHERE anno = ?");
    db::Recordset rs = connByFlag(QStringLiteral("D")).openRecordset(sql, {yearNumber()});
    // Without rows MarkQuad never runs, so the statuses of the section list stay as read.
    if (rs.eof()) return;
    const std::unique_ptr<ProgressWindow> prog = OpenProgressWindow();
    prog->setText(QStringLiteral("Verifica prospetti da compilare in corso ..."));
    prog->setRange(0, rs.recordCount());
    // The amounts start at field 3 in both queries: four for tempcee2, three for bilcee. One that
    // is not zero is enough to mark the section.
    const int amounts = w ? 4 : 3;
    for (int position = 1; !rs.eof(); rs.moveNext(), ++position) {
        bool any = false;
        for (int k = 0; k < amounts && !any; ++k) any = !FldCurr(rs.field(3 + k)).isZero();
        if (!any) continue;
        const qint16 sezione = rs.field(0).isNull() ? qint16(0) : qint16(rs.value(0).toInt());
        const QString titolo = rs.field(1).isNull() ? QStringLiteral(" ") : rs.value(1).toString();
        const qint16 sotto = rs.field(2).isNull() ? qint16(0) : qint16(rs.value(2).toInt());
        prog->setValue(position);
        MarkQuad(sezione, titolo, sotto);
    }
}

void TipoRiclImpl() {
    if (g_Modo.trimmed().toInt() == 1 && !connByFlag(QStringLiteral("D")).tableExists(QStringLiteral("tempcee2"))) {
        MsgBox(QStringLiteral("Tabella riclassificazione per Windows (tempcee2) inesistente. ") + QStringLiteral("\r\n") +
                   QStringLiteral("Utilizzo per default la riclassificazione Unix."),
               MsgButtons::OKOnly, MsgIcon::Information, msgTitle(QStringLiteral("Imposta Riclassificazione.")));
        g_fRic = QStringLiteral("X");
        return;
    }
    if (g_fRic.trimmed().isEmpty()) g_fRic = QStringLiteral("X");
    // With no chooser set the current source stays. A choice changes the global alone; it reaches
    // the record when WritNota or WritDefnRecord next stores it.
    if (!riclChooser()) return;
    const QString chosen = riclChooser()(g_fRic);
    if (chosen != g_fRic) g_fRic = chosen;
}

void SetRiclChooser(RiclChooser chooser) { riclChooser() = std::move(chooser); }

} // namespace fer
