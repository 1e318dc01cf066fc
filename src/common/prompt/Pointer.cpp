/*
 * Keeps a list of claims on the mouse pointer and turns the last one into at most one Qt override
 * cursor. take() appends a claim and giveBack() erases it by id wherever it stands; both end in
 * show(), which calls Qt only when the state changes. The first claim under a GUI application also
 * installs an event filter that makes claims for modal windows. The shared state has no lock, so
 * callers must stay on one thread.
 */
#include "common/prompt/Pointer.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <vector>

namespace fer {
namespace {

struct Part {
    quint64 id;
    bool busy;
};

std::vector<Part>& parts() {
    static std::vector<Part> p;
    return p;
}
quint64 g_next = 1;
bool g_shown = false; // the hourglass stands as the application's override pointer

bool withWindows() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// With a busy claim 1 and a turn 2 no override stands; giving back 1 first changes nothing, giving
// back 2 first brings the hourglass back.
void show() {
    if (!withWindows()) return;
    const bool busy = !parts().empty() && parts().back().busy;
    if (busy && !g_shown) {
        QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        g_shown = true;
    } else if (!busy && g_shown) {
        QApplication::restoreOverrideCursor();
        g_shown = false;
    }
}

quint64 take(bool busy);
void giveBack(quint64 id) {
    auto& p = parts();
    for (auto it = p.begin(); it != p.end(); ++it)
        if (it->id == id) {
            p.erase(it);
            break;
        }
    show();
}

// A modal window shown takes the user's turn until it hides or goes.
class ModalWatch : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Show && e->type() != QEvent::Hide) return false;
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || !w->isWindow()) return false;
        // A repeated Show must not claim again: the new id would replace the old one in m_turns,
        // and the old claim could no longer be given back.
        if (e->type() == QEvent::Show && w->isModal() && !m_turns.contains(w)) {
            m_turns.insert(w, take(false));
            // Once per window, however often it is shown again.
            if (!m_known.contains(w)) {
                m_known.insert(w);
                // By the time this runs w is no longer a QWidget, so it serves only as a key.
                connect(w, &QObject::destroyed, this, [this, w] {
                    m_known.remove(w);
                    if (m_turns.contains(w)) giveBack(m_turns.take(w));
                });
            }
        } else if (e->type() == QEvent::Hide && m_turns.contains(w)) {
            giveBack(m_turns.take(w));
        }
        return false;
    }

private:
    QHash<QObject*, quint64> m_turns;
    QSet<QObject*> m_known; // windows whose going is watched
};

void watchModalWindows() {
    static QPointer<QCoreApplication> watched;
    if (!withWindows() || watched == QCoreApplication::instance()) return;
    // The QPointer clears when its application goes, so a later application gets its own filter.
    watched = QCoreApplication::instance();
    auto* watch = new ModalWatch;
    watch->setParent(watched);
    watched->installEventFilter(watch);
}

quint64 take(bool busy) {
    watchModalWindows();
    const quint64 id = g_next++;
    parts().push_back({id, busy});
    show();
    return id;
}

} // namespace

BusyPointer::BusyPointer() : m_id(take(true)) {}
BusyPointer::~BusyPointer() { giveBack(m_id); }

UserTurn::UserTurn() : m_id(take(false)) {}
UserTurn::~UserTurn() { giveBack(m_id); }

} // namespace fer
