#include "platform/os/Office.h"

#include "platform/os/RunFolder.h"
#include "types/AppError.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fer::os {
namespace {

constexpr int kPrintTimeoutMs = 60000;
int g_pdfTimeoutMs = 0; // 0: kPdfConversionTimeoutMs

// Runs a program with an argument list to its end and answers what it wrote; the output is
// in the failure when it fails (ProgramFailed, or PrintRefused when `refused`: lp's own
// words, without `what`).
// `ended` (when given) tells, after a failure, whether the program ran to its own end.
QString run(const QString& program, const QStringList& args, int timeoutMs, const std::function<void()>& tick,
            const QString& what, bool refused = false, bool* ended = nullptr) {
    auto fail = [&](const QString& text) {
        if (refused) throw PrintRefused(ErrFileNotFound, text, program);
        throw ProgramFailed(ErrFileNotFound, what + text, program);
    };
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    startInOwnGroup(p, program, args);
    if (!p.waitForStarted(10000))
        fail((refused ? QString() : QStringLiteral(": ")) + QStringLiteral("impossibile avviare ") + program +
             QStringLiteral(" (") + p.errorString() + QLatin1Char(')'));
    QElapsedTimer clock;
    clock.start();
    // The tick lets events run: the program's end can be taken there, after which
    // waitForFinished no longer answers true.
    while (p.state() != QProcess::NotRunning && !p.waitForFinished(100)) {
        if (tick) tick();
        if (clock.elapsed() > timeoutMs) {
            endProcessGroup(p);
            fail(refused ? QStringLiteral("nessuna risposta entro %1 secondi").arg(timeoutMs / 1000)
                         : QStringLiteral(": tempo scaduto"));
        }
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (ended) *ended = true;
        const QString out = QString::fromLocal8Bit(p.readAll()).trimmed();
        if (refused) fail(out.isEmpty() ? QStringLiteral("codice di uscita %1").arg(p.exitCode()) : out);
        fail(QStringLiteral(" non riuscita") + (out.isEmpty() ? QString() : QStringLiteral(": ") + out));
    }
    return QString::fromLocal8Bit(p.readAll());
}

} // namespace

int pdfConversionTimeoutMs() { return g_pdfTimeoutMs > 0 ? g_pdfTimeoutMs : kPdfConversionTimeoutMs; }
void setPdfConversionTimeoutMs(int ms) { g_pdfTimeoutMs = qMax(0, ms); }

QString officeProgram() {
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!found.isEmpty()) return found;
    }
    return QString();
}

QString lpProgram() { return QStandardPaths::findExecutable(QStringLiteral("lp")); }

namespace {

// The guard of the process groups that the program starts: a shell that reads, on its input,
// "+<group>" for each group started and "-<group>" for each group over, and once its input
// ends (the program's end of the link closes when the program ends, however it ends) kills
// the groups still running, then ends itself. It runs in a process group of its own, so that
// what ends the program's group (an interrupt from its terminal) leaves it to do its work.
constexpr char kGuardScript[] = "g=' '\n"
                                "while IFS= read -r l; do\n"
                                "  case $l in\n"
                                "    +*) g=\"$g${l#+} \" ;;\n"
                                "    -*) n=' '; for x in $g; do [ \"$x\" = \"${l#-}\" ] || n=\"$n$x \"; done; g=$n ;;\n"
                                "  esac\n"
                                "done\n"
                                "for x in $g; do kill -9 -\"$x\" 2>/dev/null; done\n";

QMutex g_guardMutex;
int g_guardLink = -1; // the program's end of the link (close-on-exec: no other program keeps it)
pid_t g_guardPid = -1;

// Tells the guard a line, with what a child about to run its program may call.
void tellGuard(int link, char sign, qint64 group) {
    char line[32];
    int n = int(sizeof line);
    line[--n] = '\n';
    do {
        line[--n] = char('0' + group % 10);
        group /= 10;
    } while (group > 0 && n > 1);
    line[--n] = sign;
    (void)!::send(link, line + n, sizeof line - size_t(n), MSG_NOSIGNAL);
}

// The link to the guard, started when none runs (the one started has ended): -1 when it
// cannot be started (the groups then end only as the program ends them).
int guardLink() {
    QMutexLocker lock(&g_guardMutex);
    if (g_guardLink >= 0) {
        // The guard never writes: its end of the link readable means that it has ended.
        pollfd p{g_guardLink, POLLIN, 0};
        if (::poll(&p, 1, 0) == 0) return g_guardLink;
        ::close(g_guardLink);
        g_guardLink = -1;
        ::waitpid(g_guardPid, nullptr, WNOHANG);
    }
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(kGuardScript), nullptr};
    pid_t pid = -1;
    const int started = ::posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (started != 0) {
        ::close(ends[0]);
        return -1;
    }
    g_guardLink = ends[0];
    g_guardPid = pid;
    return g_guardLink;
}

void groupOver(qint64 group) {
    QMutexLocker lock(&g_guardMutex);
    if (g_guardLink >= 0 && group > 0) tellGuard(g_guardLink, '-', group);
}

} // namespace

void startInOwnGroup(QProcess& process, const QString& program, const QStringList& args) {
    QProcessEnvironment env = process.processEnvironment();
    if (env.isEmpty()) env = QProcessEnvironment::systemEnvironment();
    try {
        env.insert(QStringLiteral("TMPDIR"), workFolder());
    } catch (const AppError&) {
        // The program's temporary folder then, as before.
    }
    process.setProcessEnvironment(env);
    // The group is the guard's before the program runs: a program that ends between the start
    // and the next line leaves no group unguarded.
    const int link = guardLink();
    process.setChildProcessModifier([link] {
        ::setpgid(0, 0);
        if (link >= 0) tellGuard(link, '+', ::getpid());
    });
    process.start(program, args);
    if (const qint64 group = process.processId(); group > 0)
        QObject::connect(&process, &QProcess::finished, &process, [group] { groupOver(group); });
}

void endProcessGroup(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    const qint64 pid = process.processId();
    if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
    process.kill();
    process.waitForFinished(5000);
    groupOver(pid);
}

PdfConversion pdfConversion(const QString& document, const QString& outDir, const QString& profileDir) {
    return pdfConversion(QStringList{document}, outDir, profileDir);
}

PdfConversion pdfConversion(const QStringList& documents, const QString& outDir, const QString& profileDir) {
    const QString office = officeProgram();
    if (office.isEmpty())
        throw AppError(ErrFileNotFound, QStringLiteral("LibreOffice (soffice) non è installato"), QStringLiteral("soffice"));
    PdfConversion c{office,
                    {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profileDir).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                     QStringLiteral("--outdir"), outDir},
                    QString(),
                    {}};
    for (const QString& document : documents) {
        c.args << document;
        c.pdfs << QDir(outDir).filePath(QFileInfo(document).completeBaseName() + QStringLiteral(".pdf"));
    }
    c.pdf = c.pdfs.value(0);
    return c;
}

void runPdfConversion(const PdfConversion& c, const std::function<void()>& tick) {
    // LibreOffice now and then ends at once with an error of its own, whatever the document (a
    // profile made anew while the computer is busy): a conversion that ended so, or without
    // its PDFs, runs once more, on a profile of its own. One that could not start, or ran out
    // of time, does not.
    QStringList args = c.args;
    const auto anotherProfile = [&args] {
        static const QString option = QStringLiteral("-env:UserInstallation=");
        for (QString& a : args)
            if (a.startsWith(option)) a += QStringLiteral("/2");
    };
    for (int attempt = 0;; ++attempt) {
        bool ended = false;
        try {
            run(c.program, args, pdfConversionTimeoutMs(), tick, QStringLiteral("Conversione in PDF"), false, &ended);
        } catch (const ProgramFailed&) {
            if (!ended || attempt > 0) throw;
            anotherProfile();
            continue;
        }
        const auto missing =
            std::find_if(c.pdfs.cbegin(), c.pdfs.cend(), [](const QString& pdf) { return !QFileInfo::exists(pdf); });
        if (missing == c.pdfs.cend()) return;
        if (attempt > 0)
            throw ProgramFailed(ErrFileNotFound,
                                QStringLiteral("Conversione in PDF non riuscita: ") + *missing + QStringLiteral(" mancante"),
                                c.program);
        anotherProfile();
    }
}

QString convertToPdf(const QString& document, const QString& outDir, const std::function<void()>& tick) {
    QTemporaryDir profile(workTemplate());
    const PdfConversion c = pdfConversion(document, outDir, profile.path());
    runPdfConversion(c, tick);
    return c.pdf;
}

int pdfPageCount(const QString& pdf) {
    QFile f(pdf);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(ErrFileNotFound, QStringLiteral("Impossibile leggere il PDF ") + pdf, QStringLiteral("PDF"));
    const QByteArray data = f.readAll();
    // Every page object carries "/Type /Page" (the page tree nodes "/Type /Pages").
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![s])"));
    return int(QString::fromLatin1(data).count(page));
}

QString printFile(const QString& file, const QString& printer, const std::function<void()>& tick) {
    const QString lp = lpProgram();
    if (lp.isEmpty()) throw AppError(ErrFileNotFound, QStringLiteral("Il comando lp non è installato"), QStringLiteral("lp"));
    QStringList args;
    if (!printer.isEmpty()) args << QStringLiteral("-d") << printer;
    args << QStringLiteral("--") << file;
    // lp answers "request id is <queue>-<job> (1 file(s))", in the desktop's language.
    static const QRegularExpression request(QStringLiteral("([^\\s()]+-\\d+)(?!\\S)"));
    return request.match(run(lp, args, kPrintTimeoutMs, tick, QStringLiteral("Stampa"), true)).captured(1);
}

QString queueOfRequest(const QString& requestId) {
    const qsizetype dash = requestId.lastIndexOf(QLatin1Char('-'));
    return dash > 0 ? requestId.left(dash) : QString();
}

PrintQueues printQueues() {
    PrintQueues out;
    const QString lpstat = QStandardPaths::findExecutable(QStringLiteral("lpstat"));
    if (lpstat.isEmpty()) {
        out.problem = QStringLiteral("il comando lpstat (CUPS) non è installato");
        return out;
    }
    // lpstat's own words, untranslated, are read back.
    auto ask = [&lpstat](const QString& option) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(lpstat, {option});
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(1000);
            return QString();
        }
        return QString::fromLocal8Bit(p.readAllStandardOutput());
    };
    if (ask(QStringLiteral("-r")).contains(QLatin1String("not running"))) {
        out.problem = QStringLiteral("il servizio di stampa (CUPS) non è attivo");
        return out;
    }
    for (const QString& line : ask(QStringLiteral("-e")).split(QLatin1Char('\n'))) {
        const QString name = line.trimmed();
        // A queue name has no blanks; anything else is a message of lpstat.
        if (!name.isEmpty() && !name.contains(QLatin1Char(' ')) && !name.contains(QLatin1Char(':'))) out.names << name;
    }
    static const QRegularExpression def(QStringLiteral("system default destination:\\s*(\\S+)"));
    const QRegularExpressionMatch m = def.match(ask(QStringLiteral("-d")));
    if (m.hasMatch()) out.defaultName = m.captured(1);
    if (out.names.isEmpty()) out.problem = QStringLiteral("il servizio di stampa (CUPS) non ha stampanti");
    return out;
}

} // namespace fer::os
