#include "notes_docs/Activation.h"

#include "common/ErrHndl.h"

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <optional>

namespace fer {
namespace {

class Activation : public QObject {
public:
    Activation(QWidget* w, std::function<void()> activate)
        : QObject(w), m_w(w), m_activate(std::move(activate)), m_lostTold(LostLinkBoxesAnswered()) {
        w->installEventFilter(this);
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
            if (QMdiArea* mdi = sub->mdiArea())
                connect(mdi, &QMdiArea::subWindowActivated, this, [this, sub](QMdiSubWindow* s) {
                    if (s != sub) return;
                    // The user came to this window: a new action, whatever was told before.
                    m_lostTold = LostLinkBoxesAnswered();
                    request();
                });
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // Back from its own box: the user's next key or click, or the window left, ends it.
        if (m_returning && !QApplication::activeModalWidget() &&
            (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::KeyPress ||
             (o == m_w && e->type() == QEvent::WindowDeactivate)))
            setReturning(false);
        if (o == m_w && e->type() == QEvent::WindowActivate) {
            auto* sub = qobject_cast<QMdiSubWindow*>(m_w->parentWidget());
            if (!sub || !sub->mdiArea() || sub->mdiArea()->activeSubWindow() == sub) request();
        }
        return false;
    }

private:
    // Whether `m_w` is the active window now (and the active child of its area).
    bool activeNow() const {
        if (!m_w || !m_w->isActiveWindow()) return false;
        auto* sub = qobject_cast<QMdiSubWindow*>(m_w->parentWidget());
        return !sub || !sub->mdiArea() || sub->mdiArea()->activeSubWindow() == sub;
    }

    void request() {
        // Back from a box that this activation showed: part of the same activation.
        if (m_pending || m_running) return;
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            if (QApplication::activeModalWidget() || m_returning) return;
            run();
        });
    }

    void run() {
        const QPointer<Activation> self(this);
        ModalSeen seen;
        m_running = true;
        {
            // Back from the box of a lost link that an action of the window showed (the
            // window's activation follows it): the action told it, the activation does not
            // tell it again.
            std::optional<LostLinkAlreadyTold> told;
            if (LostLinkBoxesAnswered() != m_lostTold) told.emplace();
            m_activate();
        }
        if (!self) return; // the window went with it
        m_lostTold = LostLinkBoxesAnswered();
        m_running = false;
        // A box it showed (a failure, a warning) activates the window again when it closes;
        // that activation is this one's, and does not run it again (a failure answered
        // Ignore would come straight back), until the user acts again.
        setReturning(seen.any && !activeNow());
    }

    void setReturning(bool on) {
        if (on == m_returning) return;
        m_returning = on;
        if (on)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }

    // Notes whether a modal window was shown while it lives.
    class ModalSeen : public QObject {
    public:
        ModalSeen() { qApp->installEventFilter(this); }
        ~ModalSeen() override { qApp->removeEventFilter(this); }
        bool any = false;

    protected:
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Show && o->isWidgetType()) {
                auto* w = static_cast<QWidget*>(o);
                if (w->isWindow() && w->isModal()) any = true;
            }
            return false;
        }
    };

    QPointer<QWidget> m_w;
    std::function<void()> m_activate;
    bool m_pending = false;
    bool m_running = false;
    bool m_returning = false;
    quint64 m_lostTold; // the lost-link boxes answered when the window's last activation ran
};

} // namespace

void OnActivation(QWidget* w, std::function<void()> activate) { new Activation(w, std::move(activate)); }

} // namespace fer
