/*
 * Reads semicolon-separated Qt resources into two tables, parsed on first use and then left
 * unchanged, so pointers and references to their rows stay valid while the program runs.
 * readResource and dataLines turn a file into fields, and the two loaders convert them. findItem
 * goes the other way: it parses a written code and searches the loaded chart for its item.
 * Malformed rows and unknown codes end in definitionError.
 */
#include "Chart.h"

#include "DefinitionFile.h"
#include "common/Conversions.h"
#include "types/AppError.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

namespace fer::sample {

namespace {

// The load order, and so the order of the variants in chartItems(); each pair fills the two gaps
// in a file name.
const char* const kVariants[][2] = {{"2003", "O"}, {"2003", "A"}, {"9999", "O"}, {"9999", "A"}};

// 0 stands for an unknown letter, which loadChart and findItem both reject.
int sectionNumber(const QString& letter) {
    if (letter == QLatin1String("A")) return 1;
    if (letter == QLatin1String("P")) return 2;
    if (letter == QLatin1String("E")) return 3;
    return 0;
}

QString readResource(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) definitionError(path, QStringLiteral("file non leggibile"));
    return QString::fromUtf8(f.readAll());
}

// Data lines of a chart file: comments and blank lines dropped, fields split; the last
// field takes the rest of the line (a description may hold semicolons).
QList<QStringList> dataLines(const QString& text, int fields) {
    QList<QStringList> out;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        QStringList parts = line.split(QLatin1Char(';'));
        // The short line replaces all rows gathered so far: its single field fails the callers'
        // size check (8 or 5), and they put it in the message.
        if (parts.size() < fields) return {QStringList{line}}; // reported by the caller
        QStringList row = parts.mid(0, fields - 1);
        // With 5 fields, "1;2;3;G;a;b" gives "1", "2", "3", "G" and "a;b".
        row << parts.mid(fields - 1).join(QLatin1Char(';'));
        for (QString& p : row) p = p.trimmed();
        out.append(row);
    }
    return out;
}

QVector<ChartItem> loadChart() {
    QVector<ChartItem> items;
    for (const auto& v : kVariants) {
        const QString file = QStringLiteral(":/ferlano/chart/pdccee_%1_%2.csv").arg(QLatin1String(v[0]), QLatin1String(v[1]));
        for (const QStringList& f : dataLines(readResource(file), 8)) {
            if (f.size() != 8) definitionError(file, QStringLiteral("riga malformata: ") + f.value(0));
            ChartItem it;
            it.anno = QString::fromLatin1(v[0]).toInt();
            it.abbreviato = QString::fromLatin1(v[1]);
            it.sezione = sectionNumber(f[0]);
            it.titolo = f[1];
            it.sottoTitolo = f[2].isEmpty() ? 0 : RomToNum(f[2]);
            it.progressivo = f[3].toInt();
            it.progLabel = f[4];
            // 'a' is 97, so a to z become 1 to 26; 0 is kept for a row without a sub-item.
            it.subProgressivo = f[5].isEmpty() ? 0 : f[5].at(0).unicode() - 96;
            it.subTotale = f[6];
            it.descrizione = f[7];
            // Number and label must be both present or both absent: findItem gets the number
            // through the label and takes 0 as not found.
            if (it.sezione == 0 || it.titolo.size() != 1 || (it.subProgressivo != 0 && (it.subProgressivo < 1 || it.subProgressivo > 26))
                || (it.progressivo == 0) != it.progLabel.isEmpty())
                definitionError(file, QStringLiteral("voce non valida: ") + f.join(QLatin1Char(';')));
            items.append(it);
        }
    }
    return items;
}

QVector<NotesTitle> loadTitles() {
    const QString file = QStringLiteral(":/ferlano/chart/desni.csv");
    QVector<NotesTitle> out;
    for (const QStringList& f : dataLines(readResource(file), 5)) {
        if (f.size() != 5) definitionError(file, QStringLiteral("riga malformata: ") + f.value(0));
        out.append(NotesTitle{f[0].toInt(), f[1].toInt(), f[2].toInt(), f[3], f[4]});
    }
    return out;
}

} // namespace

QString ChartItem::key() const {
    return QStringLiteral("%1|%2|%3|%4|%5").arg(sezione).arg(titolo).arg(sottoTitolo).arg(progressivo).arg(subProgressivo);
}

const QVector<ChartItem>& chartItems() {
    static const QVector<ChartItem> items = loadChart();
    return items;
}

QVector<const ChartItem*> chartVariant(int anno, const QString& abbreviato) {
    QVector<const ChartItem*> out;
    for (const ChartItem& it : chartItems())
        if (it.anno == anno && it.abbreviato == abbreviato) out.append(&it);
    return out;
}

const QVector<NotesTitle>& notesTitles() {
    static const QVector<NotesTitle> titles = loadTitles();
    return titles;
}

const ChartItem& findItem(int anno, const QString& abbreviato, const QString& code) {
    static const QRegularExpression roman(QStringLiteral("^[IVXLC]+$"));
    static const QRegularExpression letter(QStringLiteral("^[a-z]$"));
    const QStringList t = code.simplified().split(QLatin1Char(' '));
    // The lambda returns nothing itself and relies on definitionError to raise; its reference type
    // just lets the callers write "return bad(...)".
    auto bad = [&](const QString& why) -> const ChartItem& {
        definitionError(QStringLiteral("voce \"%1\"").arg(code), why);
    };
    if (t.size() < 2 || sectionNumber(t[0]) == 0 || t[1].size() != 1) return bad(QStringLiteral("codice non valido"));
    const int sezione = sectionNumber(t[0]);
    const QString titolo = t[1];
    int i = 2, sotto = 0, sub = 0;
    QString label;
    // The optional levels are told apart by their form, in this order. "A C II 4-bis" gives sotto
    // 2, label "4-bis" and sub 0; "E B 9 a" has no Roman part and gives sotto 0, label "9" and sub
    // 1.
    if (i < t.size() && roman.match(t[i]).hasMatch()) sotto = RomToNum(t[i++]);
    if (i < t.size() && !letter.match(t[i]).hasMatch()) label = t[i++];
    if (i < t.size() && letter.match(t[i]).hasMatch()) sub = t[i++].at(0).unicode() - 96;
    // Every word must have been used, and a sub-item letter needs a label before it.
    if (i != t.size() || (sub != 0 && label.isEmpty())) return bad(QStringLiteral("codice non valido"));

    // A label such as "4-bis" is not a number, so the row with that label and no sub-item supplies
    // the progressivo for the final search.
    int progressivo = 0;
    if (!label.isEmpty()) {
        for (const ChartItem& it : chartItems())
            if (it.anno == anno && it.abbreviato == abbreviato && it.sezione == sezione && it.titolo == titolo
                && it.sottoTitolo == sotto && it.progLabel == label && it.subProgressivo == 0) {
                progressivo = it.progressivo;
                break;
            }
        if (progressivo == 0)
            return bad(QStringLiteral("manca nel piano CEE %1/%2").arg(anno).arg(abbreviato));
    }
    for (const ChartItem& it : chartItems())
        if (it.anno == anno && it.abbreviato == abbreviato && it.sezione == sezione && it.titolo == titolo
            && it.sottoTitolo == sotto && it.progressivo == progressivo && it.subProgressivo == sub)
            return it;
    return bad(QStringLiteral("manca nel piano CEE %1/%2").arg(anno).arg(abbreviato));
}

} // namespace fer::sample
