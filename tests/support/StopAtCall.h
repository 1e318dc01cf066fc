#pragma once
// A program of the suite stopped at a chosen point of its writes: while the object lives, the
// calls through which the program makes its files durable and puts them in place
// (platform/os/StagedFile.h) are counted, and the program is killed (stopHere: SIGKILL, as a
// crash or a power cut leaves its files, after it says "fermata passo <n>") just before the
// call number `at` is made.
#include "platform/os/StagedFile.h"
#include "support/Stations.h"

namespace fer::test {

class StopAtCall : public os::DiskCalls {
public:
    explicit StopAtCall(int at) : m_at(at) { m_before = os::setDiskCalls(this); }
    ~StopAtCall() override { os::setDiskCalls(m_before); }
    StopAtCall(const StopAtCall&) = delete;
    StopAtCall& operator=(const StopAtCall&) = delete;
    int syncFile(int fd, const QString& path) override { return step(), DiskCalls::syncFile(fd, path); }
    int syncFolder(const QString& folder) override { return step(), DiskCalls::syncFolder(folder); }
    int rename(const QString& from, const QString& to) override {
        return step(), DiskCalls::rename(from, to);
    }
    int renameNoReplace(const QString& from, const QString& to) override {
        return step(), DiskCalls::renameNoReplace(from, to);
    }
    int remove(const QString& path) override { return step(), DiskCalls::remove(path); }
    int removeFolder(const QString& folder) override { return step(), DiskCalls::removeFolder(folder); }

private:
    void step() {
        if (++m_made == m_at) stopHere(QStringLiteral("passo %1").arg(m_at));
    }
    int m_at;
    int m_made = 0;
    os::DiskCalls* m_before = nullptr;
};

} // namespace fer::test
