#pragma once
// What the shell's tests share: a program folder of their own, a keyring in memory, the
// program's end turned into an exception, a clean run-time state, and a driver that
// answers the modal dialogs (frmConf, frmLogin, ...) as they are shown.
#include "common/ErrHndl.h"
#include "common/FormRegistry.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "platform/controls/OwnTurn.h"
#include "platform/os/Keyring.h"
#include "platform/os/Launcher.h"
#include "shell/CfgFile.h"
#include "shell/WindowFactories.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>

namespace fer::test {

// Answers each modal dialog as it is shown, in order; a dialog with no answer left is
// cancelled and recorded.
class ModalDriver : public QObject {
public:
    using Answer = std::function<void(QDialog*)>;
    ModalDriver() { qApp->installEventFilter(this); }
    ~ModalDriver() override { qApp->removeEventFilter(this); }

    ModalDriver& then(Answer a) {
        m_answers.push_back(std::move(a));
        return *this;
    }
    QStringList shown; // object names of the dialogs shown, in order
    QStringList unexpected;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            auto* d = qobject_cast<QDialog*>(o);
            if (d && d->windowModality() != Qt::NonModal) {
                answerOnceFree(QPointer<QDialog>(d));
            }
        }
        return false;
    }

private:
    // The answer is the user's input: it reaches the dialog once no wait of the program holds
    // it (a wait lets the user's input reach only its own windows), as the user's would. A
    // dialog shown while the program reads what it shows (its opening waits for the archive)
    // is answered once it has read it.
    void answerOnceFree(QPointer<QDialog> dlg) {
        QTimer::singleShot(0, dlg, [this, dlg] {
            if (!dlg || !dlg->isVisible()) return;
            if (controls::OwnTurn::held() && !controls::OwnTurn::isOwn(dlg)) {
                controls::Later(dlg, [this, dlg] { answerOnceFree(dlg); });
                return;
            }
            shown << dlg->objectName();
            if (m_answers.empty()) {
                unexpected << dlg->objectName();
                dlg->reject();
                return;
            }
            Answer a = std::move(m_answers.front());
            m_answers.pop_front();
            a(dlg);
            // An answer that failed leaves no dialog waiting for a user who is not there.
            if (dlg && dlg->isVisible() && ::testing::Test::HasFatalFailure()) {
                unexpected << dlg->objectName();
                dlg->reject();
            }
        });
    }

    std::deque<Answer> m_answers;
};

// Clicks a child button (by object name) of a widget.
void click(QWidget* w, const QString& button);
// Sets the text of a child line edit (by object name).
void type(QWidget* w, const QString& field, const QString& text);
// The answer for the dialog named `name`; another dialog shown in its place is a failure,
// and is cancelled.
ModalDriver::Answer onlyFor(const QString& name, ModalDriver::Answer answer);
// "Configurazione" confirmed with `password` in "password (default)" and "Conferma
// password"; a dialog that stays open (the settings refused) is a failure, and is cancelled.
void confirmConf(QDialog* d, const QString& password);

// Stand-in programs (lp, lpstat, xdg-open, a browser...) first on the PATH for the life of
// the object; `alone` leaves the system's own programs off the PATH.
class FakePrograms {
public:
    explicit FakePrograms(bool alone = false);
    ~FakePrograms();
    // A shell script `name` with the body given (after "#!/bin/sh").
    void add(const QString& name, const QByteArray& body);
    // A program that writes its arguments, one a line, to its log and then runs `tail`.
    void addRecorder(const QString& name, const QByteArray& tail = {});
    // The arguments of the recorder's last run; empty when it did not run.
    QStringList args(const QString& name) const;
    QString folder() const { return m_bin.path(); }

private:
    QTemporaryDir m_bin;
    QByteArray m_oldPath;
};

// A LibreOffice that counts in a process of its own (as its launcher starts the office) for
// 20 seconds at most and then fails, first on the PATH for the life of the object.
class SlowOffice : public FakePrograms {
public:
    SlowOffice();
    // Whether its counting process runs (there and not a zombie).
    bool alive() const;

private:
    QString m_pidFile;
};

// A LibreOffice held back until the test lets it go, first on the PATH for the life of the
// object: each run of it is told, then waits for the test before the real LibreOffice does
// its work.
class HeldOffice : public FakePrograms {
public:
    HeldOffice();
    // The runs started so far.
    int runs() const;
    // The runs waiting go on, and so do those started from now on, until hold().
    void letGo();
    void hold();

private:
    QString m_runs, m_go;
};

// What the program shows while it waits on another program, looked at every few
// milliseconds while the object lives (the program lets its events run meanwhile).
class WaitWatch : public QObject {
public:
    // `line`: the text that tells the user what is going on (a label, a bar's text).
    explicit WaitWatch(std::function<QString()> line);
    bool waitPointer = false; // the wait pointer was seen
    QStringList lines;        // the texts `line` gave, each once, in order

private:
    QTimer m_timer;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes Ferlano.CFG in the test's program folder.
    void writeCfg(const QStringList& lines);
    QStringList cfgLines() const;
    QString home() const { return m_home.path(); }

    ScriptedPrompts prompts;
    os::MemoryKeyring keyring;
    QTemporaryDir m_home;
    QByteArray m_oldHome;
};

// Resets the run-time state the shell writes.
void resetRunTime();

} // namespace fer::test
