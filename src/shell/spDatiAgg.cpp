/*
 * Looks up a company's most recent datiagg row and returns three values, each with a caption to
 * show beside it.
 */
#include "shell/spDatiAgg.h"

#include "common/Conversions.h"
#include "common/RunTime.h"

namespace fer {

void LeggDAgg(const QString& codice, QString& lAlbo, QString& lCate, QString& lSezi, QString& albo, QString& cate,
              QString& sezi) {
    // Emptied before the query, so a company without rows leaves no text from an earlier call.
    lAlbo.clear();
    lCate.clear();
    lSezi.clear();
    albo.clear();
    cate.clear();
    sezi.clear();
    // The code is bound twice, for the row and for its latest date: of rows dated 2019 and 2022,
    // the 2022 one is read.
    db::Recordset rs = connByFlag(QStringLiteral("C")).openRecordset(
        QStringLiteral("SELECT albo, categoria, sezione FROM datiagg WHERE datiagg.cod_ditta = ? "
                       "AND datiagg.data_validita = (SELECT MAX(data_validita) FROM datiagg WHERE datiagg.cod_ditta = ?)"),
        {codice, codice});
    if (rs.eof()) return;
    fNotNull(rs.field(QStringLiteral("albo")), albo);
    fNotNull(rs.field(QStringLiteral("categoria")), cate);
    fNotNull(rs.field(QStringLiteral("sezione")), sezi);
    // An empty value keeps its caption empty too.
    if (!albo.isEmpty()) lAlbo = QStringLiteral("N. Albo Coop.");
    if (!cate.isEmpty()) lCate = QStringLiteral("Categoria");
    if (!sezi.isEmpty()) lSezi = QStringLiteral("Sezione");
}

} // namespace fer
