#include "shell/frmPthL.h"

#include "common/ReplaceAsk.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "types/Product.h"
#include "platform/controls/Units.h"
#include "platform/os/ProgramFolder.h"
#include "shell/CfgFile.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStorageInfo>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace fer {

using controls::twipsToPx;

namespace {

// The folder less a final separator; the root keeps its own.
QString withoutFinalSeparator(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

// The mounted volume that holds a path (the longest mount point that begins it).
QString volumeOf(const QString& path, const QStringList& roots) {
    QString best = QStringLiteral("/");
    for (const QString& r : roots)
        if ((path == r || path.startsWith(r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/'))) && r.size() > best.size())
            best = r;
    return best;
}

} // namespace

frmPthL::frmPthL(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmPthL"));
    setModal(true);
    resize(twipsToPx(3690) * 3 / 2, twipsToPx(2985) * 3 / 2);
    setWindowTitle(msgTitle(QStringLiteral("Localizzazione archivi locali.")));

    auto* text = new QLabel(
        QStringLiteral("Indica l'unità logica e la cartella dove sono installati gli archivi locali."), this);
    text->setObjectName(QStringLiteral("lblLabel"));
    text->setWordWrap(true);
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);

    m_drive = new QComboBox(this);
    m_drive->setObjectName(QStringLiteral("Drive1(0)"));
    QStringList roots;
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes())
        if (v.isValid() && v.isReady() && !roots.contains(v.rootPath())) roots << v.rootPath();
    if (!roots.contains(QStringLiteral("/"))) roots.prepend(QStringLiteral("/"));
    roots.sort();
    m_drive->addItems(roots);

    m_model = new QFileSystemModel(this);
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    m_model->setRootPath(QStringLiteral("/"));
    m_dir = new QTreeView(this);
    m_dir->setObjectName(QStringLiteral("Dir1(0)"));
    m_dir->setModel(m_model);
    for (int c = 1; c < m_model->columnCount(); ++c) m_dir->hideColumn(c);
    m_dir->header()->hide();

    auto* conf = new QPushButton(QStringLiteral("Con&ferma"), this);
    conf->setObjectName(QStringLiteral("cmdConf"));
    auto* annu = new QPushButton(QStringLiteral("Ann&ulla"), this);
    annu->setObjectName(QStringLiteral("cmdAnnu"));
    for (QPushButton* b : {conf, annu}) b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(conf);
    buttons->addWidget(annu);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(text);
    lay->addWidget(m_drive);
    lay->addWidget(m_dir, 1);
    lay->addLayout(buttons);

    connect(m_drive, &QComboBox::currentIndexChanged, this, [this] { Drive1_Change(); });
    connect(m_dir, &QAbstractItemView::pressed, this, [this] { m_pending.clear(); }); // the user's own choice
    // The model reads and sorts the folders in the background: each folder read, each row
    // added and each sort moves the rows under the chosen folder, which is shown again
    // until the user moves in the tree (a click, a key, the wheel, the scroll bar); so does
    // each new size of the tree.
    m_follow = new QTimer(this);
    m_follow->setSingleShot(true);
    m_follow->setInterval(0);
    connect(m_follow, &QTimer::timeout, this, [this] { showPending(); });
    auto follow = [this] {
        if (!m_pending.isEmpty()) m_follow->start();
    };
    connect(m_model, &QFileSystemModel::directoryLoaded, this, follow);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, follow);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, follow);
    m_dir->installEventFilter(this);
    m_dir->viewport()->installEventFilter(this);
    m_dir->verticalScrollBar()->installEventFilter(this);
    connect(conf, &QPushButton::clicked, this, [this] { cmdConf_Click(); });
    connect(annu, &QPushButton::clicked, this, [this] {
        Find = false;
        reject();
    });

    // Load: the lists start at the local archives folder, or at the program folder when
    // that folder does not exist.
    const QString start = QFileInfo(g_PthLoca).isDir() ? g_PthLoca : os::programFolder();
    setFolder(start);
}

void frmPthL::setFolder(const QString& path) {
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    const QString volume = volumeOf(clean, [this] {
        QStringList r;
        for (int i = 0; i < m_drive->count(); ++i) r << m_drive->itemText(i);
        return r;
    }());
    const QSignalBlocker block(m_drive);
    m_drive->setCurrentText(volume);
    m_dir->setRootIndex(m_model->index(volume));
    m_pending = clean;
    showPending();
}

void frmPthL::showPending() {
    if (m_pending.isEmpty()) return;
    // The model reads folders in the background: the folder is shown (its parents opened,
    // scrolled into view) as soon as the model knows it.
    const QModelIndex idx = m_model->index(m_pending);
    if (!idx.isValid()) return;
    m_dir->setCurrentIndex(idx);
    m_dir->scrollTo(idx, QAbstractItemView::PositionAtCenter);
}

bool frmPthL::eventFilter(QObject* o, QEvent* e) {
    // The tree given another size (laid out, or the desktop placing the window): the folder
    // is brought into view again.
    if (o == m_dir->viewport() && e->type() == QEvent::Resize && !m_pending.isEmpty()) m_follow->start();
    const bool moves = (o == m_dir && e->type() == QEvent::KeyPress) ||
                       (o == m_dir->viewport() && e->type() == QEvent::Wheel) ||
                       (o == m_dir->verticalScrollBar() &&
                        (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::Wheel));
    if (moves) m_pending.clear();
    return QDialog::eventFilter(o, e);
}

void frmPthL::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Laid out now: the folder is scrolled into view again, with the tree's real size.
    QTimer::singleShot(0, this, [this] { showPending(); });
}

QString frmPthL::folder() const {
    const QModelIndex idx = m_dir->currentIndex();
    return idx.isValid() ? m_model->filePath(idx) : m_model->filePath(m_dir->rootIndex());
}

void frmPthL::Drive1_Change() {
    m_pending.clear();
    const QString volume = m_drive->currentText();
    m_dir->setRootIndex(m_model->index(volume));
    m_dir->setCurrentIndex(QModelIndex());
}

void frmPthL::cmdConf_Click() {
    const QString chosen = withoutFinalSeparator(folder());
    const QString file = QDir(chosen).filePath(Flnm);
    if (!QFileInfo::exists(file)) {
        MsgBox(QStringLiteral("File non trovato (") + file + QStringLiteral(")."), MsgButtons::OKOnly,
               MsgIcon::Information, msgTitle(QStringLiteral("Percorso archivi locali.")));
        return;
    }
    // The file is written whole, the server name kept; the run-time folder changes only
    // once the file is written.
    CfgValues v = CurrentCfg();
    v.PthLoca = chosen;
    const ReplaceConsent held = AskReplace({CfgPath()}, windowTitle());
    if (!held.go) return;
    try {
        os::DiskFault notSure;
        if (WriteCfg(CfgPath(), v, 9, &notSure) == PasswordKept::NotKept) TellPasswordNotKept(windowTitle());
        TellCfgNotSure(notSure, CfgPath(), windowTitle());
    } catch (const AppError& e) {
        MsgBox(e.description(), MsgButtons::OKOnly, MsgIcon::Exclamation, windowTitle());
        return;
    }
    TellReplacedWhileOpen(held, windowTitle());
    g_PthLoca = chosen;
    Find = true;
    accept();
}

} // namespace fer
