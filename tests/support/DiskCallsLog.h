#pragma once
// The system calls with which the program's writer makes its files durable and puts them in
// place (platform/os/StagedFile.h), watched for as long as the object lives: each call is
// logged in order as a line ("sync <file>", "rename <from> > <to>", "rename-if-absent <from>
// > <to>", "folder <folder>", "remove <file>", "rmdir <folder>"), beside the marks a test adds
// at points of the road it drives,
// and the calls a test names fail with the error it gives, without being made.
#include "platform/os/StagedFile.h"

#include <QFileInfo>
#include <QMutex>
#include <QStringList>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace fer::test {

class DiskCallsLog : public os::DiskCalls {
public:
    DiskCallsLog() { m_before = os::setDiskCalls(this); }
    ~DiskCallsLog() override { os::setDiskCalls(m_before); }
    DiskCallsLog(const DiskCallsLog&) = delete;
    DiskCallsLog& operator=(const DiskCallsLog&) = delete;

    int syncFile(int fd, const QString& path) override {
        return made(QStringLiteral("sync ") + path, [&] { return DiskCalls::syncFile(fd, path); });
    }
    int syncFolder(const QString& folder) override {
        return made(QStringLiteral("folder ") + folder, [&] { return DiskCalls::syncFolder(folder); });
    }
    int rename(const QString& from, const QString& to) override {
        return made(QStringLiteral("rename %1 > %2").arg(from, to), [&] { return DiskCalls::rename(from, to); });
    }
    int renameNoReplace(const QString& from, const QString& to) override {
        return made(QStringLiteral("rename-if-absent %1 > %2").arg(from, to),
                    [&] { return DiskCalls::renameNoReplace(from, to); });
    }
    int remove(const QString& path) override {
        return made(QStringLiteral("remove ") + path, [&] { return DiskCalls::remove(path); });
    }
    int removeFolder(const QString& folder) override {
        return made(QStringLiteral("rmdir ") + folder, [&] { return DiskCalls::removeFolder(folder); });
    }

    // A point of the road, logged among the calls.
    void mark(const QString& text) {
        QMutexLocker guard(&m_mutex);
        m_lines << QStringLiteral("mark ") + text;
    }
    // The calls whose line `which` takes fail with `error` from now on (none: nullptr).
    void failWhen(std::function<bool(const QString& line)> which, int error = EIO) {
        QMutexLocker guard(&m_mutex);
        m_fail = std::move(which);
        m_error = error;
    }
    QStringList lines() const {
        QMutexLocker guard(&m_mutex);
        return m_lines;
    }
    void clear() {
        QMutexLocker guard(&m_mutex);
        m_lines.clear();
    }
    // Where a line is in the log (the last such line), or -1.
    qsizetype at(const QString& line) const { return lines().lastIndexOf(line); }

    // Whether `target` was written as the writer must write it, by the last rename that gave
    // it its name: a temporary synced (then, it may be, named again beside it or moved from
    // another folder of the same disk), renamed to it, then the target's folder synced.
    // `renamedAt`, when given, takes the last rename's place in the log.
    testing::AssertionResult writtenDurably(const QString& target, qsizetype* renamedAt = nullptr) const {
        const QStringList log = lines();
        const qsizetype last = renameTo(log, target, log.size());
        if (last < 0)
            return testing::AssertionFailure() << "never renamed to " << target.toStdString() << ": "
                                               << shown(log).toStdString();
        if (log.indexOf(QStringLiteral("folder ") + QFileInfo(target).absolutePath(), last) < 0)
            return testing::AssertionFailure() << "its folder not synced after the rename: " << shown(log).toStdString();
        // Back along the names the file had, to the sync of the first.
        for (qsizetype r = last; r >= 0;) {
            const QString from = renamedFrom(log[r]);
            if (log.lastIndexOf(QStringLiteral("sync ") + from, r) >= 0) {
                if (renamedAt) *renamedAt = last;
                return testing::AssertionSuccess();
            }
            r = renameTo(log, from, r);
        }
        return testing::AssertionFailure() << "not synced before its rename: " << shown(log).toStdString();
    }

private:
    int made(const QString& line, const std::function<int()>& call) {
        {
            QMutexLocker guard(&m_mutex);
            m_lines << line;
            if (m_fail && m_fail(line)) return m_error;
        }
        return call();
    }
    static QString shown(const QStringList& log) { return QLatin1Char('\n') + log.join(QLatin1Char('\n')); }
    // The last line before `before` that renames a file to `to`, or -1.
    static qsizetype renameTo(const QStringList& log, const QString& to, qsizetype before) {
        for (qsizetype r = before - 1; r >= 0; --r)
            if (log[r].startsWith(QStringLiteral("rename")) && log[r].endsWith(QStringLiteral(" > ") + to)) return r;
        return -1;
    }
    static QString renamedFrom(const QString& line) {
        const qsizetype from = line.indexOf(u' ') + 1;
        return line.mid(from, line.lastIndexOf(QStringLiteral(" > ")) - from);
    }

    os::DiskCalls* m_before = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
    std::function<bool(const QString&)> m_fail;
    int m_error = EIO;
};

} // namespace fer::test
