/*
 * Builds the exception that carries a failure's number, texts and system code, with factories for
 * common runtime errors. The factories leave the SQL text empty and the system error 0, by the
 * constructor's defaults.
 */
#include "types/AppError.h"

namespace fer {

AppError::AppError(long number, QString description, QString source, QString sql, long systemError)
    : m_number(number), m_description(std::move(description)), m_source(std::move(source)),
      m_sql(std::move(sql)), m_systemError(systemError) {
    // Made here because what() is noexcept and returns a pointer that must live as long as the
    // object; overflow() gives "6 Overflow". It reads m_description, since the parameter has been
    // moved from.
    m_what = (QString::number(m_number) + QLatin1Char(' ') + m_description).toUtf8();
}

AppError AppError::overflow() { return AppError(ErrOverflow, QStringLiteral("Overflow"), QStringLiteral("Ferlano")); }
AppError AppError::subscript() {
    return AppError(ErrSubscript, QStringLiteral("Indice non compreso nell'intervallo"), QStringLiteral("Ferlano"));
}
AppError AppError::typeMismatch() {
    return AppError(ErrTypeMismatch, QStringLiteral("Tipo non corrispondente"), QStringLiteral("Ferlano"));
}
AppError AppError::objectNotSet() {
    return AppError(ErrObjectNotSet, QStringLiteral("Variabile oggetto o variabile del blocco With non impostata"),
                    QStringLiteral("Ferlano"));
}
AppError AppError::invalidPropertyValue() {
    return AppError(ErrInvalidPropertyValue, QStringLiteral("Valore di proprietà non valido"),
                    QStringLiteral("Ferlano"));
}

} // namespace fer
