/*
 * Turns message and input requests into answers through one replaceable handler, with Qt dialogs
 * when none is installed. MsgBox and InputBox fill a request and pass it to ask(), which first
 * looks for transactions open on this thread. A message with OK alone is then queued and answered
 * at once, to be told when the work ends; any other request is reported to the watcher and still
 * asked immediately. ScriptedPrompts takes the handler's place for its own lifetime and answers
 * from a prepared queue.
 */
#include "common/prompt/Prompt.h"

#include "common/prompt/Pointer.h"

#include "platform/db/Connection.h"
#include "types/Product.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <utility>

namespace fer {
namespace {

PromptHandler* g_handler = nullptr;
// Becomes null when the window is destroyed, so later dialogs open without a parent instead of
// using a dangling one.
QPointer<QWidget> g_parent;

struct ButtonSpec {
    QString caption;
    MsgAnswer answer;
    QMessageBox::ButtonRole role;
};

// The order of each list is a contract: the default button is an index into it, and
// ScriptedPrompts falls back on its first entry. Where a button stands on screen is decided by its
// role and the platform's layout.
QList<ButtonSpec> buttonsOf(MsgButtons b) {
    const ButtonSpec ok{QStringLiteral("OK"), AnsOK, QMessageBox::AcceptRole};
    const ButtonSpec cancel{QStringLiteral("Annulla"), AnsCancel, QMessageBox::RejectRole};
    // Access keys as on the users' desktop: a message box answers the letter alone
    // (S for Sì, N for No, R for Riprova, ...).
    const ButtonSpec abort{QStringLiteral("&Interrompi"), AnsAbort, QMessageBox::ActionRole};
    const ButtonSpec retry{QStringLiteral("&Riprova"), AnsRetry, QMessageBox::AcceptRole};
    const ButtonSpec ignore{QStringLiteral("&Ignora"), AnsIgnore, QMessageBox::AcceptRole};
    const ButtonSpec yes{QStringLiteral("&Sì"), AnsYes, QMessageBox::YesRole};
    const ButtonSpec no{QStringLiteral("&No"), AnsNo, QMessageBox::NoRole};
    switch (b) {
    case MsgButtons::OKOnly: return {ok};
    case MsgButtons::OKCancel: return {ok, cancel};
    case MsgButtons::AbortRetryIgnore: return {abort, retry, ignore};
    case MsgButtons::YesNoCancel: return {yes, no, cancel};
    case MsgButtons::YesNo: return {yes, no};
    case MsgButtons::RetryCancel: return {retry, cancel};
    }
    return {ok};
}

class BoxPrompts : public PromptHandler {
public:
    PromptReply ask(const PromptRequest& r) override {
        // The question waits for the user: no hourglass over it, nor over the program
        // waiting behind it.
        const UserTurn turn;
        PromptReply reply;
        if (r.kind == PromptRequest::Input) {
            QInputDialog dialog(g_parent);
            dialog.setWindowTitle(r.title);
            dialog.setInputMode(QInputDialog::TextInput);
            dialog.setLabelText(r.text);
            dialog.setTextValue(r.defaultInput);
            // Left to detect the format itself, a label could take a prompt holding tags for rich
            // text and not show it as written.
            for (QLabel* label : dialog.findChildren<QLabel*>())
                label->setTextFormat(Qt::PlainText);
            const bool ok = dialog.exec() == QDialog::Accepted;
            reply.answer = ok ? AnsOK : AnsCancel;
            // The input is set only on acceptance, so an accepted empty text differs from a
            // cancelled dialog.
            if (ok) reply.input = dialog.textValue();
            return reply;
        }
        QMessageBox box(g_parent);
        box.setWindowTitle(r.title.isEmpty() ? productName() : r.title);
        box.setTextFormat(Qt::PlainText);
        box.setText(r.text);
        switch (r.icon) {
        case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
        case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
        case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
        case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
        case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
        }
        const QList<ButtonSpec> specs = buttonsOf(r.buttons);
        // Kept in step with specs: the same index gives a button and its answer.
        QList<QPushButton*> buttons;
        for (const ButtonSpec& s : specs) buttons << box.addButton(s.caption, s.role);
        // A default past the end falls on the last button: index 2 on a Yes/No box gives min(2, 1)
        // = 1, which is No.
        const int def = std::min<int>(int(r.defaultButton), int(buttons.size()) - 1);
        box.setDefaultButton(buttons[def]);
        // Esc or the title bar answer Cancel where there is one, OK on a box with OK alone;
        // a box without either (Abort/Retry/Ignore, Yes/No) waits for a button.
        QPushButton* escape = nullptr;
        for (int i = 0; i < specs.size(); ++i)
            if (specs[i].answer == AnsCancel || (specs.size() == 1 && specs[i].answer == AnsOK))
                escape = buttons[i];
        box.setEscapeButton(escape);
        for (;;) {
            box.exec();
            QAbstractButton* clicked = box.clickedButton();
            // A box closed without a clicked button counts as its escape button; if that is null
            // too, nothing matches below and the box is shown again.
            if (!clicked && escape) clicked = escape;
            for (int i = 0; i < buttons.size(); ++i)
                if (clicked == buttons[i]) return PromptReply{specs[i].answer, std::nullopt};
        }
    }
};

// Looked up at each request, so a queued notice goes to the handler installed when it is told, not
// to the one in place when it was asked.
PromptHandler& current() {
    static BoxPrompts boxes;
    return g_handler ? *g_handler : boxes;
}

UnderLockWatcher& watcher() {
    static UnderLockWatcher w = [](const PromptRequest& r, const QStringList& transactions) {
        qWarning("Messaggio mostrato con una transazione aperta su %s: %s",
                 qUtf8Printable(transactions.join(QStringLiteral(", "))), qUtf8Printable(r.text));
    };
    return w;
}

// Notices (a message with OK alone) asked while a transaction of this thread is open: said,
// in their order, once the work has ended.
thread_local QList<PromptRequest> t_notices;

void tellNotices() {
    while (!t_notices.isEmpty()) current().ask(t_notices.takeFirst());
}

PromptReply ask(const PromptRequest& r) {
    if (const QStringList open = db::Connection::transactionsOpenHere(); !open.isEmpty()) {
        if (r.kind == PromptRequest::Message && r.buttons == MsgButtons::OKOnly) {
            // Only the first notice registers the callback: three notices in one transaction make
            // one registration, and tellNotices then says all three. The test has to come before
            // the append.
            if (t_notices.isEmpty()) db::Connection::whenNoTransactionHere(tellNotices);
            t_notices.append(r);
            // The caller goes on before the user has read anything; OK is the only answer such a
            // box could give.
            return PromptReply{AnsOK, std::nullopt};
        }
        // The caller needs a real answer here, so the question cannot be put off and the
        // transaction stays open while the user decides. An empty watcher turns the report off.
        if (watcher()) watcher()(r, open);
    }
    return current().ask(r);
}

} // namespace

MsgAnswer MsgBox(const QString& text, MsgButtons buttons, MsgIcon icon, const QString& title,
                 MsgDefault defaultButton) {
    PromptRequest r;
    r.kind = PromptRequest::Message;
    r.text = text;
    r.title = title.isEmpty() ? productName() : title;
    r.buttons = buttons;
    r.icon = icon;
    r.defaultButton = defaultButton;
    return ask(r).answer;
}

std::optional<QString> InputBox(const QString& prompt, const QString& title, const QString& defaultText) {
    PromptRequest r;
    r.kind = PromptRequest::Input;
    r.text = prompt;
    r.title = title.isEmpty() ? productName() : title;
    r.defaultInput = defaultText;
    return ask(r).input;
}

// The handler is not owned and must outlive its installation; null brings the Qt dialogs back. The
// returned one lets the caller restore the earlier state.
PromptHandler* setPromptHandler(PromptHandler* handler) {
    PromptHandler* previous = g_handler;
    g_handler = handler;
    return previous;
}

PromptHandler* promptHandler() { return g_handler; }

void setPromptParent(QWidget* parent) { g_parent = parent; }

UnderLockWatcher setUnderLockWatcher(UnderLockWatcher w) {
    return std::exchange(watcher(), std::move(w));
}

ScriptedPrompts::ScriptedPrompts() : m_previous(setPromptHandler(this)) {}

// Puts back what the constructor found, without checking who is installed now, so nested instances
// must go in reverse order of creation.
ScriptedPrompts::~ScriptedPrompts() { setPromptHandler(m_previous); }

ScriptedPrompts& ScriptedPrompts::answer(MsgAnswer a) {
    PromptReply r;
    r.answer = a;
    m_queue.append(r);
    return *this;
}

ScriptedPrompts& ScriptedPrompts::input(std::optional<QString> text) {
    PromptReply r;
    // Read before the text is moved away; no text stands for a cancelled dialog.
    r.answer = text ? AnsOK : AnsCancel;
    r.input = std::move(text);
    m_queue.append(r);
    return *this;
}

PromptReply ScriptedPrompts::ask(const PromptRequest& request) {
    m_requests.append(request);
    // The hook comes before the queue: a reply from it leaves the queued answers untouched, and an
    // empty result falls through to them.
    if (onAsk) {
        if (auto reply = onAsk(request)) return *reply;
    }
    if (!m_queue.isEmpty()) return m_queue.takeFirst();
    ++m_unexpected;
    PromptReply r;
    // With nothing prepared, a message gets its first button, such as Yes for Yes/No or Abort for
    // Abort/Retry/Ignore, and an input gets its default text. The request is counted as
    // unexpected, so a script that ran short can be noticed.
    r.answer = buttonsOf(request.buttons).first().answer;
    if (request.kind == PromptRequest::Input) r.input = request.defaultInput;
    return r;
}

// In the order the handler was asked; a notice held back by a transaction appears where it was
// told.
QStringList ScriptedPrompts::texts() const {
    QStringList out;
    for (const PromptRequest& r : m_requests) out << r.text;
    return out;
}

} // namespace fer
