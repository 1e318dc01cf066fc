#pragma once
// The longest the program's event loop went without running, over a stretch of its work, as
// a user feels it (a window that does not paint, a click that is not taken): a thread of its
// own puts a call on the loop every 20 ms (a queued call to an object of the program's
// thread: it runs whenever the loop runs, as painting does, while a road's turn holds the
// timers of other objects on purpose) and notes how long each call waited before it ran. A
// call still waiting when the watch stops counts as long as it has waited.
#include <QElapsedTimer>
#include <QObject>
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

namespace fer::test {

class GapWatch {
public:
    GapWatch();  // starts watching the loop of the calling thread
    ~GapWatch(); // stops
    GapWatch(const GapWatch&) = delete;
    GapWatch& operator=(const GapWatch&) = delete;

    // Stops (the first call) and gives the longest wait in ms.
    qint64 stop();

private:
    void ran();
    QObject m_target; // on the watched thread: its queued calls run from that thread's loop
    QElapsedTimer m_clock;
    std::mutex m_mutex;
    std::deque<qint64> m_posted; // when each call not run yet was put on the loop, in order
    qint64 m_longest = 0;
    std::atomic<bool> m_over = false;
    std::thread m_thread;
};

} // namespace fer::test
