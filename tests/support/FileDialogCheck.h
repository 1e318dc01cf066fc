#pragma once
// A file dialog of the program looked at as the user sees it, whatever language the system
// speaks: Qt's own dialog in Italian (its captions and headings from Qt's Italian
// translation), sizes and dates as Italians write them, file types in Italian, and each
// column as wide as its heading and its widest text. Header only.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QRegularExpression>
#include <QTreeView>

#include <gtest/gtest.h>

namespace fer::test {

// Lets the dialog list its folder until the row of `name` shows its date, and the list
// settles; answers that row's texts (name, size, type, date), empty when it never shows.
inline QStringList fileDialogRow(QFileDialog* d, const QString& name) {
    auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view || !view->model()) return {};
    QElapsedTimer t;
    t.start();
    QStringList row;
    while (t.elapsed() < 15000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QAbstractItemModel* m = view->model();
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < m->rowCount(root) && row.isEmpty(); ++r)
            if (m->index(r, 0, root).data().toString() == name && !m->index(r, 3, root).data().toString().isEmpty())
                for (int c = 0; c < 4; ++c) row << m->index(r, c, root).data().toString();
        if (!row.isEmpty()) break;
    }
    // what the dialog does once the list has settled
    for (QElapsedTimer s; !s.isValid() || s.elapsed() < 300;) {
        if (!s.isValid()) s.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return row;
}

// Checks the dialog with `entry` of its folder (a file or a folder) listed.
inline void expectItalianFileDialog(QFileDialog* d, const QFileInfo& entry) {
    SCOPED_TRACE(d->windowTitle().toStdString());
    EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog)) << "the desktop's dialog speaks its own language";
    const QStringList row = fileDialogRow(d, entry.fileName());
    ASSERT_EQ(row.size(), 4) << entry.fileName().toStdString() << " never listed";
    auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isVisible()) << "the list shows its columns";
    const QAbstractItemModel* m = view->model();
    QStringList headings;
    for (int c = 0; c < 4; ++c) headings << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headings, (QStringList{"Nome", "Dimensione", "Tipo", "Data di modifica"}));
    const auto* lookIn = d->findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text(), QStringLiteral("Cerca in:"));
    if (entry.isDir()) {
        EXPECT_EQ(row[1], QString());
        EXPECT_EQ(row[2], QStringLiteral("Cartella"));
    } else {
        static const QRegularExpression size(QStringLiteral("^\\d+(,\\d)? (byte|kB|MB)$"));
        EXPECT_TRUE(size.match(row[1]).hasMatch()) << row[1].toStdString();
        EXPECT_EQ(row[2], QStringLiteral("File ") + entry.suffix().toUpper());
    }
    EXPECT_EQ(row[3], entry.lastModified().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
    // Every column as wide as its heading and each text it shows.
    const QHeaderView* header = view->header();
    const QFontMetrics fm(view->font());
    const QModelIndex root = view->rootIndex();
    for (int c = 0; c < 4; ++c) {
        if (header->isSectionHidden(c)) continue;
        int need = fm.horizontalAdvance(headings[c]);
        for (int r = 0; r < m->rowCount(root); ++r)
            need = std::max(need, fm.horizontalAdvance(m->index(r, c, root).data().toString()) +
                                      (c == 0 ? view->iconSize().width() : 0));
        EXPECT_GE(header->sectionSize(c), need) << "column " << c << " clipped: " << headings[c].toStdString();
    }
    // The columns fit in the list without scrolling sideways.
    EXPECT_LE(header->length(), view->viewport()->width());
}

} // namespace fer::test
