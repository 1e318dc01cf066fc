#pragma once
// Reader of the sample definition files (data/sample/*.txt): sections in square
// brackets, "key = value" lines and table rows of fields separated by semicolons.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace fer::sample {

struct Section {
    QString name;                          // as written, lower case
    QList<QPair<QString, QString>> keys;   // "key = value" lines, in file order
    QList<QStringList> rows;               // table rows, fields trimmed
    int line = 0;                          // line of the section header

    // The value of the first line with that key; `fallback` when there is none.
    QString value(const QString& key, const QString& fallback = QString()) const;
    bool has(const QString& key) const;
    // Every value of the lines with that key, in file order.
    QStringList values(const QString& key) const;
};

class DefinitionFile {
public:
    // Reads a file (also a Qt resource path); raises AppError on an unreadable file or a
    // line that belongs to no section.
    static DefinitionFile read(const QString& path);
    static DefinitionFile parse(const QString& text, const QString& name);

    const QString& name() const { return m_name; }
    const Section* section(const QString& name) const; // nullptr when missing
    const Section& require(const QString& name) const;  // raises AppError when missing
    QVector<const Section*> sections(const QString& prefix) const;

private:
    QString m_name;
    QVector<Section> m_sections;
};

// A NULL in the definition files.
inline bool isNullField(const QString& field) { return field == QLatin1String("\\N"); }

// Raises the AppError of a malformed definition: file, line, what is wrong.
[[noreturn]] void definitionError(const QString& file, const QString& what);

} // namespace fer::sample
