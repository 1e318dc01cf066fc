#pragma once
// The reclassification windows on the sample company 002, whose year 2004 takes its
// figures from the reclassification archive (source "W"): the year opened through the
// company choice, the windows opened through their menu items, keys typed on the focused
// widget as the user types them.
#include "company/CompanyFixture.h"

#include "common/Conversions.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/ListViews.h"
#include "platform/controls/edtCampo.h"
#include "reclass/Register.h"
#include "common/ListSources.h"
#include "platform/controls/Units.h"
#include "reclass/frmRiclGrid.h"
#include "shell/frmProg.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace fer::test {

// The captions the progress window shows while its bar moves, in order, each once.
class ProgressCaptions : public QObject {
public:
    ProgressCaptions() { QCoreApplication::instance()->installEventFilter(this); }
    ~ProgressCaptions() override { QCoreApplication::instance()->removeEventFilter(this); }
    QStringList seen;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        auto* prog = e->type() == QEvent::Show ? qobject_cast<frmProg*>(watched) : nullptr;
        if (prog && !m_watched.contains(prog)) {
            m_watched << prog;
            connect(prog, &QObject::destroyed, this, [this, prog] { m_watched.removeOne(prog); });
            record(prog);
            connect(prog->prbProg(), &QProgressBar::valueChanged, this, [this, prog] { record(prog); });
        }
        return false;
    }

private:
    void record(frmProg* prog) {
        const QString text = prog->lblProg()->text();
        if (seen.isEmpty() || seen.last() != text) seen << text;
    }
    QList<QObject*> m_watched;
};

class RiclWindowTest : public CompanyTest, public ::testing::WithParamInterface<Backend> {
protected:
    void TearDown() override {
        for (WindowKey w : {WindowKey::frmRicB, WindowKey::frmRicC, WindowKey::frmRicP, WindowKey::frmRicF})
            WindowFactories::remove(w);
        CompanyTest::TearDown();
    }
    frmMain* main() { return CreateMainForm(); }
    // Opens 002/2004 and shows the main window; the warning on manual changes is answered.
    void open002() {
        RegisterReclass();
        // The item is hidden for good (a hidden action cannot be triggered): shown here.
        main()->item(QStringLiteral("mnuArchRicl"))->setVisible(true);
        main()->show();
        QApplication::setActiveWindow(main());
        ModalDriver driver;
        driver.then(chooseIn(QStringLiteral("002"), QStringLiteral("2004")));
        SeleDitt();
        ASSERT_EQ(g_fRic, QStringLiteral("W"));
        activate();
        prompts.clear();
    }
    void activate() {
        main()->show();
        main()->raise();
        main()->activateWindow();
        QApplication::setActiveWindow(main());
        const bool active = QTest::qWaitForWindowActive(main(), 1000);
        ASSERT_TRUE(active) << main()->isVisible() << " "
                            << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
    }
    template <class W>
    W* openWindow(const char* menu) {
        QAction* a = main()->item(QString::fromLatin1(menu));
        EXPECT_TRUE(a->isEnabled()) << menu;
        a->trigger();
        QCoreApplication::processEvents();
        const QList<W*> found = main()->template findChildren<W*>();
        return found.isEmpty() ? nullptr : found.last();
    }
    void closeWindow(QWidget* w) {
        auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
        ASSERT_NE(sub, nullptr);
        sub->close();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QWidget* focus() const { return QApplication::focusWidget(); }
    void key(Qt::Key k) { QTest::keyClick(focus(), k); }
    void type(const QString& text) {
        for (QChar ch : text)
            QTest::keyClick(focus(), ch.toLatin1());
    }
    // Puts the cursor on a cell of a window's grid, the grid focused.
    void at(frmRiclGrid* w, int row, int col) {
        if (QApplication::activeWindow() != main()) activate();
        w->GRDNota->setFocus();
        QCoreApplication::processEvents();
        w->clsGrid->setRow(row);
        w->clsGrid->setCol(col);
        QCoreApplication::processEvents();
    }
    // Types a value into a cell and confirms it with Enter.
    void edit(frmRiclGrid* w, int row, int col, const QString& text) {
        at(w, row, col);
        type(text);
        key(Qt::Key_Return);
        QCoreApplication::processEvents();
    }
    static QString cell(frmRiclGrid* w, int row, int col) { return w->clsGrid->TextMatrix(row, col); }
    static QString text(QWidget* w, const QString& name) { return w->findChild<QLabel*>(name)->text(); }
    // Answers OK to every check message (and records them).
    void okToChecks() {
        prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
            if (r.text.startsWith(QStringLiteral("Attenzione!"))) return PromptReply{AnsOK, {}};
            return std::nullopt;
        };
    }
    // The entries of a chooser or combo (column 0), every row read.
    static QStringList entries(controls::TDBCombo* c) {
        if (auto* m = qobject_cast<UnboundListModel*>(c->model())) m->fetchAll();
        QStringList out;
        for (int r = 0; r < c->model()->rowCount(); ++r)
            out << c->model()->index(r, 0).data().toString();
        return out;
    }
    // Chooses the first entry that starts with a text, as a pick from the list does.
    static void pick(controls::TDBCombo* c, const QString& prefix) {
        for (const QString& e : entries(c))
            if (e.startsWith(prefix)) {
                c->setText_(e);
                Q_EMIT c->ItemChange();
                QCoreApplication::processEvents();
                return;
            }
        ADD_FAILURE() << "no entry " << prefix.toStdString() << " in " << entries(c).join(u'/').toStdString();
    }
    // The grid row of the first row of an account (-1 when none).
    static int rowOf(frmRiclAccounts* w, const char* conto) {
        for (int r = w->clsGrid->FixedRows(); r <= w->nRicl; ++r)
            if (w->aRicl[r].conto == QLatin1String(conto)) return r;
        return -1;
    }
    db::Recordset query(const QString& sql, const QVariantList& bound = {}) { return g_cnDitt->openRecordset(sql, bound); }
    static Currency amt(const char* text) {
        Currency c;
        EXPECT_TRUE(Currency::parse(QString::fromLatin1(text), c)) << text;
        return c;
    }
};

} // namespace fer::test
