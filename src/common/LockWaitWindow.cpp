#include "common/LockWaitWindow.h"

#include "common/prompt/Pointer.h"
#include "common/prompt/Prompt.h"
#include "platform/controls/Units.h"
#include "platform/db/LockWait.h"
#include "platform/os/ProgramFolder.h"
#include "types/Product.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace fer {

using controls::twipsToPx;

LockWaitWindow::LockWaitWindow(const QString& awaited)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmAttesa"));
    setWindowTitle(msgTitle(QStringLiteral("Attesa dell'archivio.")));
    setWindowModality(Qt::ApplicationModal);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::blue);
    setPalette(pal);
    setAutoFillBackground(true);

    auto* title = new QLabel(QStringLiteral("Attendi per favore ..."), this);
    title->setObjectName(QStringLiteral("Label1"));
    QFont big = title->font();
    big.setPointSizeF(15.75);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    m_awaited = new QLabel(awaited, this);
    m_awaited->setObjectName(QStringLiteral("lblAttesa"));
    m_awaited->setAlignment(Qt::AlignCenter);
    m_awaited->setWordWrap(true);
    auto* help = new QLabel(
        QStringLiteral("L'operazione prosegue appena l'archivio è libero. Annulla vi rinuncia: le modifiche "
                       "in corso non vengono registrate."),
        this);
    help->setObjectName(QStringLiteral("lblHelp"));
    help->setAlignment(Qt::AlignCenter);
    help->setWordWrap(true);
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Gif89a1"));
    picture->setAlignment(Qt::AlignCenter);
    auto* movie = new QMovie(os::programFile(QStringLiteral("Loading.gif")), QByteArray(), this);
    picture->setMovie(movie);
    if (movie->isValid()) movie->start();
    auto* annulla = new QPushButton(QStringLiteral("&Annulla"), this);
    annulla->setObjectName(QStringLiteral("cmdAnnu"));
    annulla->setAutoDefault(true);
    connect(annulla, &QPushButton::clicked, this, &LockWaitWindow::giveUp);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(annulla);
    buttons->addStretch();
    auto* lay = new QVBoxLayout(this);
    const int margin = twipsToPx(240);
    lay->setContentsMargins(margin, margin, margin, margin);
    lay->addWidget(title);
    lay->addWidget(m_awaited);
    lay->addWidget(picture, 1);
    lay->addWidget(help);
    lay->addLayout(buttons);
    setFixedWidth(twipsToPx(6000));
}

void LockWaitWindow::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) giveUp();
    else QWidget::keyPressEvent(e);
}

void LockWaitWindow::closeEvent(QCloseEvent* e) {
    e->ignore(); // it closes when the wait ends
    giveUp();
}

void LockWaitWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (auto* annulla = findChild<QPushButton*>(QStringLiteral("cmdAnnu"))) annulla->setFocus();
    // Over the window the user works in (or the modal one it went back to), else in the
    // middle of the screen.
    QWidget* over = QApplication::activeWindow();
    if (!over || over == this) over = QApplication::activeModalWidget();
    if (over && over != this) {
        const QRect g = over->frameGeometry();
        move(g.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    } else {
        controls::CenterOnScreen(this);
    }
}

namespace {

// The window while a statement waits: the program runs a moment at each look.
class ShownWait : public db::WaitShown {
public:
    explicit ShownWait(const QString& awaited) : m_window(new LockWaitWindow(awaited)) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
    ~ShownWait() override { delete m_window.data(); }
    bool goOn() override {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (m_window && !m_window->givenUp()) return true;
        if (m_window) m_window->hide(); // given up: gone at once, while the statement ends
        return false;
    }
    void meanwhile() override { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }
    void doneAfterAll(const QString& text) override {
        // Told once the road that waited has gone on, as done.
        QTimer::singleShot(0, qApp, [text] {
            MsgBox(text, MsgButtons::OKOnly, MsgIcon::Information, msgTitle(QStringLiteral("Attesa dell'archivio.")));
        });
    }

private:
    UserTurn m_turn; // the pointer of the window under the mouse: the user may answer
    QPointer<LockWaitWindow> m_window;
};

} // namespace

void InstallLockWaitWindow() {
    db::setWaitHandler([](const QString& awaited) -> std::unique_ptr<db::WaitShown> {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) return nullptr;
        return std::make_unique<ShownWait>(awaited);
    });
}

} // namespace fer
