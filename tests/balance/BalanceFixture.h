#pragma once
// What the balance tests share: the company-year fixture on either engine, with the
// company connection of the run-time state on empty archives (small fixtures written
// here) or on the sample company.
#include "../company/CompanyFixture.h"

#include "balance/spBilM.h"
#include "balance/spDett.h"

namespace fer::test {

// An amount from its plain text ("-1234.5").
inline Currency cur(const char* text) {
    Currency c;
    Currency::parse(QString::fromLatin1(text), c);
    return c;
}

class BalanceTest : public CompanyTest, public ::testing::WithParamInterface<Backend> {
protected:
    // Empty archives of company 001, year 2004 of chart "1" open in the run-time state.
    bool emptyYear() {
        if (!useArchives(GetParam())) return false;
        g_Annc = QStringLiteral("2004");
        g_nPdc = QStringLiteral("1");
        g_Login = QStringLiteral("ferlano");
        return true;
    }
    // The sample company `code` as the company connection (no year opened).
    bool sampleCompany(const QString& code = QStringLiteral("001")) {
        if (!useSample(GetParam())) return false;
        g_cnDitt = companyDb(code);
        g_cDit = code;
        g_nPdc = QStringLiteral("1");
        return true;
    }
    // A level of an item key as written in the fixtures: "-" null, "_" a blank.
    static QVariant level(const QString& part) {
        return part == QLatin1String("-")   ? QVariant()
               : part == QLatin1String("_") ? QVariant(QStringLiteral(" "))
                                            : QVariant(part);
    }
    // One bilcee row: "sezione titolo sotto_titolo progressivo sub_progressivo" (a "-"
    // for a null level) and the four amounts.
    void item(int codice, const char* key, const char* i1, const char* i2 = "0", const char* i3 = "0",
              const char* i4 = "0", int anno = 2004) {
        const QStringList k = QString::fromLatin1(key).split(u' ');
        auto lv = [&](int i) { return level(k[i]); };
        g_cnDitt->execute(
            QStringLiteral(
                "INSERT INTO bilcee (anno, codice, sezione, titolo, sotto_titolo, progressivo, "
                "sub_progressivo, prog_label, descrizione, importo1, importo2, importo3, importo4) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?, ?, ?)"),
            {anno, codice, lv(0), lv(1), lv(2), lv(3), lv(4), QStringLiteral("Voce %1").arg(codice),
             QString::fromLatin1(i1), QString::fromLatin1(i2), QString::fromLatin1(i3),
             QString::fromLatin1(i4)});
    }
    // One tempcee row under a key (as for item), with its balances and flag (-1: null).
    qint64 account(const char* key, const char* conto, const char* saldoAtt, const char* saldoPre,
                   int fcee = 0, const char* entroAtt = nullptr, const char* oltreAtt = "0",
                   const char* entroPre = nullptr, const char* oltrePre = "0", int anno = 2004) {
        const QStringList k = QString::fromLatin1(key).split(u' ');
        auto lv = [&](int i) { return level(k[i]); };
        g_cnDitt->execute(
            QStringLiteral(
                "INSERT INTO tempcee (anno, numero, conto, saldo_att, saldo_pre, entro_att, oltre_att, "
                "entro_pre, oltre_pre, sezione, titolo, sotto_titolo, progressivo, sub_progressivo, f_cee) "
                "VALUES (?, '1', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {anno, QString::fromLatin1(conto), QString::fromLatin1(saldoAtt), QString::fromLatin1(saldoPre),
             QString::fromLatin1(entroAtt ? entroAtt : saldoAtt), QString::fromLatin1(oltreAtt),
             QString::fromLatin1(entroPre ? entroPre : saldoPre), QString::fromLatin1(oltrePre), lv(0), lv(1),
             lv(2), lv(3), lv(4), fcee < 0 ? QVariant() : QVariant(fcee)});
        return g_cnDitt->lastInsertId();
    }
};

} // namespace fer::test
