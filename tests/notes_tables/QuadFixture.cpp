#include "QuadFixture.h"

#include "generator/Sample.h"
#include "shell/spNota.h"
#include "types/Currency.h"

namespace fer::test {

void QuadTest::SetUp() {
    prompts.emplace();
    setSlctChooser([this](const SlctRequest&) -> std::optional<QString> {
        if (slctAnswers.isEmpty()) return std::nullopt;
        return slctAnswers.takeFirst();
    });
}

void QuadTest::TearDown() {
    setSlctChooser({});
    if (m_archives && g_cnDitt) m_archives->dittaPtr() = std::move(g_cnDitt);
    g_cnDitt.reset();
    m_archives.reset();
    prompts.reset();
    g_fDefn.clear();
    g_QuadNota.clear();
}

bool QuadTest::useCompany(const QString& code, const QString& year) {
    m_archives = std::make_unique<Archives>(GetParam(), code);
    if (!m_archives->ready()) {
        m_skip = m_archives->skipReason();
        return false;
    }
    sample::writeCommon(m_archives->comune());
    sample::writeCompany(m_archives->ditta(), code);
    g_cnDitt = std::move(m_archives->dittaPtr());
    g_Annc = year;
    g_fAbb = QStringLiteral("O");
    g_fDefn = QStringLiteral("N");
    return true;
}

void QuadTest::exec(const QString& sql, const QVariantList& bound) { g_cnDitt->execute(sql, bound); }

namespace {
QString whole(const Value& v) {
    if (!v.isValid() || v.isNull()) return QStringLiteral("null");
    double d = v.userType() == qMetaTypeId<Currency>() ? v.value<Currency>().toDouble() : v.toDouble();
    if (d == double(qint64(d))) return QString::number(qint64(d));
    return QString::number(d, 'f', 2);
}
} // namespace

QStringList QuadTest::rows(int quadro, int prospetto, int sub) {
    QString sql = QStringLiteral(
        "SELECT sub_prospetto, riga, des_riga, imp1, imp2, imp3, imp4, imp5, imp6, imp7 FROM notaimp "
        "WHERE anno = ? AND quadro = ? AND prospetto = ?");
    QVariantList b{g_Annc.toInt(), quadro, prospetto};
    if (sub >= 0) {
        sql += QStringLiteral(" AND sub_prospetto = ?");
        b << sub;
    }
    sql += QStringLiteral(" ORDER BY sub_prospetto, riga");
    db::Recordset rs = g_cnDitt->openRecordset(sql, b);
    QStringList out;
    for (; !rs.eof(); rs.moveNext()) {
        QStringList f{whole(rs.value(0)), whole(rs.value(1)), rs.value(2).toString().trimmed()};
        for (int i = 3; i < 10; ++i) f << whole(rs.value(i));
        out << f.join(QLatin1Char('|'));
    }
    return out;
}

QString QuadTest::scalar(const QString& sql, const QVariantList& bound) {
    db::Recordset rs = g_cnDitt->openRecordset(sql, bound);
    if (rs.eof()) return QString();
    const Value v = rs.value(0);
    if (v.typeId() == QMetaType::QString) return v.toString();
    return whole(v);
}

} // namespace fer::test
