/*
 * Prepares the global connection, year and flags that the notes tables code reads, for a fixture
 * test or for a station, and turns single query results into comparable text.
 */
#include "QuadFixture.h"

#include "support/Stations.h"
#include "types/Currency.h"

namespace fer::test {

void QuadTest::TearDown() {
    NotesTest::TearDown();
    // These globals outlive the test, so the next one would otherwise inherit its flag and tables.
    g_fDefn.clear();
    g_QuadNota.clear();
}

bool QuadTest::useCompany(const QString& code, const QString& year) {
    if (!NotesTest::useCompany(code, year)) return false;
    g_fDefn = QStringLiteral("N");
    return true;
}

QString QuadTest::scalar(const QString& sql, const QVariantList& bound) {
    db::Recordset rs = g_cnDitt->openRecordset(sql, bound);
    if (rs.eof()) return QString();
    const Value v = rs.value(0);
    // A null column reads "null", while a missing row gives an empty string, as an empty text
    // does.
    if (!v.isValid() || v.isNull()) return QStringLiteral("null");
    if (v.typeId() == QMetaType::QString) return v.toString();
    const double d = v.userType() == qMetaTypeId<Currency>() ? v.value<Currency>().toDouble() : v.toDouble();
    // 5000.00 reads "5000", while 12.5 reads "12.50".
    if (d == double(qint64(d))) return QString::number(qint64(d));
    return QString::number(d, 'f', 2);
}

bool openStationYear(const char* archive, ScriptedPrompts& prompts, const QString& year) {
    // A failed opening leaves this global null and the year and flags untouched.
    g_cnDitt = openStationArchive(qEnvironmentVariable(archive));
    if (!g_cnDitt) return false;
    g_Annc = year;
    g_fAbb = QStringLiteral("O");
    g_fDefn = QStringLiteral("N");
    prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
        PromptReply a;
        a.answer = (r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel) ? AnsNo : AnsOK;
        return a;
    };
    return true;
}

} // namespace fer::test
