#include "chart/spComTas.h"

#include "common/Conversions.h"
#include "common/RunTime.h"
#include "common/WaitWindow.h"
#include "common/prompt/Prompt.h"
#include "platform/db/Transaction.h"
#include "platform/os/FileLock.h"
#include "platform/os/FileSet.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SmallFile.h"
#include "types/AppError.h"
#include "types/Product.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <functional>
#include <memory>

namespace fer {

namespace {

const QString kSource = QStringLiteral("spComTas");

// The fields of a line of the release file and of the link files.
constexpr int kTassFields = 9;
constexpr int kLinkFields = 10;

// The characters 0x80-0x9F of the old Windows code page (0 where it has none).
const char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

QString fromCp1252(QByteArrayView bytes) {
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b < 0xA0)
            out.append(kCp1252High[b - 0x80] ? QChar(kCp1252High[b - 0x80]) : QChar(0xFFFD));
        else
            out.append(QChar(b));
    }
    return out;
}

[[noreturn]] void bad(const QString& file, int line, const QString& what) {
    throw LinkFileError{QStringLiteral("Il file %1 non è valido: alla riga %2 %3.").arg(file).arg(line).arg(what)};
}

// Each line of a file of the program folder that is not blank, with its number (1-based), as
// text: UTF-8, or the old Windows code page when the file is not valid UTF-8 (a byte order
// mark at the start is passed over). The file is read whole within `limit`, and no more than
// one line of it is held as text at a time. A line with more than `fields` fields (commas) is
// refused as it is met, before it is taken as text: a line of the file's whole size would
// otherwise take its size many times over in fields. Raises LinkFileError when the file
// cannot be read or such a line is met.
void forEachLine(const QString& path, qint64 limit, int fields,
                 const std::function<void(int, const QString&)>& take) {
    const os::SmallFile f = os::readSmallFile(path, limit);
    if (!f.ok())
        throw LinkFileError{
            QStringLiteral("Il file %1 non si può leggere: %2.").arg(QFileInfo(path).fileName(), f.refusal)};
    QByteArrayView rest(f.bytes);
    if (rest.startsWith("\xEF\xBB\xBF")) rest = rest.sliced(3);
    const bool utf8 = rest.isValidUtf8();
    for (int n = 1; !rest.isEmpty(); ++n) {
        const qsizetype end = rest.indexOf('\n');
        QByteArrayView line = end < 0 ? rest : rest.first(end);
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (line.endsWith('\r')) line.chop(1);
        if (const qsizetype found = line.count(','); found > fields)
            bad(QFileInfo(path).fileName(), n, QStringLiteral("ci sono %1 campi invece di %2").arg(found).arg(fields));
        const QString text = utf8 ? QString::fromUtf8(line) : fromCp1252(line);
        if (!text.trimmed().isEmpty()) take(n, text);
    }
}

// The fields of a line: the text before each comma (what follows the last one is ignored).
QStringList fields(const QString& line) {
    QStringList parts = line.split(QLatin1Char(','));
    parts.removeLast();
    return parts;
}

std::optional<qint32> wholeNumber(const QString& text) {
    bool ok = false;
    const qint32 v = text.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return v;
}

bool knownRelease(const QDate& d) { return d == tassRelease2009() || d == tassRelease2011(); }

QString dateText(const QDate& d) { return d.toString(QStringLiteral("dd/MM/yyyy")); }

// A date field of a file: the system's date conversion, a known release.
std::optional<QDate> releaseField(const QString& text, const QString& file, int line, bool required) {
    if (text.trimmed().isEmpty()) {
        if (required) bad(file, line, QStringLiteral("manca la data di rilascio"));
        return std::nullopt;
    }
    const std::optional<DateValue> d = CDatText(text);
    if (!d) bad(file, line, QStringLiteral("la data di rilascio \"%1\" non è una data").arg(text.trimmed()));
    if (!knownRelease(d->date()))
        bad(file, line, QStringLiteral("la data di rilascio %1 non è di una versione della Tassonomia conosciuta")
                            .arg(dateText(d->date())));
    return d->date();
}

QVariant bindInt(const std::optional<qint32>& v) { return v ? QVariant(*v) : nullValue(); }
QVariant bindText(const std::optional<QString>& v) { return v ? QVariant(*v) : nullValue(); }

std::optional<qint32> intOf(const Value& v) {
    if (isNullValue(v) || isEmptyValue(v)) return std::nullopt;
    return qint32(v.toLongLong());
}
std::optional<QString> textOf(const Value& v) {
    if (isNullValue(v) || isEmptyValue(v)) return std::nullopt;
    return v.toString().trimmed();
}
std::optional<QDate> dateOf(const Value& v) {
    if (isNullValue(v) || isEmptyValue(v)) return std::nullopt;
    if (v.metaType().id() == QMetaType::QDate) return v.toDate();
    if (v.canConvert<DateValue>()) return v.value<DateValue>().date();
    const QDate d = QDate::fromString(v.toString().left(10), Qt::ISODate);
    if (!d.isValid()) return std::nullopt;
    return d;
}

// The key of a CEE item, nulls read as 0 or blank.
QString itemKey(qint32 anno, const QString& abbreviato, qint32 sezione, const QString& titolo, qint32 sotto,
                qint32 prog, qint32 sub) {
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7").arg(anno).arg(abbreviato).arg(sezione).arg(titolo).arg(sotto).arg(prog).arg(sub);
}

// What kept the link files from being written once the update was stored, and that it is
// stored (before the detail line, which stays last).
QString storedWithoutFiles(const QString& why) {
    return os::beforeDetail(
        why, QStringLiteral("\r\nLa Tassonomia è stata aggiornata: i file dei collegamenti "
                            "(pdctas.def, pdctas.sav) verranno scritti di nuovo al prossimo avvio "
                            "del programma o al prossimo comando che usa la Tassonomia."));
}

QString updateTitle() { return msgTitle(QStringLiteral("Aggiornamento Tassonomia alla Ver. 2011-01-04.")); }
QString defaultTitle() { return msgTitle(QStringLiteral("Caricamento Riclassificazione Tassonomia di Default")); }
QString savedTitle() { return msgTitle(QStringLiteral("Caricamento Riclassificazione Tassonomia Salvata")); }

// Replaces every link by the file's (already checked) links, in one transaction.
void replaceLinks(db::Connection& cn, const QVector<TassLink>& links) {
    db::inTransaction(cn, [&] {
        cn.execute(QStringLiteral("DELETE FROM pdctas"));
        for (const TassLink& l : links) InseLink(cn, l);
    });
}

// The link file's lines left out of a load, for the final message.
QString leftOut(const QString& name, const QList<int>& lines) {
    QStringList shown;
    for (int i = 0; i < lines.size() && i < 10; ++i) shown << QString::number(lines[i]);
    if (lines.size() > 10) shown << QStringLiteral("...");
    if (lines.size() == 1)
        return QStringLiteral("\r\nNon è stato caricato il collegamento della riga %1 del file %2: la voce non è più nel "
                              "piano dei conti CEE.")
            .arg(shown.first(), name);
    return QStringLiteral("\r\nNon sono stati caricati i collegamenti delle righe %1 del file %2: le voci non sono più "
                          "nel piano dei conti CEE.")
        .arg(shown.join(QStringLiteral(", ")), name);
}

// A link file of the program folder read and checked: the links to load, and the lines left
// out because the chart no longer has their item. A bad file is told under `title`.
struct CheckedLinks {
    QVector<TassLink> links;
    QList<int> leftOut;
};
std::optional<CheckedLinks> checkedLinks(const QString& path, const QString& title) {
    const QString name = QFileInfo(path).fileName();
    try {
        QVector<TassLink> all = LeggLinkFile(path);
        if (all.isEmpty()) throw LinkFileError{QStringLiteral("Il file %1 non contiene collegamenti.").arg(name)};
        CheckedLinks out;
        out.leftOut = CntrLinks(*g_cnComu, all, name);
        for (int i = 0; i < all.size(); ++i)
            if (!out.leftOut.contains(i + 1)) out.links.append(all[i]);
        if (out.links.isEmpty())
            throw LinkFileError{
                QStringLiteral("Il file %1 non contiene collegamenti a voci del piano dei conti CEE.").arg(name)};
        return out;
    } catch (const LinkFileError& e) {
        MsgBox(e.text + QStringLiteral("\r\nNessun collegamento è stato caricato."), MsgButtons::OKOnly,
               MsgIcon::Exclamation, title);
        return std::nullopt;
    }
}

// Loads a link file of the program folder under `title`: missing, it is told with
// `missing`; checked whole, then `beforeReplace` with the links to load (it may stop the
// load), then the links replaced.
void loadLinkFile(const QString& name, const QString& missing, const QString& title,
                  const std::function<bool(const QVector<TassLink>&)>& beforeReplace) {
    const QString path = os::programFile(name);
    if (!QFileInfo::exists(path)) {
        MsgBox(missing, MsgButtons::OKOnly, MsgIcon::Information, title);
        return;
    }
    const std::optional<CheckedLinks> checked = checkedLinks(path, title);
    if (!checked || !beforeReplace(checked->links)) return;
    replaceLinks(*g_cnComu, checked->links);
    MsgBox(QStringLiteral("Elaborazione terminata.") + (checked->leftOut.isEmpty() ? QString() : leftOut(name, checked->leftOut)),
           MsgButtons::OKOnly, MsgIcon::Information, title);
}

// The link files are written into a staging folder of this stem in the program folder, then
// put in place together (platform/os/FileSet.h).
const QString kLinkFilesStem = QStringLiteral(".pdctas");

// The temporaries that earlier versions wrote the link files to in `folder` ("<file>.tmp-"
// and six letters or digits), and the staging folders of the link files with their locks.
QStringList staleTemps(const QString& folder) {
    static const QRegularExpression re(QStringLiteral("^pdctas\\.(def|sav)\\.tmp-[A-Za-z0-9]{6}$"));
    const QDir dir(folder);
    QStringList out;
    for (const QString& name : dir.entryList({QStringLiteral("pdctas.*.tmp-*")}, QDir::Files | QDir::Hidden))
        if (re.match(name).hasMatch()) out << dir.filePath(name);
    for (const QString& name : dir.entryList({kLinkFilesStem + QStringLiteral("-*")},
                                             QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        out << dir.filePath(name);
    return out;
}
// Removes them; only a program that holds the folder's lock calls it, so the writer of the
// temporaries is gone (a staging folder goes once its own writer is).
void removeStaleTemps(const QString& folder) {
    for (const QString& f : staleTemps(folder))
        if (!QFileInfo(f).fileName().startsWith(kLinkFilesStem)) QFile::remove(f);
    os::removeEndedSets(folder, kLinkFilesStem);
}

// "pdctas.def e pdctas.sav": the names of files, joined as a sentence says them.
QString namesOf(const QStringList& paths) {
    QStringList names;
    for (const QString& p : paths) names << QFileInfo(p).fileName();
    if (names.size() < 2) return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" e ") + names.last();
}

// A link file not written, and what the folder holds: the files put in place before it, those
// that keep what they held.
[[noreturn]] void notWritten(const QString& name, const os::DiskFault& why, const QStringList& placed,
                             const QStringList& unchanged) {
    QString text = QStringLiteral("Il file %1 non si può scrivere: %2.").arg(name, why.cause());
    if (placed.isEmpty())
        text += unchanged.size() > 1 ? QStringLiteral(" I file %1 non sono stati modificati.").arg(namesOf(unchanged))
                                     : QStringLiteral(" Il file %1 non è stato modificato.").arg(namesOf(unchanged));
    else
        text += QStringLiteral(" Il file %1 è stato scritto, il file %2 non è stato modificato.")
                    .arg(namesOf(placed), namesOf(unchanged));
    throw AppError(ErrPathNotFound, text + why.detailLine(), kSource);
}

AppError linkFilesBusy(const QString& folder, const LinkFilesLock& lock) {
    if (lock.busy())
        return AppError(
            ErrPathNotFound,
            QStringLiteral("I file dei collegamenti della Tassonomia sono in scrittura da parte di un altro "
                           "programma: riprovare al suo termine."),
            kSource);
    // What stands in the lock file's place is no file: it is not used.
    if (!os::notRegularFile(lock.path()).isEmpty())
        return AppError(ErrPathNotFound,
                        QStringLiteral("Il file %1 non si può usare: %2.")
                            .arg(QDir::toNativeSeparators(lock.path()), lock.refusal()),
                        kSource);
    return AppError(
        ErrPathNotFound,
        QStringLiteral("Nella cartella %1 i file dei collegamenti della Tassonomia non si possono scrivere: %2.")
                .arg(QDir::toNativeSeparators(folder), lock.refusal()) +
            lock.fault().detailLine(),
        kSource);
}

bool releaseStored(db::Connection& cn) {
    return cn.openRecordset(QStringLiteral("SELECT COUNT(*) FROM tasson WHERE data_rilascio = ?"),
                            {tassRelease2011()})
               .value(0)
               .toLongLong() > 0;
}

// One row of the release; with `keepStored`, a row whose id is already stored stays as it is
// (also when another station stores it meanwhile) and nothing is inserted.
void insertElement(db::Connection& cn, const TassElement& e, bool keepStored) {
    cn.execute(QStringLiteral("INSERT INTO tasson (id, data_rilascio, tipo_tassonomia, tipo_bilancio, tipo_conto, "
                              "descrizione, ordine, id_padre, operazione) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                   + (keepStored ? QStringLiteral(" ON CONFLICT (id) DO NOTHING") : QString()),
               {e.id, e.data_rilascio, e.tipo_tassonomia, e.tipo_bilancio, e.tipo_conto, e.descrizione, e.ordine,
                e.id_padre, e.operazione});
}

// The rows of the program folder's release file that a database holding the release lacks:
// a release stored by an earlier version of the file.
QVector<TassElement> elementsMissing(db::Connection& cn, const QVector<TassElement>& release) {
    QSet<qint32> stored;
    db::Recordset rs = cn.openRecordset(QStringLiteral("SELECT id FROM tasson"));
    for (; !rs.eof(); rs.moveNext()) stored.insert(qint32(rs.value(0).toLongLong()));
    rs.close();
    QVector<TassElement> out;
    for (const TassElement& e : release)
        if (!stored.contains(e.id)) out.append(e);
    return out;
}

// With the release stored, the rows of the folder's release file that the database lacks are
// added, matched by id, in one transaction under the folder's lock; a stored row is never
// changed. Without the file, or with another program of the folder at work, nothing is done
// (the next start or guard does it).
void completeStoredRelease(db::Connection& cn) {
    const QString path = os::programFile(tassFileName());
    if (!QFileInfo::exists(path) || !releaseStored(cn)) return;
    QVector<TassElement> release;
    try {
        release = LeggTassFile(path);
    } catch (const LinkFileError& e) {
        throw AppError(ErrPathNotFound, e.text + QStringLiteral("\r\nLa Tassonomia non è stata completata."), kSource);
    }
    const QVector<TassElement> missing = elementsMissing(cn, release);
    if (missing.isEmpty()) return;
    const LinkFilesLock lock(os::programFolder());
    if (!lock.held()) return;
    // Writes alone: a row another station adds meanwhile is passed over by the insert itself.
    db::inTransaction(cn, [&] {
        for (const TassElement& e : missing) insertElement(cn, e, true);
    });
}

// The releases the links of the database have.
QSet<QDate> linkedReleases(db::Connection& cn) {
    QSet<QDate> out;
    db::Recordset rs = cn.openRecordset(
        QStringLiteral("SELECT DISTINCT data_rilascio FROM pdctas WHERE data_rilascio IS NOT NULL"));
    for (; !rs.eof(); rs.moveNext())
        if (const std::optional<QDate> d = dateOf(rs.value(0))) out.insert(*d);
    return out;
}

// The releases of `stored` that `links` lack, when the releases of `links` are some, not all,
// of them (none otherwise: links of other releases, or of none, are the user's choice).
QList<QDate> releasesLacking(const QVector<TassLink>& links, const QSet<QDate>& stored) {
    QSet<QDate> inLinks;
    for (const TassLink& l : links)
        if (l.data_rilascio) inLinks.insert(*l.data_rilascio);
    if (inLinks.isEmpty() || inLinks == stored || !stored.contains(inLinks)) return {};
    QList<QDate> out = (stored - inLinks).values();
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

QVector<TassElement> LeggTassFile(const QString& path, const QDate& release) {
    const QString file = QFileInfo(path).fileName();
    QVector<TassElement> out;
    QHash<qint32, int> byId; // id -> index in out
    forEachLine(path, os::kMaxTaxonomyBytes, kTassFields, [&](int n, const QString& line) {
        const QStringList f = fields(line);
        if (f.size() != kTassFields)
            bad(file, n, QStringLiteral("ci sono %1 campi invece di %2").arg(f.size()).arg(kTassFields));
        TassElement e;
        const auto number = [&](int i, const char* what) {
            const std::optional<qint32> v = wholeNumber(f[i]);
            if (!v) bad(file, n, QStringLiteral("il campo %1 (%2) non è un numero intero").arg(i + 1).arg(QLatin1String(what)));
            return *v;
        };
        const auto letter = [&](int i, const char* what, const char* allowed) {
            const QString v = f[i].trimmed();
            if (v.size() != 1 || !QString::fromLatin1(allowed).contains(v))
                bad(file, n, QStringLiteral("il campo %1 (%2) vale \"%3\"").arg(i + 1).arg(QLatin1String(what), v));
            return v;
        };
        e.id = number(0, "id");
        if (e.id <= 0) bad(file, n, QStringLiteral("l'id %1 non è valido").arg(e.id));
        if (byId.contains(e.id)) bad(file, n, QStringLiteral("l'id %1 è ripetuto").arg(e.id));
        const std::optional<QDate> d = releaseField(f[1], file, n, true);
        if (*d != release)
            bad(file, n, QStringLiteral("la data di rilascio %1 non è quella della versione %2")
                             .arg(dateText(*d), release.toString(Qt::ISODate)));
        e.data_rilascio = *d;
        e.tipo_tassonomia = letter(2, "tipo tassonomia", "PC");
        e.tipo_bilancio = letter(3, "tipo bilancio", "OASC");
        e.tipo_conto = letter(4, "tipo conto", "PEOI");
        e.descrizione = f[5].trimmed().left(150).trimmed();
        if (e.descrizione.isEmpty()) bad(file, n, QStringLiteral("manca il nome dell'elemento"));
        e.ordine = number(6, "ordine");
        e.id_padre = number(7, "id padre");
        e.operazione = number(8, "operazione");
        if (e.id_padre != 0) {
            const auto p = byId.constFind(e.id_padre);
            if (p == byId.constEnd())
                bad(file, n, QStringLiteral("l'elemento padre %1 non precede l'elemento %2").arg(e.id_padre).arg(e.id));
            const TassElement& parent = out[*p];
            if (parent.tipo_tassonomia != e.tipo_tassonomia || parent.tipo_bilancio != e.tipo_bilancio
                || parent.tipo_conto != e.tipo_conto)
                bad(file, n, QStringLiteral("l'elemento padre %1 è di un altro albero").arg(e.id_padre));
            if (e.tipo_tassonomia == QLatin1String("P") && parent.id >= e.id)
                bad(file, n, QStringLiteral("l'elemento padre %1 ha un id maggiore dell'elemento %2").arg(e.id_padre).arg(e.id));
        }
        byId.insert(e.id, int(out.size()));
        out.append(e);
    });
    return out;
}

QVector<TassLink> LeggLinkFile(const QString& path) {
    const QString file = QFileInfo(path).fileName();
    QVector<TassLink> out;
    forEachLine(path, os::kMaxLinkFileBytes, kLinkFields, [&](int n, const QString& line) {
        const QStringList f = fields(line);
        if (f.size() != kLinkFields)
            bad(file, n, QStringLiteral("ci sono %1 campi invece di %2").arg(f.size()).arg(kLinkFields));
        const auto number = [&](int i) -> std::optional<qint32> {
            if (f[i].trimmed().isEmpty()) return std::nullopt;
            const std::optional<qint32> v = wholeNumber(f[i]);
            if (!v) bad(file, n, QStringLiteral("il campo %1 non è un numero intero").arg(i + 1));
            return v;
        };
        const auto text = [&](int i) -> std::optional<QString> {
            const QString v = f[i].trimmed();
            if (v.isEmpty()) return std::nullopt;
            return v;
        };
        TassLink l;
        l.data_rilascio = releaseField(f[0], file, n, false);
        l.anno_pdccee = number(1);
        l.abbreviato = text(2);
        l.sezione = number(3);
        l.titolo = text(4);
        l.sotto_titolo = number(5);
        l.progressivo = number(6);
        l.sub_progressivo = number(7);
        l.id_tasson = number(8);
        const QString sign = f[9].trimmed();
        if (sign == QLatin1String("+") || sign == QLatin1String("-"))
            l.operazione = sign;
        else if (!sign.isEmpty() && sign != QLatin1String("0"))
            bad(file, n, QStringLiteral("il segno \"%1\" non è \"+\" né \"-\"").arg(sign));
        out.append(l);
    });
    return out;
}

QList<int> CntrLinks(db::Connection& cn, const QVector<TassLink>& links, const QString& fileName) {
    QSet<QString> items;
    db::Recordset rs = cn.openRecordset(QStringLiteral(
        "SELECT anno, abbreviato, sezione, titolo, sotto_titolo, progressivo, sub_progressivo FROM pdccee"));
    for (; !rs.eof(); rs.moveNext())
        items.insert(itemKey(intOf(rs.value(0)).value_or(0), textOf(rs.value(1)).value_or(QString()),
                             intOf(rs.value(2)).value_or(0), textOf(rs.value(3)).value_or(QString()),
                             intOf(rs.value(4)).value_or(0), intOf(rs.value(5)).value_or(0),
                             intOf(rs.value(6)).value_or(0)));
    QHash<qint32, QDate> elements;
    rs = cn.openRecordset(QStringLiteral("SELECT id, data_rilascio FROM tasson"));
    for (; !rs.eof(); rs.moveNext()) elements.insert(qint32(rs.value(0).toLongLong()), dateOf(rs.value(1)).value_or(QDate()));
    rs.close();

    QList<int> missing;
    int line = 0;
    for (const TassLink& l : links) {
        ++line;
        const QString key = itemKey(l.anno_pdccee.value_or(0), l.abbreviato.value_or(QString()), l.sezione.value_or(0),
                                    l.titolo.value_or(QString()), l.sotto_titolo.value_or(0), l.progressivo.value_or(0),
                                    l.sub_progressivo.value_or(0));
        if (!items.contains(key)) missing << line;
        if (l.id_tasson) {
            const auto e = elements.constFind(*l.id_tasson);
            if (e == elements.constEnd())
                bad(fileName, line, QStringLiteral("l'elemento %1 non è nella Tassonomia").arg(*l.id_tasson));
            if (!l.data_rilascio || *e != *l.data_rilascio)
                bad(fileName, line, QStringLiteral("l'elemento %1 è di un'altra versione della Tassonomia").arg(*l.id_tasson));
        }
    }
    return missing;
}

QString LinkLine(const TassLink& l) {
    const auto num = [](const std::optional<qint32>& v) { return v ? QString::number(*v) : QString(); };
    QStringList f{l.data_rilascio ? dateText(*l.data_rilascio) : QString(),
                  num(l.anno_pdccee),
                  l.abbreviato.value_or(QString()),
                  num(l.sezione),
                  l.titolo.value_or(QString()),
                  num(l.sotto_titolo),
                  num(l.progressivo),
                  num(l.sub_progressivo),
                  num(l.id_tasson),
                  l.operazione.value_or(QString())};
    QString out;
    for (const QString& s : f) out += s + QLatin1Char(',');
    return out;
}

QVector<TassLink> LeggPdctas(db::Connection& cn) {
    db::Recordset rs = cn.openRecordset(QStringLiteral(
        "SELECT data_rilascio, anno_pdccee, abbreviato, sezione, titolo, sotto_titolo, progressivo, sub_progressivo, "
        "id_tasson, operazione FROM pdctas ORDER BY data_rilascio, anno_pdccee, abbreviato, sezione, titolo, "
        "sotto_titolo, progressivo, sub_progressivo"));
    QVector<TassLink> out;
    out.reserve(rs.recordCount());
    for (; !rs.eof(); rs.moveNext()) {
        TassLink l;
        l.data_rilascio = dateOf(rs.value(0));
        l.anno_pdccee = intOf(rs.value(1));
        l.abbreviato = textOf(rs.value(2));
        l.sezione = intOf(rs.value(3));
        l.titolo = textOf(rs.value(4));
        l.sotto_titolo = intOf(rs.value(5));
        l.progressivo = intOf(rs.value(6));
        l.sub_progressivo = intOf(rs.value(7));
        l.id_tasson = intOf(rs.value(8));
        l.operazione = textOf(rs.value(9));
        if (l.abbreviato && l.abbreviato->isEmpty()) l.abbreviato.reset();
        if (l.titolo && l.titolo->isEmpty()) l.titolo.reset();
        if (l.operazione && (l.operazione->isEmpty() || *l.operazione == QLatin1String("0"))) l.operazione.reset();
        out.append(l);
    }
    return out;
}

LinkFilesLock::LinkFilesLock(const QString& folder)
    : m_lock(std::make_unique<os::FileLock>(QDir(folder).filePath(QStringLiteral(".pdctas.lock")))) {
    const os::FileLock::State state = m_lock->tryTake();
    m_held = state == os::FileLock::State::Taken;
    m_busy = state == os::FileLock::State::Held;
}

LinkFilesLock::~LinkFilesLock() = default;

QString LinkFilesLock::refusal() const { return m_held || m_busy ? QString() : m_lock->fault().cause(); }

const os::DiskFault& LinkFilesLock::fault() const { return m_lock->fault(); }

QString LinkFilesLock::path() const { return m_lock->path(); }

QString WritLinkFiles(const QStringList& paths, const QVector<TassLink>& links) {
    QStringList folders;
    for (const QString& p : paths)
        if (!folders.contains(QFileInfo(p).absolutePath())) folders << QFileInfo(p).absolutePath();
    std::vector<std::unique_ptr<LinkFilesLock>> locks;
    for (const QString& folder : std::as_const(folders)) {
        locks.push_back(std::make_unique<LinkFilesLock>(folder));
        if (!locks.back()->held()) throw linkFilesBusy(folder, *locks.back());
        removeStaleTemps(folder);
    }
    LinkFilesDraft draft(paths, links);
    draft.publish();
    return draft.notSure();
}

LinkFilesDraft::LinkFilesDraft(const QStringList& paths, const QVector<TassLink>& links) : m_paths(paths) {
    QByteArray text;
    for (const TassLink& l : links) text += LinkLine(l).toUtf8() + '\n';
    for (const QString& p : paths) {
        const QString folder = QFileInfo(p).absolutePath();
        auto set = std::find_if(m_sets.begin(), m_sets.end(), [&](const auto& s) { return s->folder() == folder; });
        if (set == m_sets.end()) {
            m_sets.push_back(std::make_unique<os::FileSet>(folder, kLinkFilesStem));
            if (!m_sets.back()->isValid()) notWritten(QFileInfo(p).fileName(), m_sets.back()->fault(), {}, paths);
            set = m_sets.end() - 1;
        }
        const os::DiskOutcome o = (*set)->write(QFileInfo(p).fileName(), text);
        if (!o.inPlace()) notWritten(QFileInfo(p).fileName(), o.fault, {}, paths);
    }
}

LinkFilesDraft::~LinkFilesDraft() = default;

bool LinkFilesDraft::publish() {
    QStringList placed;
    for (const auto& set : m_sets) {
        QStringList names;
        for (const QString& p : m_paths)
            if (QFileInfo(p).absolutePath() == set->folder()) names << QFileInfo(p).fileName();
        const os::SetReport r = set->replace(names);
        for (const QString& n : r.replaced + r.added) placed << QDir(set->folder()).filePath(n);
        if (r.placement == os::Placement::NotPlaced) {
            QStringList unchanged;
            for (const QString& p : m_paths)
                if (!placed.contains(p)) unchanged << p;
            notWritten(r.failedName, r.fault, placed, unchanged);
        }
        if (r.placement == os::Placement::Unsure && !m_notSure)
            m_notSure = r.fault;
    }
    return !m_notSure;
}

QString LinkFilesDraft::notSure(const QString& then) const {
    if (!m_notSure) return {};
    const bool plural = m_paths.size() > 1;
    return os::writtenNotSure((plural ? QStringLiteral("I file ") : QStringLiteral("Il file ")) + namesOf(m_paths),
                              m_notSure, plural, then);
}

QString PendingLinksMarkName() {
    return QStringLiteral(".pdctas.da-scrivere");
}

QStringList LinkFilesBehind(db::Connection& cn) {
    if (!releaseStored(cn)) return {};
    const QString path = os::programFile(defaultLinksFileName());
    if (!QFileInfo::exists(path)) return {};
    QVector<TassLink> inFile;
    try {
        inFile = LeggLinkFile(path);
    } catch (const LinkFileError&) {
        return {}; // a bad file is told by the load that reads it
    }
    if (releasesLacking(inFile, linkedReleases(cn)).isEmpty()) return {};
    return {path};
}

QStringList CompleteLinkFiles(db::Connection& cn) {
    completeStoredRelease(cn);
    const QString folder = os::programFolder();
    const QString mark = os::programFile(PendingLinksMarkName());
    const QStringList behind = LinkFilesBehind(cn);
    if (!QFileInfo::exists(mark) && staleTemps(folder).isEmpty() && behind.isEmpty()) return {};
    const LinkFilesLock lock(folder);
    if (!lock.held()) return behind; // the program writing them is at work
    removeStaleTemps(folder);
    if (QFileInfo::exists(mark)) {
        if (releaseStored(cn)) {
            LinkFilesDraft files({os::programFile(defaultLinksFileName()), os::programFile(savedLinksFileName())},
                                 LeggPdctas(cn));
            // In place, but not confirmed by the disk: the mark stays, and the next start
            // writes them again.
            if (!files.publish()) return {};
        }
        QFile::remove(mark);
        return {};
    }
    // Files of this folder written before another station updated the release follow it (a
    // file the disk did not confirm is found behind again, and written again, at the next start).
    if (!behind.isEmpty()) LinkFilesDraft(behind, LeggPdctas(cn)).publish();
    return {};
}

void InseLink(db::Connection& cn, const TassLink& l) {
    cn.execute(QStringLiteral("INSERT INTO pdctas (data_rilascio, anno_pdccee, abbreviato, sezione, titolo, sotto_titolo, "
                              "progressivo, sub_progressivo, id_tasson, operazione) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {l.data_rilascio ? QVariant(*l.data_rilascio) : nullValue(), bindInt(l.anno_pdccee), bindText(l.abbreviato),
                bindInt(l.sezione), bindText(l.titolo), bindInt(l.sotto_titolo), bindInt(l.progressivo),
                bindInt(l.sub_progressivo), bindInt(l.id_tasson), bindText(l.operazione)});
}

QString ItemLabel(const TassLink& l) {
    QString s = l.abbreviato.value_or(QString()) == QLatin1String("A") ? QStringLiteral("Abbreviato:") : QStringLiteral("Ordinario:");
    switch (l.sezione.value_or(0)) {
    case 1: s = s.trimmed() + QStringLiteral(" Attivo"); break;
    case 2: s = s.trimmed() + QStringLiteral(" Passivo"); break;
    case 3: s = s.trimmed() + QStringLiteral(" Conto Economico"); break;
    default: break;
    }
    s = s.trimmed() + QLatin1Char(' ') + l.titolo.value_or(QString());
    if (l.sotto_titolo) s = s.trimmed() + QLatin1Char(' ') + NumToRom(qint16(*l.sotto_titolo));
    if (l.progressivo.value_or(0) > 0) s = s.trimmed() + QLatin1Char(' ') + QString::number(*l.progressivo);
    if (l.sub_progressivo.value_or(0) > 0) s = s.trimmed() + QLatin1Char(' ') + QString::number(*l.sub_progressivo);
    return s.trimmed();
}

namespace spComTas {

bool AggiTass() {
    db::Connection& cn = *g_cnComu;
    const QString title = updateTitle();
    if (releaseStored(cn)) {
        // The files of an update that ended before writing them are written now.
        try {
            CompleteLinkFiles(cn);
        } catch (const AppError& e) {
            // The archive not read (a wait ended, the link lost): the caller's routine tells
            // it in its one box, and no window opens on an archive it cannot read.
            if (db::unitOutcome(e)) throw;
            MsgBox(QStringLiteral("%1 %2").arg(e.number()).arg(e.description()), MsgButtons::OKOnly,
                   MsgIcon::Exclamation, title);
        }
        return true;
    }
    if (MsgBox(QStringLiteral("E' necessario effettuare l'aggiornamento della Tassonomia"), MsgButtons::OKCancel,
               MsgIcon::Information, title) == AnsCancel)
        return false;
    const QString releaseFile = os::programFile(tassFileName());
    if (!QFileInfo::exists(releaseFile)) {
        MsgBox(QStringLiteral("Il file per l'aggiornamento della Tassonomia è mancante."), MsgButtons::OKOnly,
               MsgIcon::Information, title);
        return false;
    }

    // This program writes the folder's link files; what a program that is gone left there goes.
    const QString folder = os::programFolder();
    const LinkFilesLock lock(folder);
    if (!lock.held()) {
        MsgBox(linkFilesBusy(folder, lock).description(), MsgButtons::OKOnly, MsgIcon::Exclamation, title);
        return false;
    }
    removeStaleTemps(folder);
    const QString mark = os::programFile(PendingLinksMarkName());
    QFile::remove(mark); // the release is not stored: that update never committed
    bool committed = false;

    std::unique_ptr<WaitWindow> wait = OpenWaitWindow();
    wait->setText(QStringLiteral("Aggiornamento tassonomia in corso..."));
    QStringList warnings; // shown once the tables are written, in the order found
    QString notSure;      // the link files in place, what could not be made sure of them
    enum class End { Done, NoOldLinks } end = End::Done;
    try {
        // The whole release file is read and checked before anything is written; the link
        // files are written once the transaction is committed, and the folder's mark, made
        // inside it, says until then that they are due (a failed commit leaves the old files).
        const QVector<TassElement> release = LeggTassFile(releaseFile);
        db::inTransaction(cn, [&] {
            for (const TassElement& e : release) insertElement(cn, e, false);
            wait->setText(QStringLiteral("Aggiornamento collegamenti in corso..."));

            struct Old {
                QString tt, tb, tc, descrizione;
            };
            QHash<qint32, Old> oldElements;
            db::Recordset rs = cn.openRecordset(
                QStringLiteral("SELECT id, tipo_tassonomia, tipo_bilancio, tipo_conto, descrizione FROM tasson "
                               "WHERE data_rilascio = ? ORDER BY id"),
                {tassRelease2009()});
            for (; !rs.eof(); rs.moveNext())
                oldElements.insert(qint32(rs.value(0).toLongLong()),
                                   Old{textOf(rs.value(1)).value_or(QString()), textOf(rs.value(2)).value_or(QString()),
                                       textOf(rs.value(3)).value_or(QString()), textOf(rs.value(4)).value_or(QString())});
            // The counterpart of an old element: the new element of the same letters and
            // name with the smallest id.
            QHash<QString, qint32> counterpart;
            rs = cn.openRecordset(QStringLiteral("SELECT id, tipo_tassonomia, tipo_bilancio, tipo_conto, descrizione "
                                                 "FROM tasson WHERE data_rilascio = ? ORDER BY id"),
                                  {tassRelease2011()});
            for (; !rs.eof(); rs.moveNext()) {
                const QString k = QStringList{textOf(rs.value(1)).value_or(QString()), textOf(rs.value(2)).value_or(QString()),
                                              textOf(rs.value(3)).value_or(QString()), textOf(rs.value(4)).value_or(QString())}
                                      .join(QChar(0));
                if (!counterpart.contains(k)) counterpart.insert(k, qint32(rs.value(0).toLongLong()));
            }
            rs.close();
            const auto counterpartOf = [&](const Old& o) {
                return counterpart.constFind(QStringList{o.tt, o.tb, o.tc, o.descrizione}.join(QChar(0)));
            };

            // The memorandum accounts' links keep no release: each link to an element of the
            // old release moves to the element of the new one of the same kind and name.
            struct Memo {
                QString numPdc, conto;
                qint32 from, to;
            };
            QVector<Memo> memos;
            rs = cn.openRecordset(QStringLiteral("SELECT num_pdc, conto, id_tasson FROM ordtas WHERE id_tasson <> 0 "
                                                 "ORDER BY num_pdc, conto"));
            for (; !rs.eof(); rs.moveNext()) {
                const std::optional<qint32> id = intOf(rs.value(2));
                const auto old = id ? oldElements.constFind(*id) : oldElements.constEnd();
                if (old == oldElements.constEnd()) continue; // no element of the old release
                const QString conto = textOf(rs.value(1)).value_or(QString());
                const auto found = counterpartOf(*old);
                if (found == counterpart.constEnd()) {
                    warnings << QStringLiteral("ATTENZIONE! Non ho trovato la corrispondenza per il conto d'ordine %1: \r\n")
                                        .arg(conto)
                                    + old->descrizione;
                    continue;
                }
                memos.append({textOf(rs.value(0)).value_or(QString()), conto, *id, *found});
            }
            rs.close();
            for (const Memo& m : std::as_const(memos))
                cn.execute(QStringLiteral("UPDATE ordtas SET id_tasson = ? WHERE num_pdc = ? AND conto = ? AND id_tasson = ?"),
                           {m.to, m.numPdc, m.conto, m.from});

            QVector<TassLink> oldLinks;
            for (const TassLink& l : LeggPdctas(cn))
                if (l.data_rilascio == tassRelease2009()) oldLinks.append(l);
            if (oldLinks.isEmpty()) {
                end = End::NoOldLinks; // the release stays stored; no link to carry over
                return;
            }
            std::stable_sort(oldLinks.begin(), oldLinks.end(), [](const TassLink& a, const TassLink& b) {
                return a.id_tasson.value_or(0) < b.id_tasson.value_or(0);
            });
            for (const TassLink& l : oldLinks) {
                if (!l.id_tasson || !l.abbreviato || !l.sezione || !l.titolo) continue;
                const auto old = oldElements.constFind(*l.id_tasson);
                if (old == oldElements.constEnd()) {
                    warnings << QStringLiteral("ATTENZIONE! Non ho trovato la riclassificazione per il conto: \r\n")
                                    + ItemLabel(l);
                    continue;
                }
                const auto found = counterpartOf(*old);
                if (found == counterpart.constEnd()) {
                    warnings << QStringLiteral("ATTENZIONE! Non ho trovato la corrispondenza per la voce: \r\n")
                                    + old->descrizione;
                    continue;
                }
                TassLink n = l;
                n.data_rilascio = tassRelease2011();
                n.id_tasson = *found;
                InseLink(cn, n);
            }
            // Not sure on the disk, the mark is no mark: the update is undone, and the mark goes.
            if (const os::DiskOutcome o = os::writeFile(mark, "2011-01-04\n"); !o.done())
                throw AppError(ErrPathNotFound,
                               QStringLiteral("Il file %1 non si può scrivere: %2.").arg(mark, o.fault.cause()) +
                                   o.fault.detailLine(),
                               kSource);
        });
        committed = true;
        if (end == End::Done) {
            wait->setText(QStringLiteral("Salvataggio nuova classificazione in corso..."));
            LinkFilesDraft files(
                {os::programFile(defaultLinksFileName()), os::programFile(savedLinksFileName())},
                LeggPdctas(cn));
            // In place, but not confirmed by the disk: the mark stays, and the next start
            // writes them again.
            if (files.publish()) QFile::remove(mark);
            else notSure = files.notSure(QStringLiteral("\r\nAl prossimo avvio verranno scritti di nuovo."));
        }
    } catch (const LinkFileError& e) {
        wait.reset();
        if (committed) {
            // Stored: the link files follow at the next update or start (the mark stays).
            MsgBox(storedWithoutFiles(e.text), MsgButtons::OKOnly, MsgIcon::Exclamation, title);
            return true;
        }
        QFile::remove(mark);
        MsgBox(e.text + QStringLiteral("\r\nLa Tassonomia non è stata aggiornata."), MsgButtons::OKOnly,
               MsgIcon::Exclamation, title);
        return false;
    } catch (const AppError& e) {
        // Uncommitted, nothing is due; committed, the mark stays for the next start or update.
        if (!committed) QFile::remove(mark);
        wait.reset();
        // Stored, and the archive not read again for the files (a wait ended, the link lost):
        // the caller's routine tells it in its one box, in the database layer's words, and no
        // window opens on an archive it cannot read.
        if (committed && db::unitOutcome(e)) throw;
        const QString why = QStringLiteral("%1 %2").arg(e.number()).arg(e.description());
        MsgBox(committed ? storedWithoutFiles(why) : why, MsgButtons::OKOnly, MsgIcon::Exclamation, title);
        return committed;
    }
    wait.reset();
    if (end == End::NoOldLinks) {
        for (const QString& w : warnings) MsgBox(w, MsgButtons::OKOnly, MsgIcon::Exclamation, title);
        MsgBox(QStringLiteral("Manca la riclassificazione del PdC CEE\r\ndella versione precedente."), MsgButtons::OKOnly,
               MsgIcon::Information, title);
        return false;
    }
    for (const QString& w : warnings) MsgBox(w, MsgButtons::OKOnly, MsgIcon::Exclamation, title);
    MsgBox(QStringLiteral("Elaborazione terminata.") + (notSure.isEmpty() ? QString() : QStringLiteral("\r\n") + notSure),
           MsgButtons::OKOnly, notSure.isEmpty() ? MsgIcon::Information : MsgIcon::Exclamation, title);
    return true;
}

void CariDefa() {
    const QString title = defaultTitle();
    const QString savFile = os::programFile(savedLinksFileName());
    // The default file of this folder follows the release of the database first: written
    // before another station's update, it would take that release's links from every station.
    try {
        if (!CompleteLinkFiles(*g_cnComu).isEmpty()) {
            const QString folder = os::programFolder();
            const LinkFilesLock lock(folder);
            throw linkFilesBusy(folder, lock);
        }
    } catch (const AppError& e) {
        MsgBox(e.description() + QStringLiteral("\r\nNessun collegamento è stato caricato."), MsgButtons::OKOnly,
               MsgIcon::Exclamation, title);
        return;
    }
    loadLinkFile(defaultLinksFileName(), QStringLiteral("Il file per la Tassonomia di Default è mancante."), title,
                 [&](const QVector<TassLink>&) {
        const QVector<TassLink> current = LeggPdctas(*g_cnComu);
        if (current.isEmpty()
            || MsgBox(QStringLiteral("Vuoi salvare la tassonomia esistente?"), MsgButtons::YesNo, MsgIcon::Question, title)
                   != AnsYes)
            return true;
        if (QFileInfo::exists(savFile)
            && MsgBox(QStringLiteral("Il file di salvataggio esiste già. \r\nVuoi sovrascriverlo?"), MsgButtons::YesNo,
                      MsgIcon::Question, title)
                   == AnsNo) {
            MsgBox(QStringLiteral("Elaborazione Annullata."), MsgButtons::OKOnly, MsgIcon::Information, title);
            return false;
        }
        if (const QString notSure = WritLinkFiles({savFile}, current); !notSure.isEmpty())
            MsgBox(notSure, MsgButtons::OKOnly, MsgIcon::Exclamation, title);
        return true;
    });
}

void CariSalv() {
    const QString title = savedTitle();
    loadLinkFile(savedLinksFileName(), QStringLiteral("Il file per la Tassonomia salvata è mancante."), title,
                 [&](const QVector<TassLink>& links) {
        // The saved links are the user's copy, never rewritten behind the user: saved before
        // a release was linked, loading them takes that release's links from every station.
        const QList<QDate> lacking = releasesLacking(links, linkedReleases(*g_cnComu));
        if (lacking.isEmpty()) return true;
        QStringList names;
        for (const QDate& d : lacking) names << d.toString(Qt::ISODate);
        const bool one = lacking.size() == 1;
        if (MsgBox(QStringLiteral("Il file %1 non ha i collegamenti della Tassonomia Ver. %2, che gli archivi hanno: "
                                  "caricandolo, le voci del P.d.C. CEE restano senza collegamenti a %3.\r\n"
                                  "Vuoi caricarlo ugualmente?")
                       .arg(savedLinksFileName(), names.join(QStringLiteral(" e ")),
                            one ? QStringLiteral("quella versione") : QStringLiteral("quelle versioni")),
                   MsgButtons::YesNo, MsgIcon::Question, title) == AnsYes)
            return true;
        MsgBox(QStringLiteral("Elaborazione Annullata."), MsgButtons::OKOnly, MsgIcon::Information, title);
        return false;
    });
}

} // namespace spComTas

} // namespace fer
