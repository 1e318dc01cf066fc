/*
 * Runs a file or folder dialog modally and answers the picked path with native separators. Each
 * entry point builds the dialog on the stack, has prepare() set it up, then sets its own modes
 * before chosen() executes it. prepare() lays a proxy over the dialog's file model to reword
 * sizes, types and dates, and starts a timer that has fitColumns() measure the list once the
 * proxy's signals go quiet. Proxy and timer are children of the dialog and go with it when the
 * call returns.
 */
#include "platform/controls/FileDialogs.h"

#include "platform/controls/Desktop.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

namespace fer::controls {

namespace {

// In the order of QFileSystemModel's columns, since these values are compared with its column
// numbers; Columns is the count that bounds the loop in fitColumns().
enum Column { Name, Size, Type, Modified, Columns };

const QLocale& italian() {
    static const QLocale it(QLocale::Italian, QLocale::Italy);
    return it;
}

// The columns of the file list as Italians read them: Qt's file model gives its sizes and
// dates in the system's language and its sizes in binary units ("KiB").
class ItalianColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the displayed text of the columns after the name is reworded. Icons, alignment and the
    // other roles pass through, as does everything when the source is not a file model.
    QVariant data(const QModelIndex& index, int role) const override {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || index.column() == Name)
            return QIdentityProxyModel::data(index, role);
        // The file model knows only its own indexes, so the proxy's index is mapped before it is
        // asked anything.
        const QModelIndex source = mapToSource(index);
        const QFileInfo info = files->fileInfo(source);
        switch (index.column()) {
        case Size:
            return files->isDir(source) ? QString()
                                        : italian().formattedDataSize(files->size(source), 1, QLocale::DataSizeSIFormat);
        case Type:
            if (files->isDir(source)) return QStringLiteral("Cartella");
            // suffix() is what follows the last dot: "elenco.tar.gz" shows as "File GZ", and a
            // name without a dot as plain "File".
            return info.suffix().isEmpty() ? QStringLiteral("File") : QStringLiteral("File ") + info.suffix().toUpper();
        case Modified:
            return italian().toString(files->lastModified(source), QStringLiteral("dd/MM/yyyy HH:mm"));
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
};

// Every column as wide as its widest text (or its heading), the dialog widened to show them
// all where the screen allows.
void fitColumns(QFileDialog* dialog) {
    // Qt's own dialog gives its detail list this object name; if it is not found the columns stay
    // as they are.
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view || !view->model()) return;
    QAbstractItemModel* model = view->model();
    const QModelIndex root = view->rootIndex();
    const QFontMetrics fm(view->font());
    QHeaderView* header = view->header();
    const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 12;
    int total = 0;
    for (int c = 0; c < model->columnCount(root) && c < Columns; ++c) {
        if (header->isSectionHidden(c)) continue;
        int width = header->sectionSizeHint(c);
        for (int r = 0; r < model->rowCount(root); ++r) {
            const QModelIndex i = model->index(r, c, root);
            int w = fm.horizontalAdvance(i.data(Qt::DisplayRole).toString()) + margin;
            // The name shares its cell with an icon, so the icon's width and a gap are added, or
            // 24 pixels when the view sets no icon size.
            if (c == Name) w += view->iconSize().width() > 0 ? view->iconSize().width() + 8 : 24;
            width = std::max(width, w);
        }
        if (c == Name) width += view->indentation();
        header->resizeSection(c, width);
        total += width;
    }
    // The dialog grows by what the list lacks, up to the screen's width.
    const int lacking = total + view->verticalScrollBar()->sizeHint().width() + 4 - view->viewport()->width();
    // With columns of 700 pixels, a scroll bar of 16 and a viewport of 600, the list lacks 700 +
    // 16 + 4 - 600 = 120 pixels, and the dialog grows by them.
    if (lacking > 0 && dialog->isVisible()) {
        const QScreen* screen = dialog->screen();
        const int most = screen ? screen->availableGeometry().width() - 20 : dialog->width() + lacking;
        dialog->resize(std::min(dialog->width() + lacking, most), dialog->height());
    }
}

// Qt's own dialog (the desktop's would speak the system's language), in Italian.
void prepare(QFileDialog& dialog) {
    loadQtTranslations();
    // The proxy model and the search for the tree view work on Qt's own widgets; a native dialog
    // would ignore both.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    auto* columns = new ItalianColumns(&dialog);
    dialog.setProxyModel(columns);
    // The list fills in the background: the columns follow it once it has settled.
    auto* settle = new QTimer(&dialog);
    // Each start() begins the 50 ms again, so a burst of inserted rows ends in one measuring after
    // the last of them, not one for each.
    settle->setSingleShot(true);
    settle->setInterval(50);
    QObject::connect(settle, &QTimer::timeout, &dialog, [d = &dialog] { fitColumns(d); });
    const auto again = [settle] { settle->start(); };
    QObject::connect(columns, &QAbstractItemModel::rowsInserted, settle, again);
    QObject::connect(columns, &QAbstractItemModel::dataChanged, settle, again);
    QObject::connect(columns, &QAbstractItemModel::layoutChanged, settle, again);
    QObject::connect(columns, &QAbstractItemModel::modelReset, settle, again);
    QObject::connect(&dialog, &QFileDialog::directoryEntered, settle, again);
    settle->start(); // the headings whole, also over an empty folder
    const QScreen* screen = dialog.screen();
    const QSize room = screen ? screen->availableGeometry().size() : QSize(1024, 768);
    // On a screen with 800 pixels of width available the dialog opens 760 wide, not 820.
    dialog.resize(std::min(820, room.width() - 40), std::min(480, room.height() - 60));
}

QString chosen(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return QDir::toNativeSeparators(QDir::cleanPath(dialog.selectedFiles().constFirst()));
}

} // namespace

QString OpenFileName(QWidget* owner, const QString& title, const QString& start, const QString& filter) {
    QFileDialog dialog(owner, title, start, filter);
    prepare(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return chosen(dialog);
}

QString SaveFileName(QWidget* owner, const QString& title, const QString& start, const QString& filter) {
    QFileDialog dialog(owner, title, start, filter);
    prepare(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Otherwise Qt's dialog asks before it accepts an existing name, and the user would answer
    // twice.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    return chosen(dialog);
}

// An empty start opens in the user's home folder.
QString ExistingFolder(QWidget* owner, const QString& title, const QString& start) {
    QFileDialog dialog(owner, title, start.isEmpty() ? QDir::homePath() : start);
    prepare(dialog);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return chosen(dialog);
}

} // namespace fer::controls
