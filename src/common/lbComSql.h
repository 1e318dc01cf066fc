#pragma once
// SQL literals and the statement builders through which the program writes.
#include <QString>
#include <functional>

class QWidget;

namespace fer {

QString SqlQuote(QString& text);
QString SqlValue(const QString& text, int type, int length = 0);
bool CtrlToSql(QString& text, QWidget* control, int type, int length = 0);
void SqlInse(const QString& table, const QString& fields, const QString& values, const QString& flag);
void SqlAggi(const QString& table, const QString& keys, const QString& keyValues, const QString& fields,
             const QString& values, const QString& flag);
void SqlCanc(const QString& table, const QString& keys, const QString& keyValues, const QString& flag);
void CreaTempNota();

// Sees every statement the builders send (presence tests included), just before it runs.
// Returns the observer it replaces; pass {} to stop observing.
using StatementObserver = std::function<void(const QString& sql)>;
StatementObserver setStatementObserver(StatementObserver observer);

} // namespace fer
