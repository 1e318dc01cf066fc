/*
 * Turns the text of a definition file into sections and answers lookups on them. The parser goes
 * through the text once: a header opens a section, and each later key line or table row joins the
 * section opened last. Lookups scan in file order, and the pointers they give point into the
 * DefinitionFile, so it must outlive them.
 */
#include "DefinitionFile.h"

#include "types/AppError.h"

#include <QFile>
#include <QRegularExpression>

namespace fer::sample {

void definitionError(const QString& file, const QString& what) {
    throw AppError(ErrInvalidProcCall, QStringLiteral("Archivi di esempio, %1: %2").arg(file, what),
                   QStringLiteral("Ferlano.Esempio"));
}

QString Section::value(const QString& key, const QString& fallback) const {
    for (const auto& [k, v] : keys)
        if (k == key) return v;
    return fallback;
}

bool Section::has(const QString& key) const {
    for (const auto& kv : keys)
        if (kv.first == key) return true;
    return false;
}

QStringList Section::values(const QString& key) const {
    QStringList out;
    for (const auto& [k, v] : keys)
        if (k == key) out << v;
    return out;
}

DefinitionFile DefinitionFile::read(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        definitionError(path, QStringLiteral("file non leggibile"));
    return parse(QString::fromUtf8(f.readAll()), path.section(QLatin1Char('/'), -1));
}

DefinitionFile DefinitionFile::parse(const QString& text, const QString& name) {
    // Keys are lower-case letters and underscores only, so a row such as "100100001;A C IV 1" does
    // not match and falls through to the split on semicolons.
    static const QRegularExpression keyLine(QStringLiteral("^([a-z_]+)\\s*=\\s*(.*)$"));
    DefinitionFile file;
    file.m_name = name;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            Section s;
            s.name = line.mid(1, line.size() - 2).trimmed().toLower();
            s.line = i + 1;
            file.m_sections.append(s);
            continue;
        }
        if (file.m_sections.isEmpty())
            definitionError(name, QStringLiteral("riga %1 fuori da ogni sezione").arg(i + 1));
        // Two headers with the same name make two sections; section() then finds the first, while
        // sections() gives both.
        Section& s = file.m_sections.last();
        const auto m = keyLine.match(line);
        if (m.hasMatch()) {
            s.keys.append({m.captured(1), m.captured(2).trimmed()});
            continue;
        }
        // Empty fields are kept, so that positions hold: "a;;b" gives three fields, the second one
        // empty.
        QStringList fields = line.split(QLatin1Char(';'));
        for (QString& f : fields) f = f.trimmed();
        s.rows.append(fields);
    }
    return file;
}

const Section* DefinitionFile::section(const QString& name) const {
    for (const Section& s : m_sections)
        if (s.name == name) return &s;
    return nullptr;
}

const Section& DefinitionFile::require(const QString& name) const {
    const Section* s = section(name);
    if (!s) definitionError(m_name, QStringLiteral("manca la sezione [%1]").arg(name));
    return *s;
}

QVector<const Section*> DefinitionFile::sections(const QString& prefix) const {
    QVector<const Section*> out;
    for (const Section& s : m_sections)
        if (s.name.startsWith(prefix)) out.append(&s);
    return out;
}

} // namespace fer::sample
