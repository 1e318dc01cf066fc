/*
 * Finds titles by a three-number key in which 0 marks a level not reached: (2, 0, 0) is a section,
 * (2, 3, 0) a table of it, (2, 3, 4) a row. The three title functions check their numbers, then
 * share one query. The group code conversions use no database. DesniKey runs the query DesniStored
 * builds, so both select by the same condition.
 */
#include "chart/spDeNi.h"

#include "common/Conversions.h"
#include "common/RunTime.h"

namespace fer {

namespace {
QString title(int quadro, int prospetto, int riga) {
    db::Recordset rs = connByFlag(QStringLiteral("C")).openRecordset(
        QStringLiteral("SELECT descrizione FROM desni WHERE quadro = ? AND prospetto = ? AND riga = ?"),
        {quadro, prospetto, riga});
    return rs.eof() ? QString() : FldText(rs.field(0));
}
} // namespace

QString DescQuad(int quadro) { return quadro == 0 ? QString() : title(quadro, 0, 0); }

QString DescPros(int quadro, int prospetto) {
    // Without the test on prospetto, a table number of 0 would fetch the section's title.
    return quadro == 0 || prospetto == 0 ? QString() : title(quadro, prospetto, 0);
}

void DescRiga(int quadro, int prospetto, int riga, QString& t) {
    t.clear();
    if (quadro == 0 || prospetto == 0 || riga == 0) return;
    t = title(quadro, prospetto, riga);
}

QString GruppoText(int group, int subGroup) {
    if (group < 1) return QString();
    return QString::number(group).rightJustified(2, u'0') + QString::number(subGroup);
}

void GruppoSplit(const QString& stored, QString& group, QString& subGroup) {
    group.clear();
    subGroup.clear();
    bool ok = false;
    const int n = stored.trimmed().toInt(&ok);
    if (!ok || n <= 0) return;
    // The last digit is the sub-group, so "070" is read as 70 and gives "7" and "0"; this undoes
    // GruppoText only for sub-groups of one digit.
    group = QString::number(n / 10);
    subGroup = QString::number(n % 10);
}

ReadSet DesniStored(int quadro, int prospetto, int riga) {
    return ReadSet(QStringLiteral("SELECT rowid FROM desni WHERE quadro = ? AND prospetto = ? AND riga = ?"),
                   {quadro, prospetto, riga});
}

qint64 DesniKey(int quadro, int prospetto, int riga) {
    const ReadSet key = DesniStored(quadro, prospetto, riga);
    db::Recordset rs = connByFlag(QStringLiteral("C")).openRecordset(key.sql(), key.bound());
    return rs.eof() ? 0 : rs.value(0).toLongLong();
}

} // namespace fer
