#include "notes_docs/Activation.h"

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace fer {
namespace {

class Activation : public QObject {
public:
    Activation(QWidget* w, std::function<void()> activate) : QObject(w), m_w(w), m_activate(std::move(activate)) {
        w->installEventFilter(this);
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget()))
            if (QMdiArea* mdi = sub->mdiArea())
                connect(mdi, &QMdiArea::subWindowActivated, this, [this, sub](QMdiSubWindow* s) {
                    if (s == sub) request();
                });
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == m_w && e->type() == QEvent::WindowActivate) {
            auto* sub = qobject_cast<QMdiSubWindow*>(m_w->parentWidget());
            if (!sub || !sub->mdiArea() || sub->mdiArea()->activeSubWindow() == sub) request();
        }
        return false;
    }

private:
    void request() {
        if (m_pending) return;
        m_pending = true;
        QTimer::singleShot(0, this, [this] {
            m_pending = false;
            if (QApplication::activeModalWidget()) return;
            m_activate();
        });
    }

    QPointer<QWidget> m_w;
    std::function<void()> m_activate;
    bool m_pending = false;
};

} // namespace

void OnActivation(QWidget* w, std::function<void()> activate) { new Activation(w, std::move(activate)); }

} // namespace fer
