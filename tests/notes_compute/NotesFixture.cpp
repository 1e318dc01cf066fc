/*
 * Prepares a sample company for a test and reads the computed tables back as text. useCompany()
 * fills the archives and hands their company connection to the global g_cnDitt, which the readers
 * and exec() then use, so it must have returned true before them. Prompts and the pick-one dialog
 * are answered from scripts set up in SetUp(). TearDown() undoes this in reverse and can be
 * followed by a new SetUp() inside one test.
 */
#include "NotesFixture.h"

#include "generator/Sample.h"

namespace fer::test {

void NotesTest::SetUp() {
    prompts.emplace();
    setSlctChooser([this](const SlctRequest& r) -> std::optional<SlctAnswer> {
        slctRequests << r;
        // With no answer left the dialog counts as cancelled.
        if (slctAnswers.isEmpty()) return std::nullopt;
        return slctAnswers.takeFirst();
    });
}

void NotesTest::TearDown() {
    // The chooser captures this fixture, so it is removed before anything it uses.
    setSlctChooser({});
    // The connection goes back to the archives that opened it before they are destroyed.
    if (m_archives && g_cnDitt) m_archives->dittaPtr() = std::move(g_cnDitt);
    g_cnDitt.reset();
    m_archives.reset();
    prompts.reset();
}

bool NotesTest::useCompany(const QString& code, const QString& year) {
    m_archives = std::make_unique<Archives>(GetParam(), code);
    if (!m_archives->ready()) {
        m_skip = m_archives->skipReason();
        return false;
    }
    // The sample is written while m_archives still holds the company connection, which moves to
    // the global just after.
    sample::writeCommon(m_archives->comune());
    sample::writeCompany(m_archives->ditta(), code);
    g_cnDitt = std::move(m_archives->dittaPtr());
    g_Annc = year;
    g_fAbb = QStringLiteral("O");
    return true;
}

void NotesTest::exec(const QString& sql, const QVariantList& bound) {
    g_cnDitt->execute(sql, bound);
}

namespace {
QString whole(const Value& v) {
    if (!v.isValid() || v.isNull()) return QStringLiteral("null");
    if (v.userType() == qMetaTypeId<Currency>()) {
        const Currency c = v.value<Currency>();
        // A whole amount prints without decimals and another with two, so 99.5 reads "99.50" and
        // stray cents show up in a comparison.
        if (c.roundedToUnits(Rounding::HalfEven) == c) return QString::number(c.toUnits(Rounding::HalfEven));
        return QString::number(c.toDouble(), 'f', 2);
    }
    const double d = v.toDouble();
    if (d == double(qint64(d))) return QString::number(qint64(d));
    return QString::number(d, 'f', 2);
}
} // namespace

QStringList NotesTest::rows(int quadro, int prospetto, int sub, int year) {
    QString sql = QStringLiteral(
        "SELECT sub_prospetto, riga, des_riga, imp1, imp2, imp3, imp4, imp5, imp6, imp7 FROM notaimp "
        "WHERE anno = ? AND quadro = ? AND prospetto = ?");
    QVariantList b{year ? year : g_Annc.toInt(), quadro, prospetto};
    if (sub >= 0) {
        sql += QStringLiteral(" AND sub_prospetto = ?");
        b << sub;
    }
    sql += QStringLiteral(" ORDER BY sub_prospetto, riga");
    db::Recordset rs = g_cnDitt->openRecordset(sql, b);
    QStringList out;
    for (; !rs.eof(); rs.moveNext()) {
        QStringList f{whole(rs.value(0)), whole(rs.value(1)), rs.value(2).toString()};
        // Columns 3 to 9 are imp1 to imp7.
        for (int i = 3; i < 10; ++i)
            f << whole(rs.value(i));
        out << f.join(QLatin1Char('|'));
    }
    return out;
}

QStringList NotesTest::section(int quadro, int year) {
    db::Recordset rs = g_cnDitt->openRecordset(
        QStringLiteral(
            "SELECT DISTINCT prospetto FROM notaimp WHERE anno = ? AND quadro = ? ORDER BY prospetto"),
        {year ? year : g_Annc.toInt(), quadro});
    QStringList out;
    for (; !rs.eof(); rs.moveNext()) {
        const int p = rs.value(0).toInt();
        for (const QString& r : rows(quadro, p, -1, year))
            out << QString::number(p) + QLatin1Char('/') + r;
    }
    return out;
}

QStringList NotesTest::titles(int quadro) {
    db::Recordset rs = g_cnDitt->openRecordset(
        QStringLiteral(
            "SELECT prospetto, sub_prospetto, des_prospetto, COALESCE(des_subprospetto, '') FROM notaimp WHERE anno = ? "
            "AND quadro = ? GROUP BY prospetto, sub_prospetto, des_prospetto, COALESCE(des_subprospetto, '') "
            "ORDER BY prospetto, sub_prospetto"),
        {g_Annc.toInt(), quadro});
    QStringList out;
    // Both titles go into one arg() call, so a percent sign and digit inside the first are not
    // taken for a place marker.
    for (; !rs.eof(); rs.moveNext())
        out << QStringLiteral("%1/%2:%3/%4")
                   .arg(rs.value(0).toInt())
                   .arg(rs.value(1).toInt())
                   .arg(rs.value(2).toString(), rs.value(3).toString());
    return out;
}

} // namespace fer::test
