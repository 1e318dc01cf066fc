#pragma once
// A station of the test program stopped (SIGKILL, Stations.h) before its call number `at` of
// the seam through which the program's writer puts its files on the disk (every sync and
// rename, a folder's sync, a removal: platform/os/StagedFile.h), and of any other call that a
// test counts with step() (a keyring's write or removal), in the order they come; for as long
// as the object lives. `at` 0 stops nowhere and only counts.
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
    int rename(const QString& from, const QString& to) override { return step(), DiskCalls::rename(from, to); }
    int renameNoReplace(const QString& from, const QString& to) override {
        return step(), DiskCalls::renameNoReplace(from, to);
    }
    int remove(const QString& path) override { return step(), DiskCalls::remove(path); }
    int removeFolder(const QString& folder) override { return step(), DiskCalls::removeFolder(folder); }

    // One more call: the station stops here ("fermata passo <n>") when it is call `at`.
    void step() {
        if (++m_made == m_at) stopHere(QStringLiteral("passo %1").arg(m_at));
    }
    // The calls made so far.
    int made() const { return m_made; }

private:
    int m_at, m_made = 0;
    os::DiskCalls* m_before = nullptr;
};

} // namespace fer::test
