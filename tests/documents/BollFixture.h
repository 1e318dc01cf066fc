#pragma once
// The register print tests share the window as a user reaches it and a small balance
// document, written with the document layer: a first section of two pages starting at
// "INIZ_BILA", with its header and the footer "C.F. <cf> / Pagina <n>", and a second
// section with a header of its own.
#include "../company/CompanyFixture.h"
#include "common/RunTime.h"
#include "documents/RegisterBoll.h"
#include "documents/frmBoll.h"
#include "documents/spBollDoc.h"
#include "platform/controls/edtCampo.h"
#include "platform/db/Connection.h"
#include "platform/doc/Document.h"
#include "shell/frmMain.h"
#include "support/DocCheck.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QMdiSubWindow>

namespace fer::test {

// The register print window as a user reaches it: opened from "Bilancio CEE > Stampa su
// Libro Inventari", its controls by name, closed from its frame.
struct BollWindowDriver {
    frmBoll* window = nullptr;

    frmBoll* openWindow() {
        CreateMainForm()->item(QStringLiteral("mnuBilaStamInv"))->trigger();
        window = CreateMainForm()->findChild<frmBoll*>(QStringLiteral("frmBoll"));
        return window;
    }
    void closeWindow() {
        if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget())) frame->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        window = nullptr;
    }
    // Done with its opening (the copies counted, or the year refused): "&Esci" on, the
    // count's bar gone. What the window offers is checked then, never waited for.
    bool openingDone() {
        return child<QWidget>("cmd_Exit")->isEnabled() && child<QWidget>("prbProg")->isHidden();
    }
    template <class T>
    T* child(const char* name) {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    QString text(const char* name) { return child<controls::edtCampo>(name)->Text(); }
    // The first column of the first row of a query on the company's archives; -1 without rows.
    static int number(const QString& sql) {
        db::Recordset rs = g_cnDitt->openRecordset(sql);
        return rs.eof() ? -1 : rs.value(0).toInt();
    }
};

inline const QString kBollCf = QStringLiteral("02345670968");
// The window's refusal of a year whose register copy is made and recorded.
inline const QString kGiaGenerata = QStringLiteral(
    "La Stampa su Libro Inventari è già stata generata!\r\nPer stamparla di nuovo premere \"Stampa Libro\": viene "
    "stampata la copia già registrata, senza registrarne di nuovo le pagine.");

// The page number that a register copy's numbering starts from (0: it restarts nowhere).
inline int firstPageNumber(const QString& copy) {
    return QString::fromStdString(value(*partXml(copy, "word/document.xml"), "//w:pgNumType[@w:start]/@w:start")).toInt();
}

// With `cover`, a cover page of a section of its own (header "Copertina") comes first.
inline void writeBilancio(const QString& folder, bool bookmark = true, bool cover = false) {
    doc::Document d = doc::Document::blank();
    doc::Selection& s = d.selection();
    const int b = cover ? 1 : 0; // the balance's first section
    if (cover) {
        s.typeText(QStringLiteral("COPERTINA"));
        s.insertBreak(doc::BreakKind::SectionNextPage);
    }
    if (bookmark) s.addBookmark(QStringLiteral("INIZ_BILA"));
    s.typeText(QStringLiteral("STATO PATRIMONIALE"));
    s.insertBreak(doc::BreakKind::Page);
    s.typeText(QStringLiteral("CONTO ECONOMICO"));
    s.insertBreak(doc::BreakKind::SectionNextPage);
    s.typeText(QStringLiteral("NOTA INTEGRATIVA"));
    s.seek(doc::Story::Header, 0);
    s.typeText(QStringLiteral("Tessitura Brianza S.p.A."));
    s.seek(doc::Story::Footer, 0);
    s.typeText(QStringLiteral("C.F. ") + kBollCf + QStringLiteral(" / Pagina "));
    s.insertPageField();
    if (cover) {
        d.setLinkToPrevious(1, doc::Story::Header, false);
        d.replaceInSection(0, doc::Story::Header, QStringLiteral("Tessitura Brianza S.p.A."), QStringLiteral("Copertina"));
    }
    d.setLinkToPrevious(b + 1, doc::Story::Header, false);
    s.seek(doc::Story::Header, b + 1);
    s.typeText(QStringLiteral("Nota integrativa"));
    d.saveAs(BollBilancioPath(folder));
}

// The year of the register print tests: 2004 of company 001 in `folder` (its tax code, the
// user of its definition).
inline void setBollYear(const QString& folder) {
    g_cDit = QStringLiteral("001");
    g_Annc = QStringLiteral("2004");
    g_CFis = kBollCf;
    g_uDefn = QStringLiteral("rossi     ");
    g_PthEser = folder;
}

// The year's copy removed by a test that prints the year again: the register forgets the
// prints that recorded the year (their marks and their records), as when no print had
// recorded it.
inline void forgetBollPrints() {
    for (const char* table : {"pagbol", "blcanno"})
        g_cnDitt->execute(QStringLiteral("UPDATE %1 SET id_stampa = NULL, stampa_dal = NULL, stampa_al = NULL")
                              .arg(QLatin1String(table)));
    g_cnDitt->execute(QStringLiteral("DELETE FROM bolstampe"));
}

// A file's bytes; none when it is not there.
inline QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The register's bookkeeping as stored, to compare before and after: every row of the year's
// page count, the visaed blocks, the yearly use and the record of each print, each row after
// its table's name.
inline QStringList registerRows() {
    QStringList out;
    for (const char* table : {"pagbol", "blocchi", "blcanno", "bolstampe"})
        for (const QString& row : rowsOf(*g_cnDitt, QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2, 3, 4")
                                                         .arg(QLatin1String(table))))
            out << QLatin1String(table) + u' ' + row;
    return out;
}

// The register of the year at page 52 and the visaed block of 70 sheets left with 30 used, as
// no print of the year recorded them.
inline void registerAt52() {
    g_cnDitt->execute(QStringLiteral("UPDATE pagbol SET num_pag = 52"));
    forgetBollPrints();
    g_cnDitt->execute(QStringLiteral("DELETE FROM blocchi"));
    g_cnDitt->execute(QStringLiteral("DELETE FROM blcanno"));
    g_cnDitt->execute(QStringLiteral("INSERT INTO blocchi (registro, attiv_iva, data_vidim, soggetto, residuo, "
                                     "utilizzo) VALUES ('02', '0', ?, 'Notaio Ferrari', 70, 30)"),
                      {QDate(2003, 12, 10)});
}

// The register of the year at page 52 and the balance document, the pages of its copies
// counted, as the program leaves them.
inline void writeBollYearAt52() {
    g_cnDitt->execute(QStringLiteral("INSERT INTO pagbol (anno, registro, des_reg, attiv_iva, num_reg, flag_bollo, "
                                     "num_pag) VALUES (2004, '02', 'Libro inventari', '0', 0, 'N', 52)"));
    writeBilancio(g_PthEser);
    doc::pageCounts(BollCopie(g_PthEser, 53, QString(), g_Annc, g_CFis).counted());
}

// The year of the register print tests on either engine, as the program leaves it: the
// register at page 52, the balance document written and the pages of its copies counted; the
// window reached as a user reaches it.
class BollYearTest : public CompanyTest,
                     public ::testing::WithParamInterface<Backend>,
                     public BollWindowDriver {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        FER_USE_ARCHIVES(GetParam());
        setBollYear(QDir(documents()).filePath(QStringLiteral("001/2004")));
        QDir().mkpath(g_PthEser);
        RegisterBoll();
        writeBollYearAt52();
    }
    void TearDown() override {
        setBollStepHook(nullptr);
        if (window) closeWindow();
        WindowFactories::remove(WindowKey::frmBoll);
        CompanyTest::TearDown();
    }
    void click(const char* name) { child<QAbstractButton>(name)->click(); }
    bool enabled(const char* name) { return child<QWidget>(name)->isEnabled(); }
    QString copy() const { return BollCopyPath(g_PthEser); }
};

} // namespace fer::test
