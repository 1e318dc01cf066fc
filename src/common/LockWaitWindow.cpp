#include "common/LockWaitWindow.h"

#include "common/prompt/Pointer.h"
#include "common/prompt/Prompt.h"
#include "platform/controls/OwnTurn.h"
#include "platform/controls/Units.h"
#include "platform/db/Connection.h"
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
    // The keys typed while it shows are the user's typing for the window he works in (kept for
    // it until the wait is over), but Escape and "Annulla"'s access key.
    setProperty(controls::kKeepsTyping, true);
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
        QStringLiteral("L'operazione prosegue appena l'archivio risponde. Annulla vi rinuncia: un messaggio dirà "
                       "poi se le modifiche sono state registrate."),
        this);
    help->setObjectName(QStringLiteral("lblHelp"));
    help->setAlignment(Qt::AlignCenter);
    help->setWordWrap(true);
    m_help = help;
    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Gif89a1"));
    picture->setAlignment(Qt::AlignCenter);
    // The picture moves by a timer of the window's own: the window's wait lets no other
    // object's timer run (platform/controls/OwnTurn.h), the movie's own included.
    m_movie = new QMovie(os::programFile(QStringLiteral("Loading.gif")), QByteArray(), this);
    m_movie->setCacheMode(QMovie::CacheAll);
    picture->setMovie(m_movie);
    if (m_movie->isValid()) {
        m_movie->jumpToFrame(0);
        auto* frames = new QTimer(this);
        connect(frames, &QTimer::timeout, this, [this, frames] {
            if (!m_movie->jumpToNextFrame()) m_movie->jumpToFrame(0);
            frames->start(qMax(20, m_movie->nextFrameDelay()));
        });
        frames->setSingleShot(true);
        frames->start(qMax(20, m_movie->nextFrameDelay()));
    }
    auto* annulla = new QPushButton(QStringLiteral("&Annulla"), this);
    annulla->setObjectName(QStringLiteral("cmdAnnu"));
    // Given up by a deliberate act only: a click, Escape or its access key; never by an Enter
    // or a Space meant for the window the user types in.
    annulla->setAutoDefault(false);
    annulla->setFocusPolicy(Qt::NoFocus);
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

void LockWaitWindow::ending(const QString& text) {
    m_help->setText(text);
    if (auto* annulla = findChild<QPushButton*>(QStringLiteral("cmdAnnu"))) annulla->setEnabled(false);
}

void LockWaitWindow::changesNothing() {
    m_help->setText(QStringLiteral("L'operazione prosegue appena il server risponde. Annulla vi rinuncia: negli "
                                   "archivi non cambia nulla."));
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
    // Over the window the user works in (or the modal one it went back to), else in the
    // middle of the screen.
    QWidget* over = controls::workingWindow();
    if (over == this) over = QApplication::activeModalWidget();
    if (over && over != this) {
        const QRect g = over->frameGeometry();
        move(g.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    } else {
        controls::CenterOnScreen(this);
    }
}

namespace {

// The work the user gave up was stored all the same: told once the road that waited has gone
// on, as done.
void tellDoneAfterAll(const QString& text) {
    controls::Later(qApp, [text] {
        MsgBox(text, MsgButtons::OKOnly, MsgIcon::Information,
               msgTitle(db::waitEndTitle(db::WaitEnd::GivenUp, db::Outcome::Stored)));
    });
}

// The window while a statement waits: the program runs a moment at each look, for the
// window alone (and its painting everywhere): nothing else starts while the road waits. Once
// the wait is to end the window stays, saying what is being done, until the statement has
// ended and what the archive holds is known: the user is never left without a sign.
class ShownWait : public db::WaitShown {
public:
    explicit ShownWait(const QString& awaited)
        : m_over(controls::workingWindow()), m_window(new LockWaitWindow(awaited)), m_own({m_window.data()}) {
        // What the user typed until now is kept for the window he typed in (the turn keeps it
        // while its window is not shown): a key typed before the window shows never acts on it,
        // nor does one typed at it but Escape and its access key (kept with the rest).
        m_own.run();
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
    ~ShownWait() override {
        delete m_window.data();
        // The user goes on where the wait found him: the window he worked in active again (and
        // in it the field he was in), whatever the desktop makes of a window that closes (it
        // may leave no window of the program active, or activate another one).
        if (m_over && m_over->isVisible() && QApplication::activeWindow() != m_over) m_over->activateWindow();
    }
    bool goOn() override {
        m_own.run();
        return m_window && !m_window->givenUp();
    }
    void setAwaited(const QString& text) override {
        if (m_window) m_window->lblAttesa()->setText(text);
    }
    void ending(const QString& text) override {
        if (m_window) m_window->ending(text);
    }
    void changesNothing() override {
        if (m_window) m_window->changesNothing();
    }
    // While the statement given up ends: the program paints, and nothing else of it starts.
    void meanwhile() override { m_own.run(); }
    void doneAfterAll(const QString& text) override { tellDoneAfterAll(text); }

private:
    UserTurn m_turn; // the pointer of the window under the mouse: the user may answer
    QPointer<QWidget> m_over; // the window the user worked in when the wait began
    QPointer<LockWaitWindow> m_window;
    controls::OwnTurn m_own;
};

// A statement that ends without a window (its road's waits had ended, a link that broke):
// the program paints while it ends, and nothing else of it starts.
class QuietWait : public db::WaitShown {
public:
    QuietWait() : m_own({}) {}
    bool goOn() override { return true; }
    void meanwhile() override { m_own.run(); }
    void doneAfterAll(const QString& text) override { tellDoneAfterAll(text); }

private:
    controls::OwnTurn m_own;
};

} // namespace

void InstallLockWaitWindow() {
    // What a road's turn put off goes on once the program holds no transaction: a put-off
    // timer, process end or call is never another's work inside the road's unit.
    controls::OwnTurn::setRelease(
        [](std::function<void()> letGo) { db::Connection::whenNoTransactionHere(std::move(letGo)); });
    // What the user typed meanwhile goes to his windows once the action that waited is over
    // (its window drawn again): never into the middle of its work, nor into the middle of the
    // command that asked a question he typed ahead of.
    controls::OwnTurn::setInputRelease([](int level, std::function<void()> deliver) {
        db::Connection::whenNoTransactionHere([level, deliver = std::move(deliver)]() mutable {
            db::Road::whenNoneIn(level, std::move(deliver));
        });
    });
    const auto onProgramThread = [] {
        return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
               QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    db::setWaitHandler([onProgramThread](const QString& awaited) -> std::unique_ptr<db::WaitShown> {
        if (!onProgramThread()) return nullptr;
        return std::make_unique<ShownWait>(awaited);
    });
    db::setQuietHandler([onProgramThread]() -> std::unique_ptr<db::WaitShown> {
        if (!onProgramThread()) return nullptr;
        return std::make_unique<QuietWait>();
    });
}

} // namespace fer
