#pragma once
// What the tests of the archive windows share: empty archives on either engine as the
// program's connections, the main window with the chart's windows registered, and the
// ways a user moves through a record form (menu item, buttons, the bar, leaving a field).
#include "../company/CompanyFixture.h"

#include "chart/RecordForm.h"
#include "navbar/ctlVarco.h"
#include "platform/controls/edtCampo.h"
#include "shell/RegisterChart.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QToolButton>

namespace fer::test {

class ArchiveTest : public CompanyTest, public ::testing::WithParamInterface<Backend> {
protected:
    // The archives empty, or the sample's (`sample`).
    bool start(bool sample = false) {
        if (!(sample ? useSample(GetParam()) : useArchives(GetParam()))) return false;
        g_Login = QStringLiteral("tester");
        CreateMainForm();
        MainForm()->setTopMenusEnabled(true);
        MainForm()->show();
        RegisterChart();
        return true;
    }
    void TearDown() override {
        WindowFactories::remove(WindowKey::frmDeNi);
        CompanyTest::TearDown();
    }
    // Opens a window from its menu item, as the user does, and returns it.
    template <class W>
    W* openFrom(const char* menuItem) {
        QAction* a = MainForm()->item(QString::fromLatin1(menuItem));
        EXPECT_NE(a, nullptr) << menuItem;
        if (!a) return nullptr;
        a->trigger();
        QCoreApplication::processEvents();
        QMdiSubWindow* sub = MainForm()->mdiArea()->activeSubWindow();
        if (!sub && !MainForm()->mdiArea()->subWindowList().isEmpty())
            sub = MainForm()->mdiArea()->subWindowList().last();
        return sub ? qobject_cast<W*>(sub->widget()) : nullptr;
    }
    static QPushButton* btn(QWidget* w, const char* name) {
        return w->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    static void press(QWidget* w, const char* name) {
        QPushButton* b = btn(w, name);
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isEnabled()) << name;
        b->click();
    }
    static controls::edtCampo* box(QWidget* w, int index, const char* array = "txtFlds") {
        return w->findChild<controls::edtCampo*>(QString::fromLatin1(array) + QStringLiteral("(%1)").arg(index));
    }
    // Types into a box and leaves it: true when the box let the focus go.
    static bool typeAndLeave(QWidget* w, int index, const QString& text) {
        controls::edtCampo* b = box(w, index);
        EXPECT_NE(b, nullptr) << index;
        if (!b) return false;
        b->setText(text);
        bool refused = false;
        const auto watch = QObject::connect(b, &controls::edtCampo::Validate, [&](bool& cancel) { refused = cancel; });
        if (b->hasFocus()) {
            b->clearFocus();
        } else {
            bool cancel = false;
            Q_EMIT b->Validate(cancel);
        }
        QObject::disconnect(watch);
        return !refused;
    }
    // The states of the four navigation buttons as "0101" (1 enabled).
    static std::string navStates(RecordForm& f) {
        std::string s;
        for (int i = 0; i < 4; ++i) s += f.navBar()->button(i)->isEnabled() ? '1' : '0';
        return s;
    }
    static void navClick(RecordForm& f, int index) { f.navBar()->button(index)->click(); }
    int count(const QString& sql, const QVariantList& bound = {}) {
        db::Recordset rs = g_cnComu->openRecordset(sql, bound);
        return rs.value(0).toInt();
    }
};

} // namespace fer::test
