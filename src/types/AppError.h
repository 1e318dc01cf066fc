#pragma once
// A failure as the window routines see it: number, description, source (the component
// that raised it) and, for database failures, the SQL text that was running.
#include <QString>
#include <exception>

namespace fer {

// Error numbers of the runtime that the routines raise (same numbering as the original
// runtime, so that messages read as users know them).
enum ErrNumber : long {
    ErrOverflow = 6,
    ErrSubscript = 9,
    ErrTypeMismatch = 13,
    ErrFileNotFound = 53,
    ErrPathNotFound = 76,
    ErrInvalidProcCall = 5,
    ErrObjectNotSet = 91,
    ErrInvalidPropertyValue = 380,
    ErrDatabase = -2147467259, // generic provider failure (0x80004005)
};

class AppError : public std::exception {
public:
    AppError(long number, QString description, QString source = QString(), QString sql = QString(),
             long systemError = 0);

    long number() const { return m_number; }
    const QString& description() const { return m_description; }
    const QString& source() const { return m_source; }
    const QString& sql() const { return m_sql; }
    long systemError() const { return m_systemError; }
    const char* what() const noexcept override { return m_what.constData(); }

    static AppError overflow();
    static AppError subscript();
    static AppError typeMismatch();
    static AppError objectNotSet();
    static AppError invalidPropertyValue();

private:
    long m_number;
    QString m_description;
    QString m_source;
    QString m_sql;
    long m_systemError;
    QByteArray m_what;
};

} // namespace fer
