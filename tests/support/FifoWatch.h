#pragma once
// A named pipe put in a file's place, watched for as long as the object lives. A program that
// opens it to read would wait there until something writes to it: the watch opens the same
// pipe to write whenever a reader has it open (an open that does not wait), and closes it at
// once, so that the reader reads an empty file and goes on. opened() then tells that the pipe
// was opened to read: a test of a road that must not open it fails instead of hanging.
//
// The watch only counts the pipe it made: once the program has put a file of its own in the
// pipe's place, that file is not touched.
#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fer::test {

class FifoWatch {
public:
    // Makes the pipe at `path`, in the place of whatever is there.
    explicit FifoWatch(const QString& path) : m_path(QFile::encodeName(path)) {
        ::unlink(m_path.constData());
        struct stat st {};
        if (::mkfifo(m_path.constData(), 0666) != 0 || ::stat(m_path.constData(), &st) != 0) return;
        m_dev = st.st_dev;
        m_ino = st.st_ino;
        m_made = true;
        m_watch = std::thread([this] { watch(); });
    }
    ~FifoWatch() {
        m_stop = true;
        if (m_watch.joinable()) m_watch.join();
        struct stat st {};
        if (m_made && ::lstat(m_path.constData(), &st) == 0 && ours(st)) ::unlink(m_path.constData());
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    bool made() const { return m_made; }
    // Whether anything opened the pipe to read.
    bool opened() const { return m_opened; }

private:
    // The pipe made here (an inode number freed by it may come back for another file).
    bool ours(const struct stat& st) const {
        return S_ISFIFO(st.st_mode) && st.st_dev == m_dev && st.st_ino == m_ino;
    }

    void watch() {
        while (!m_stop) {
            ::usleep(1000);
            struct stat now {};
            if (::lstat(m_path.constData(), &now) != 0) continue;
            if (!ours(now)) return; // something else took the pipe's place: the pipe is gone
            // Opening a pipe to write without waiting succeeds only while a reader has it open.
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                struct stat st {};
                if (::fstat(fd, &st) == 0 && ours(st)) m_opened = true;
                ::close(fd);
            }
        }
    }

    QByteArray m_path;
    dev_t m_dev = 0;
    ino_t m_ino = 0;
    bool m_made = false;
    std::atomic<bool> m_opened{false}, m_stop{false};
    std::thread m_watch;
};

} // namespace fer::test
