/*
 * Checks the registry of open forms through OpenForm, CloseForm and FormAperCount, with a fake
 * main window supplying the exit action and the client area. Opening files a window under its
 * object name and x_Form, disables the exit action and the menu item passed in, and sizes an MDI
 * child; closing removes the entry and stores the window's place in QSettings. Registry and
 * settings outlive a test, so the fixture empties the registry before and after each one and the
 * settings before it.
 */
#include "common/FormRegistry.h"

#include <QAction>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSettings>
#include <gtest/gtest.h>

using namespace fer;

namespace {

struct FakeMain : MainWindowLink {
    QAction exit{"&Esci"};
    QSize client{640, 480};
    QAction* exitItem() override { return &exit; }
    QSize clientAreaSize() const override { return client; }
};

class FormRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        FormRegistry::instance().clear();
        setMainWindowLink(&main);
        settings().clear();
    }
    // The link is withdrawn here because main is a member of the fixture and is destroyed soon
    // after TearDown; a link left set would point at a dead object.
    void TearDown() override {
        FormRegistry::instance().clear();
        setMainWindowLink(nullptr);
    }
    static QSettings& settings() {
        static QSettings s("Ferlano", "Ferlano");
        return s;
    }
    // A key that was never written reads as an empty string, so four empty strings mean nothing
    // was stored. The group is name and x_Form run together, as in frmBilM0, whereas a registry
    // key has a hyphen, as in frmOggi-0.
    static QStringList geometry(const QString& group) {
        settings().sync();
        QStringList out;
        for (const char* key : {"MainLeft", "MainTop", "MainWidth", "MainHeight"})
            out << settings().value(group + "/" + key).toString();
        return out;
    }
    FakeMain main;
};

TEST_F(FormRegistryTest, SameKeyKeepsTheFirstAndEitherCloseRemovesIt) {
    QWidget first, second;
    first.setObjectName("frmOggi");
    second.setObjectName("frmOggi");
    QAction menu("&Data di lavoro");

    OpenForm(&first, "0", &menu);
    OpenForm(&second, "0");
    EXPECT_EQ(FormAperCount(), 1);
    EXPECT_EQ(FormRegistry::instance().form("frmOggi-0"), &first);
    EXPECT_FALSE(main.exit.isEnabled());
    EXPECT_FALSE(menu.isEnabled());

    CloseForm(&second, "0");
    EXPECT_EQ(FormAperCount(), 0); // the first is still open, the entry is gone
    EXPECT_TRUE(main.exit.isEnabled());
    // The close above was not given this action, so it stays disabled until a close that names it.
    EXPECT_FALSE(menu.isEnabled());
    CloseForm(&first, "0", &menu); // a key no longer present is no failure
    EXPECT_TRUE(menu.isEnabled());
}

TEST_F(FormRegistryTest, MenuItemComesBackWhileOthersStayOpenAndExitOnlyWhenEmpty) {
    QWidget chart, notes;
    chart.setObjectName("frmPCEE");
    chart.setProperty("x_Form", "1"); // x_Form read from the window when not given
    notes.setObjectName("frmNota");
    QAction chartItem("Piano dei conti CEE");

    OpenForm(&chart, QString(), &chartItem);
    OpenForm(&notes, "0");
    EXPECT_EQ(FormRegistry::instance().keys(), QStringList({"frmNota-0", "frmPCEE-1"}));

    CloseForm(&chart, QString(), &chartItem);
    EXPECT_TRUE(chartItem.isEnabled());
    EXPECT_FALSE(main.exit.isEnabled());
    EXPECT_EQ(FormAperCount(), 1);
    CloseForm(&notes, "0");
    EXPECT_TRUE(main.exit.isEnabled());
}

TEST_F(FormRegistryTest, ChildFillsTheClientAreaAndWritesTwipsOnlyInNormalState) {
    QMdiArea area;
    area.resize(900, 700);
    area.show();
    struct Case {
        Qt::WindowState state;
        bool written;
    };
    for (const Case c : {Case{Qt::WindowNoState, true}, Case{Qt::WindowMaximized, false},
                         Case{Qt::WindowMinimized, false}}) {
        settings().clear();
        auto* form = new QWidget;
        form->setObjectName("frmBilM");
        QMdiSubWindow* sub = area.addSubWindow(form);
        sub->show();
        OpenForm(form, "0");
        // The size comes from clientAreaSize(), not from the 900 by 700 area.
        EXPECT_EQ(sub->geometry(), QRect(0, 0, 640, 480));
        sub->move(10, 20);
        sub->resize(400, 300);
        if (c.state != Qt::WindowNoState) sub->setWindowState(c.state);
        CloseForm(form, "0");
        // Fifteen twips to the pixel: left 10 gives 150, top 20 gives 300, width 400 gives 6000
        // and height 300 gives 4500.
        const QStringList expected = c.written ? QStringList{"150", "300", "6000", "4500"} : QStringList{"", "", "", ""};
        EXPECT_EQ(geometry("frmBilM0"), expected) << int(c.state);
        delete sub;
    }
    EXPECT_EQ(FormAperCount(), 0);
}

TEST_F(FormRegistryTest, DialogThatIsNotAChildKeepsItsOwnPlace) {
    QDialog dialog;
    dialog.setObjectName("frmDefn");
    dialog.setGeometry(100, 120, 300, 200);
    OpenForm(&dialog, "0");
    EXPECT_EQ(dialog.geometry(), QRect(100, 120, 300, 200));
    CloseForm(&dialog, "0");
    const QRect f = dialog.frameGeometry();
    EXPECT_EQ(geometry("frmDefn0"), QStringList({QString::number(f.x() * 15), QString::number(f.y() * 15),
                                                 QString::number(f.width() * 15),
                                                 QString::number(f.height() * 15)}));
}

} // namespace
