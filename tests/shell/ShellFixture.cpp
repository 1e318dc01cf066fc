#include "ShellFixture.h"

#include "shell/Register.h"
#include "shell/spInizio.h"
#include "platform/os/Office.h"

#include <QAbstractButton>
#include <QCursor>
#include <QLineEdit>
#include <QTextStream>
#include <iostream>

namespace fer::test {

void click(QWidget* w, const QString& button) {
    // A missing child ends only this helper, as a fatal failure: the caller runs on, and
    // ModalDriver then finds the failure and cancels the dialog.
    auto* b = w->findChild<QAbstractButton*>(button);
    ASSERT_NE(b, nullptr) << button.toStdString();
    b->click();
}

void type(QWidget* w, const QString& field, const QString& text) {
    auto* e = w->findChild<QLineEdit*>(field);
    ASSERT_NE(e, nullptr) << field.toStdString();
    e->setText(text);
}

ModalDriver::Answer onlyFor(const QString& name, ModalDriver::Answer answer) {
    return [name, answer](QDialog* d) {
        if (d->objectName() == name) return answer(d);
        ADD_FAILURE() << "atteso " << name.toStdString() << ", mostrato " << d->objectName().toStdString();
        // The failure above is not fatal, so ModalDriver would not close the dialog by itself;
        // without this it would stay open.
        d->reject();
    };
}

void confirmConf(QDialog* d, const QString& password) {
    type(d, QStringLiteral("txtFlds(6)"), password);
    type(d, QStringLiteral("txtFlds(7)"), password);
    click(d, QStringLiteral("cmdConf"));
    if (d->isVisible()) {
        ADD_FAILURE() << "configurazione non confermata";
        click(d, QStringLiteral("cmdAnnu"));
    }
}

WaitWatch::WaitWatch(std::function<QString()> line) {
    connect(&m_timer, &QTimer::timeout, this, [this, line] {
        if (const QCursor* c = QApplication::overrideCursor(); c && c->shape() == Qt::WaitCursor)
            waitPointer = true;
        const QString text = line();
        // Each text is kept at its first sight only: A, B, A gives A, B.
        if (!text.isEmpty() && !lines.contains(text)) lines << text;
    });
    m_timer.start(5);
}

// The old PATH is read before the body changes it. Objects that overlap must end in reverse order,
// since each puts back the PATH it found.
FakePrograms::FakePrograms(bool alone) : m_oldPath(qgetenv("PATH")) {
    qputenv("PATH", alone ? m_bin.path().toUtf8() : m_bin.path().toUtf8() + ':' + m_oldPath);
}

FakePrograms::~FakePrograms() { qputenv("PATH", m_oldPath); }

SlowOffice::SlowOffice() : m_pidFile(QDir(folder()).filePath(QStringLiteral("pid"))) {
    // The shell notes the pid of its background sleep, not its own, so alive() still sees the
    // sleep when only the shell was killed.
    add(QStringLiteral("soffice"), "sleep 20 &\necho $! > '" + m_pidFile.toUtf8() + "'\nwait $!\nexit 1\n");
}

bool SlowOffice::alive() const {
    QFile f(m_pidFile);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray pid = f.readAll().trimmed();
    if (pid.isEmpty()) return false;
    // Running: its process there and not a zombie ("<pid> (<name>) <state> ...").
    QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(pid)));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray line = stat.readAll();
    // The name may itself hold spaces or parentheses, so the last ')' is the one that counts. In
    // "123 (sleep) S 1" it is at 10, and the state is at 12.
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) != "Z";
}

HeldOffice::HeldOffice()
    : m_runs(QDir(folder()).filePath(QStringLiteral("runs"))), m_go(QDir(folder()).filePath(QStringLiteral("go"))) {
    const QString office = os::officeProgram();
    add(QStringLiteral("soffice"), "echo run >> '" + m_runs.toUtf8() + "'\nwhile [ ! -e '" + m_go.toUtf8() +
                                       "' ]; do sleep 0.05; done\nexec '" + office.toUtf8() + "' \"$@\"\n");
}

int HeldOffice::runs() const {
    QFile f(m_runs);
    // Each run appends one line before it waits, so held runs count too; no file yet means 0.
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
}

void HeldOffice::letGo() {
    // Opening for writing creates the file, and its existence alone is the signal; it stays empty.
    QFile f(m_go);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Runs that have already left their loop are not stopped.
void HeldOffice::hold() { QFile::remove(m_go); }

void FakePrograms::add(const QString& name, const QByteArray& body) {
    QFile f(QDir(m_bin.path()).filePath(name));
    // Opening truncates, so adding a name again replaces its script.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void FakePrograms::addRecorder(const QString& name, const QByteArray& tail) {
    const QString log = QDir(m_bin.path()).filePath(name + QStringLiteral(".args"));
    // The log is rewritten at each run, and `tail` is joined after arg(), so a '%' in it stays as
    // written.
    add(name, QStringLiteral("for a in \"$@\"; do echo \"$a\"; done > '%1'\n").arg(log).toUtf8() + tail);
}

QStringList FakePrograms::args(const QString& name) const {
    QFile f(QDir(m_bin.path()).filePath(name + QStringLiteral(".args")));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void resetRunTime() {
    ApplyCfg(CfgValues{});
    g_DittCitt.clear();
    if (g_cnDitt) g_cnDitt.reset();
    if (g_cnComu) g_cnComu.reset();
    g_fTranComu = g_fTranDitt = false;
    g_cDit.clear();
    g_eDit.clear();
    g_Annc.clear();
    g_PthEser.clear();
    g_PIva.clear();
    g_dOggi = DateValue();
    g_NomeComp.clear();
    g_Porta.clear();
}

void ShellTest::SetUp() {
    m_oldHome = qgetenv("FERLANO_HOME");
    qputenv("FERLANO_HOME", m_home.path().toUtf8());
    // Throwing unwinds to the test, where a real end would take the whole test process with it.
    setEndProgramHook([](int code) { throw ProgramEnded{code}; });
    setEndProgramCleanup(nullptr);
    // "E' necessario selezionare un Esercizio" with nothing scripted: Cancel, so that a
    // test never loops on it.
    prompts.onAsk = [this](const PromptRequest& r) -> std::optional<PromptReply> {
        if (prompts.pending() == 0 && r.text.startsWith(QStringLiteral("E' necessario")))
            return PromptReply{AnsCancel, std::nullopt};
        return std::nullopt;
    };
    resetRunTime();
    QSettings(QStringLiteral("Ferlano"), QStringLiteral("Ferlano")).clear();
    RegisterShellWindows();
}

void ShellTest::TearDown() {
    // A failed test says the boxes it was shown: a failure that ended the program (an
    // exception of the test's end hook) names its box there only.
    if (HasFailure())
        for (const PromptRequest& r : prompts.requests())
            std::cerr << "Finestra \"" << r.title.toStdString() << "\": " << r.text.toStdString() << std::endl;
    DestroyMainForm();
    FormRegistry::instance().clear();
    for (WindowKey w : windowKeys())
        WindowFactories::remove(w);
    ShellRoutines::setSeleDitt(nullptr);
    ShellRoutines::setAggiTass(nullptr);
    os::setLaunchHook(nullptr);
    setEndProgramCleanup(nullptr);
    setEndProgramHook(nullptr);
    resetRunTime();
    qputenv("FERLANO_HOME", m_oldHome);
}

void ShellTest::writeCfg(const QStringList& lines) {
    QFile f(QDir(home()).filePath(QStringLiteral("Ferlano.CFG")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Every line ends in CR LF, the last too: "a", "b" becomes "a\r\nb\r\n".
    f.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}

QStringList ShellTest::cfgLines() const { return ReadCfgLines(QDir(home()).filePath(QStringLiteral("Ferlano.CFG"))); }

} // namespace fer::test
