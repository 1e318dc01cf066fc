/*
 * Measures event loop stalls with two threads sharing m_posted under m_mutex: one stamps and
 * queues calls, the loop's thread runs them in the same order, so ran() can match each with the
 * oldest stamp. A call stamped at 100 and run at 340 makes the wait 240 ms.
 */
#include "support/GapWatch.h"

#include <QMetaObject>
#include <chrono>

namespace fer::test {

GapWatch::GapWatch() {
    m_clock.start();
    m_thread = std::thread([this] {
        while (!m_over) {
            {
                const std::lock_guard<std::mutex> hold(m_mutex);
                m_posted.push_back(m_clock.elapsed());
            }
            QMetaObject::invokeMethod(&m_target, [this] { ran(); }, Qt::QueuedConnection);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

GapWatch::~GapWatch() { stop(); }

void GapWatch::ran() {
    const std::lock_guard<std::mutex> hold(m_mutex);
    if (m_posted.empty()) return; // put on the loop before the watch stopped
    m_longest = std::max(m_longest, m_clock.elapsed() - m_posted.front());
    m_posted.pop_front();
}

qint64 GapWatch::stop() {
    // Joined before the lock is taken, since the thread needs m_mutex to finish its turn.
    if (!m_over.exchange(true)) m_thread.join();
    const std::lock_guard<std::mutex> hold(m_mutex);
    if (!m_posted.empty()) m_longest = std::max(m_longest, m_clock.elapsed() - m_posted.front());
    m_posted.clear();
    return m_longest;
}

} // namespace fer::test
