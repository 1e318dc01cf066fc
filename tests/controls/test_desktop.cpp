// What every window shares: Qt's own dialogs in Italian, windows as wide as their titles,
// list cells shown cut give their whole text as a tooltip.
#include "common/ListSources.h"
#include "platform/controls/Desktop.h"
#include "platform/controls/ListViews.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace fer::controls;

namespace {

TEST(Desktop, QtDialogsSpeakItalian) {
    ASSERT_TRUE(loadQtTranslations()) << "Qt's Italian translations (qt6-translations-l10n) are not installed";
    EXPECT_TRUE(loadQtTranslations()); // once only
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Close);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annulla"));
    EXPECT_EQ(box.button(QDialogButtonBox::Close)->text(), QStringLiteral("Chiudi"));
}

TEST(Desktop, DialogsAndMessageBoxesAreAsWideAsTheirTitles) {
    fitWindowsToTitles();
    // Room for a title: its text in the bold title-bar font, beside the icon and the three
    // buttons of the bar (24 pixels each at the least).
    const auto room = [](const QString& title) {
        QFont f = QApplication::font("QMdiSubWindowTitleBar");
        f.setBold(true);
        return QFontMetrics(f).horizontalAdvance(title) + 4 * 24;
    };
    const QString title = QStringLiteral("Ferlano: Controllo Riclassificazione, quadrature e classificazione.");
    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(QStringLiteral("Sì"));
    box.show();
    QApplication::processEvents();
    EXPECT_GE(box.width(), room(title));

    QDialog dlg;
    dlg.resize(100, 80);
    dlg.setWindowTitle(title);
    dlg.show();
    EXPECT_GE(dlg.width(), room(title));
    // A title set while shown widens it too.
    const int before = dlg.width();
    dlg.setWindowTitle(title + title);
    EXPECT_GT(dlg.width(), before);
    EXPECT_GE(dlg.width(), room(title + title));
    // A short title leaves a window as it was.
    QDialog small;
    small.resize(400, 80);
    small.setWindowTitle(QStringLiteral("Ferlano"));
    small.show();
    EXPECT_EQ(small.width(), 400);
}

TEST(Desktop, ACutListCellGivesItsWholeText) {
    fer::LstUbnd src;
    src.SetDims(2, 2);
    src.setValue(0, 0, QStringLiteral("001"));
    src.setValue(0, 1, QStringLiteral("Cooperativa Panificatori Bolognesi Soc. Coop. a r.l."));
    src.setValue(1, 0, QStringLiteral("002"));
    src.setValue(1, 1, QStringLiteral("Alfa"));
    TDBList list;
    src.Attach(&list);
    list.resize(200, 120);
    list.horizontalHeader()->resizeSection(0, 40);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QApplication::processEvents();
    const auto at = [&](int row, int col) { return list.visualRect(list.model()->index(row, col)).center(); };
    EXPECT_EQ(list.cutTextAt(at(0, 1)), QStringLiteral("Cooperativa Panificatori Bolognesi Soc. Coop. a r.l."));
    EXPECT_EQ(list.cutTextAt(at(1, 1)), QString());
    EXPECT_EQ(list.cutTextAt(at(0, 0)), QString());
}

} // namespace
