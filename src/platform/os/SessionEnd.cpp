#include "platform/os/SessionEnd.h"

#include "platform/controls/OwnTurn.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace fer::os {
namespace {

int g_pipe[2] = {-1, -1};
std::function<void()> g_handler;

// Only what is safe inside a signal handler: one byte to the loop's end of the pair.
void onSignal(int sig) {
    const char b = char(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[0], &b, 1);
}

bool install() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) return false;
    auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    // Heard whatever the program does, a wait for the archives included.
    notifier->setProperty(controls::kPassesTurns, true);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char b[16];
        const ssize_t n = ::read(g_pipe[1], b, sizeof b);
        if (g_handler) {
            g_handler();
        } else if (n > 0) {
            // Nobody takes the session's end: the signal does what it does by default.
            ::signal(b[0], SIG_DFL);
            ::raise(b[0]);
        }
    });
    struct sigaction sa {};
    sa.sa_handler = &onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &sa, nullptr) == 0 && ::sigaction(SIGHUP, &sa, nullptr) == 0;
}

} // namespace

bool onSessionEnd(std::function<void()> handler) {
    static const bool installed = QCoreApplication::instance() && install();
    g_handler = std::move(handler);
    return installed;
}

} // namespace fer::os
