#pragma once
// The words of a file write that did not go as it should, for every box that tells one.
//
// A failed system call answers an error number (errno); the boxes say its cause in Italian
// ("il disco è pieno", "al posto del file c'è una cartella", "manca il permesso"), and the
// system's own words (English: "No space left on device") follow at most on a detail line.
// A library's own error (the zip library's) is turned into its error number where it has one,
// so that it reads as the same cause. This is the one place where those words are made.
//
// And where a write stands once it ended (Placement): the name still holds what it held (the
// old file, or nothing), the new file has the name but the disk did not confirm it (the sync
// of its folder failed: after a power cut the name may hold the old file again, or nothing),
// or the new file has the name on the disk. A write that put its file in place is never told
// as one that did not.
#include <QString>

namespace fer::os {

// The Italian cause of the system's error `code` (an errno value): lower case, without a
// full stop, to follow what failed ("Impossibile salvare il documento X: " + cause).
QString diskCause(int code);

class DiskFault {
public:
    DiskFault() = default;
    // A failed system call, by its error number.
    static DiskFault ofSystem(int code);
    // A cause already in Italian (what stands in a file's place, a size limit), with the
    // library's or system's own words when there are any.
    static DiskFault ofCause(QString cause, QString said = QString());

    // Whether something failed.
    explicit operator bool() const { return !m_cause.isEmpty(); }
    // The error number, 0 when the cause came from elsewhere.
    int code() const { return m_code; }
    // The cause in Italian, lower case, no full stop.
    const QString& cause() const { return m_cause; }
    // The system's or the library's own words, as they said them.
    const QString& said() const { return m_said; }
    // A line "Dettaglio: " with those words, after `lineEnd` (the boxes' "\r\n" where their
    // lines end so); empty when there are none.
    QString detailLine(QStringView lineEnd = u"\n") const;

private:
    int m_code = 0;
    QString m_cause, m_said;
};

enum class Placement {
    NotPlaced, // the name holds what it held (the old file, or nothing)
    Unsure,    // the new file has the name, but the disk did not confirm it
    Placed,    // the new file has the name, on the disk
};

struct DiskOutcome {
    Placement placement = Placement::Placed;
    DiskFault fault; // why not Placed
    bool done() const { return placement == Placement::Placed; }
    bool inPlace() const { return placement != Placement::NotPlaced; }
};

// What could not be made sure of a file that is in place, to follow the words that say it is
// there: "ma il disco non ha confermato …" with the cause and what a power cut may do;
// `plural` for several files.
QString notMadeSure(const DiskFault& fault, bool plural = false);
// The words of files in place that the disk did not confirm: `subject` ("Il file X", "I file X
// e Y"), "è stato scritto" (or "sono stati scritti"), what could not be made sure, `then`, and
// the detail line.
QString writtenNotSure(const QString& subject, const DiskFault& fault, bool plural = false,
                       const QString& then = QString());

// The words `told` with `text` put before their detail line (a line "Dettaglio: ", the
// system's or the engine's own words, which come last), or at their end when they have none.
QString beforeDetail(const QString& told, const QString& text);

} // namespace fer::os
