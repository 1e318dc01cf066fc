#pragma once
// The one way the program talks to the user through message boxes, questions and input
// boxes. Windows call MsgBox / InputBox; tests install a handler that answers from a
// script and records what was asked.
//
// A box shows its text as it stands, never as markup: the texts carry what comes from outside
// (a name read from a lock file, a document's or a folder's name, a server's words), and a
// "<b>" in them is shown as typed.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace fer {

enum class MsgIcon { None, Critical, Question, Exclamation, Information };

enum class MsgButtons { OKOnly, OKCancel, AbortRetryIgnore, YesNoCancel, YesNo, RetryCancel };

// Answer codes as the standard message box numbers them.
enum MsgAnswer { AnsOK = 1, AnsCancel = 2, AnsAbort = 3, AnsRetry = 4, AnsIgnore = 5, AnsYes = 6, AnsNo = 7 };

enum class MsgDefault { First, Second, Third };

struct PromptRequest {
    enum Kind { Message, Input } kind = Message;
    QString text;
    QString title;
    MsgButtons buttons = MsgButtons::OKOnly;
    MsgIcon icon = MsgIcon::None;
    MsgDefault defaultButton = MsgDefault::First;
    QString defaultInput; // Input only
};

struct PromptReply {
    MsgAnswer answer = AnsOK;
    std::optional<QString> input; // Input: the text, or nothing when cancelled
};

class PromptHandler {
public:
    virtual ~PromptHandler() = default;
    virtual PromptReply ask(const PromptRequest& request) = 0;
};

// Shows the message and returns the button pressed.
MsgAnswer MsgBox(const QString& text, MsgButtons buttons = MsgButtons::OKOnly, MsgIcon icon = MsgIcon::None,
                 const QString& title = QString(), MsgDefault defaultButton = MsgDefault::First);

// Asks for a text; nothing when cancelled.
std::optional<QString> InputBox(const QString& prompt, const QString& title = QString(),
                                const QString& defaultText = QString());

// Installs a handler (tests); nullptr restores the real message boxes. Returns the previous one.
PromptHandler* setPromptHandler(PromptHandler* handler);
PromptHandler* promptHandler();

// Parent of the real message boxes (the main window once it exists).
void setPromptParent(QWidget* parent);

// No box waits for a person while this thread holds a transaction open: the person's pause
// would keep the transaction's locks, and every other station's save that needs them would
// wait (on a shared folder, every save of the company). The program asks what its work needs
// before the transaction begins and tells what the work found once it has ended. A notice
// (OK alone) asked meanwhile is said, in its order, once the thread's transactions have
// ended (its answer is OK at once). A box that asks asked all the same (a question, an
// InputBox) is first passed to the watcher with the transactions open
// (db::Connection::transactionsOpenHere); the test programs install one that fails the test,
// the program's own writes a warning to the log. Returns the previous watcher.
using UnderLockWatcher = std::function<void(const PromptRequest&, const QStringList& transactions)>;
UnderLockWatcher setUnderLockWatcher(UnderLockWatcher watcher);

// Answers from a queue and records every request. A request with no scripted answer gets
// the first button's answer (OK, Abort, Yes, Retry) and is recorded as unexpected.
class ScriptedPrompts : public PromptHandler {
public:
    ScriptedPrompts();  // installs itself
    ~ScriptedPrompts() override; // restores the previous handler

    ScriptedPrompts& answer(MsgAnswer a);
    ScriptedPrompts& input(std::optional<QString> text);
    // Called for each request before the queue is consulted; returning a reply overrides it.
    std::function<std::optional<PromptReply>(const PromptRequest&)> onAsk;

    PromptReply ask(const PromptRequest& request) override;

    const QList<PromptRequest>& requests() const { return m_requests; }
    QStringList texts() const;
    int unexpected() const { return m_unexpected; }
    int pending() const { return int(m_queue.size()); }
    void clear() { m_requests.clear(); m_unexpected = 0; }

private:
    PromptHandler* m_previous;
    QList<PromptReply> m_queue;
    QList<PromptRequest> m_requests;
    int m_unexpected = 0;
};

} // namespace fer
