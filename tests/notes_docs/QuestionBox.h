#pragma once
// A question of the program shown in its real box (the rest of the boxes answered from the
// test's script), and a user who answers it a moment after it comes on screen, through the
// window system as the desktop sends a key or a click.
#include "common/prompt/Prompt.h"
#include "shell/ShellFixture.h"
#include "support/HeldKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <functional>

namespace fer::test {

// The real box for the questions `texts`; the rest answered by `scripted`. Installed while it
// lives.
class RealQuestions : public PromptHandler {
public:
    RealQuestions(QStringList texts, PromptHandler* scripted)
        : m_texts(std::move(texts)), m_scripted(scripted) {
        setPromptHandler(this);
    }
    ~RealQuestions() override { setPromptHandler(m_scripted); }
    RealQuestions(const RealQuestions&) = delete;
    RealQuestions& operator=(const RealQuestions&) = delete;
    PromptReply ask(const PromptRequest& r) override {
        if (!m_texts.contains(r.text)) return m_scripted->ask(r);
        setPromptHandler(nullptr);
        PromptReply p;
        p.answer = MsgBox(r.text, r.buttons, r.icon, r.title, r.defaultButton);
        setPromptHandler(this);
        answers << p.answer;
        return p;
    }
    QList<MsgAnswer> answers; // what the real boxes returned, in order

private:
    QStringList m_texts;
    PromptHandler* m_scripted;
};

// Once the box of the question `text` has been on screen `ms` milliseconds (from its window's
// first exposure), `answer` runs with it, if it is still up; what was asked and whether the
// box was still up then are noted. A driver of the modal windows (`modal`, when given) leaves
// the box to it.
class QuestionUser : public QObject {
public:
    QuestionUser() { qApp->installEventFilter(this); }
    ~QuestionUser() override { qApp->removeEventFilter(this); }
    QuestionUser(const QuestionUser&) = delete;
    QuestionUser& operator=(const QuestionUser&) = delete;
    void start(QString text, int ms, std::function<void(QMessageBox*)> answer, ModalDriver* modal = nullptr) {
        m_modal = modal;
        m_text = std::move(text);
        m_ms = ms;
        m_answer = std::move(answer);
        asked = 0;
        answered = upAtAnswer = false;
        m_box = nullptr;
    }
    int asked = 0;           // the times the box showed
    bool answered = false;   // the moment of the answer came
    bool upAtAnswer = false; // the box was still up then

    // A key or a click on the button `text` of `box`, queued as the window system queues the
    // user's input, then `keys` right behind it.
    static void press(QMessageBox* box, const QString& button, const QVector<HeldKey>& keys = {}) {
        QWindow* win = box->windowHandle();
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button) queueClick(win, b->mapTo(box, b->rect().center()), windowSystemTime());
        queueKeys(win, keys);
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!m_answer) return false;
        if (e->type() == QEvent::Show && o->isWidgetType()) {
            if (auto* box = qobject_cast<QMessageBox*>(o); box && box->text() == m_text) {
                ++asked;
                m_box = box;
                if (m_modal) m_modal->then([](QDialog*) {});
                m_timed = false;
            }
        } else if (e->type() == QEvent::Expose && m_box && !m_timed && o == m_box->windowHandle() &&
                   m_box->windowHandle()->isExposed()) {
            m_timed = true;
            QTimer::singleShot(m_ms, m_box, [this] {
                answered = true;
                upAtAnswer = m_box && m_box->isVisible();
                if (upAtAnswer) m_answer(m_box);
            });
        }
        return false;
    }

private:
    QPointer<ModalDriver> m_modal;
    QString m_text;
    int m_ms = 0;
    std::function<void(QMessageBox*)> m_answer;
    QPointer<QMessageBox> m_box;
    bool m_timed = false;
};

// What the desktop does when a window of the program goes (a box answered, the wait's window
// gone): it gives the keyboard back to the window below, the modal one the program goes back
// to, else the main window. The offscreen platform leaves no window active.
class DesktopFocus : public QObject {
public:
    DesktopFocus() { qApp->installEventFilter(this); }
    ~DesktopFocus() override { qApp->removeEventFilter(this); }
    DesktopFocus(const DesktopFocus&) = delete;
    DesktopFocus& operator=(const DesktopFocus&) = delete;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Hide || !o->isWidgetType() || !static_cast<QWidget*>(o)->isWindow())
            return false;
        QTimer::singleShot(0, this, [] {
            if (QApplication::activeWindow()) return;
            QWidget* below = QApplication::activeModalWidget();
            if (!below)
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible() && w->inherits("QMainWindow")) below = w;
            if (below) below->activateWindow();
        });
        return false;
    }
};

} // namespace fer::test
