// A second program on the program folder $FERLANO_HOME, for the taxonomy tests: it opens
// the common database given on its command line and
//
//   ferlano_tass_holder aggiorna <archivio> [<testo>]   runs the release update, answering
//                          every message with its first button and writing it on standard
//                          output ("MESSAGGIO <testo>"); given a wait text, it ends at once
//                          with SIGKILL when the update shows that text, and given
//                          "rinomina", when a link file written whole is about to take its
//                          name in the program folder
//   ferlano_tass_holder bozza <archivio>      holds the lock of the link files and both files
//                          written whole in their staging folder, says "BOZZA" and waits to
//                          be ended
//
// <archivio> is the SQLite file of the common database, or the four arguments
// "pg <host> <port> <user> <database>" for the common schema on a PostgreSQL server.
#include "chart/spComTas.h"
#include "common/RunTime.h"
#include "common/WaitWindow.h"
#include "common/prompt/Prompt.h"
#include "platform/os/ProgramFolder.h"
#include "shell/ConnParams.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

bool g_endAtRename = false;

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

// The wait window of the update: it ends the program when it shows `m_last`.
class EndingWait : public fer::WaitWindow {
public:
    explicit EndingWait(QString last) : m_last(std::move(last)) {}
    void setText(const QString& t) override {
        out() << "ATTESA " << t << Qt::endl;
        if (!m_last.isEmpty() && t == m_last) std::raise(SIGKILL);
    }

private:
    QString m_last;
};

// The archive's arguments from `args[at]` on; `at` moves past them.
fer::db::ConnectionParams params(const QStringList& args, int& at) {
    fer::db::ConnectionParams p;
    if (args.value(at) == QLatin1String("pg")) {
        p.mode = fer::db::ArchiveMode::Server;
        p.host = args.value(at + 1);
        p.port = args.value(at + 2).toInt();
        p.user = args.value(at + 3);
        p.database = args.value(at + 4);
        p.searchPath = QStringLiteral("comune");
        at += 5;
    } else {
        p.sqliteFile = args.value(at++);
    }
    return p;
}

} // namespace

// Every rename of the program comes here (the C library's is not reached): the files' writer
// renames through it, so the program can end just before a file written whole in its staging
// folder takes its name in the program folder.
extern "C" int rename(const char* from, const char* to) noexcept {
    if (g_endAtRename && std::strstr(from, "/.pdctas-") && !std::strstr(to, "/.pdctas-")) {
        out() << "RINOMINA " << from << Qt::endl;
        std::raise(SIGKILL);
    }
    return int(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The settings and the cache of its own, as every test program has: not the user's, nor
    // those of a test running at the same moment.
    QTemporaryDir own;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, own.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, own.path());
    qputenv("XDG_CACHE_HOME", QDir(own.path()).filePath(QStringLiteral("cache")).toUtf8());
    const QStringList args = app.arguments();
    if (args.size() < 3) return 2;
    int at = 2;
    fer::g_cnComu = fer::db::Connection::open(params(args, at));
    // Its statements wait for the other stations as long as the program's do.
    fer::g_cnComu->setCommandTimeout(fer::kCommandTimeout);
    fer::ScriptedPrompts prompts;
    prompts.onAsk = [](const fer::PromptRequest& r) -> std::optional<fer::PromptReply> {
        out() << "MESSAGGIO " << QString(r.text).replace(QLatin1Char('\n'), QLatin1Char(' ')) << Qt::endl;
        return std::nullopt;
    };
    if (args[1] == QLatin1String("aggiorna")) {
        const QString last = args.value(at);
        g_endAtRename = last == QLatin1String("rinomina");
        fer::setWaitWindowFactory([last] { return std::make_unique<EndingWait>(last); });
        out() << (fer::spComTas::AggiTass() ? "VERO" : "FALSO") << Qt::endl;
        // Its connection goes before the application does: the program ends cleanly.
        fer::g_cnComu.reset();
        return 0;
    }
    if (args[1] == QLatin1String("bozza")) {
        const fer::LinkFilesLock lock(fer::os::programFolder());
        if (!lock.held()) return 1;
        const fer::LinkFilesDraft draft({fer::os::programFile(fer::defaultLinksFileName()),
                                         fer::os::programFile(fer::savedLinksFileName())},
                                        fer::LeggPdctas(*fer::g_cnComu));
        out() << "BOZZA" << Qt::endl;
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    return 2;
}
