#pragma once
// The peak of this process's resident memory over a stretch of a test (Linux): the kernel's
// high-water mark (VmHWM), brought back to the present resident size first through
// /proc/self/clear_refs.
#include <QByteArray>
#include <QFile>

namespace fer::test {

// Brings the high-water mark back to the present; false when the system does not allow it.
inline bool resetPeakMemory() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// The high-water mark in bytes, -1 when it cannot be read.
inline qint64 peakMemory() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

} // namespace fer::test
