#include "common/ReplaceAsk.h"

#include "common/prompt/Prompt.h"

#include <QDir>
#include <QFileInfo>

namespace fer {
namespace {

// "documento" for the word processor's documents, "file" for any other.
struct Noun {
    bool documents;
    QString one() const { return documents ? QStringLiteral("documento") : QStringLiteral("file"); }
    QString many() const { return documents ? QStringLiteral("documenti") : QStringLiteral("file"); }
    QString of(bool plural) const { return plural ? many() : one(); }
};

Noun nounOf(const QStringList& files) {
    for (const QString& f : files)
        if (!f.endsWith(QLatin1String(".docx"), Qt::CaseInsensitive)) return {false};
    return {true};
}

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// The files the user may not write: each named with why, nothing of the set replaced.
void tellRefused(const QList<os::FileHold>& refused, const Noun& noun, const QString& title) {
    QString text;
    QStringList details;
    if (refused.size() == 1) {
        const os::FileHold& h = refused.first();
        text = QStringLiteral("Il %1\n%2\nnon si può sostituire: %3.").arg(noun.one(), native(h.file), h.refusal.cause());
    } else {
        QStringList lines;
        for (const os::FileHold& h : refused) lines << native(h.file) + QStringLiteral(": ") + h.refusal.cause();
        text = QStringLiteral("I %1 seguenti non si possono sostituire:\n").arg(noun.many()) +
               lines.join(QStringLiteral(";\n")) + u'.';
    }
    for (const os::FileHold& h : refused)
        if (!h.refusal.said().isEmpty())
            details << (refused.size() == 1 ? QString() : QFileInfo(h.file).fileName() + u' ') + h.refusal.said();
    text += QStringLiteral("\n\nNessun %1 è stato sostituito.").arg(noun.one());
    if (!details.isEmpty()) text += QStringLiteral("\nDettaglio: ") + details.join(QStringLiteral("; "));
    MsgBox(text, MsgButtons::OKOnly, MsgIcon::Exclamation, title);
}

// The files open in LibreOffice, with who holds each: whether to replace them all the same.
bool askOpen(const QList<os::FileHold>& open, bool wholeSet, const Noun& noun, const QString& title) {
    const bool plural = open.size() > 1;
    QString text;
    if (!plural) {
        text = QStringLiteral("Il %1\n%2\nè aperto in LibreOffice da %3.\n\nSe lo sostituisco, in LibreOffice resta aperto "
                              "quello precedente: salvandolo, il nuovo andrebbe perso.")
                   .arg(noun.one(), native(open.first().file), open.first().lock->who());
    } else {
        QStringList lines;
        for (const os::FileHold& h : open) lines << native(h.file) + QStringLiteral(", da ") + h.lock->who();
        text = QStringLiteral("I %1 seguenti sono aperti in LibreOffice:\n").arg(noun.many()) +
               lines.join(QStringLiteral(";\n")) +
               QStringLiteral(".\n\nSe li sostituisco, in LibreOffice restano aperti quelli precedenti: salvandoli, i "
                              "nuovi andrebbero persi.");
    }
    if (!wholeSet) text += QStringLiteral("\nRispondendo No, nessun %1 viene sostituito.").arg(noun.one());
    text += QStringLiteral("\n\nSostituisco comunque %1?").arg(plural ? QStringLiteral("i ") + noun.many() : QStringLiteral("il ") + noun.one());
    return MsgBox(text, MsgButtons::YesNo, MsgIcon::Question, title, MsgDefault::Second) == AnsYes;
}

} // namespace

ReplaceConsent AskReplace(const QStringList& files, const QString& title) {
    ReplaceConsent c;
    const QList<os::FileHold> holds = os::fileHolds(files);
    if (holds.isEmpty()) return c;
    const Noun noun = nounOf(files);
    QList<os::FileHold> refused, open;
    for (const os::FileHold& h : holds) (h.refusal ? refused : open) << h;
    if (!refused.isEmpty()) {
        tellRefused(refused, noun, title);
        c.go = false;
        return c;
    }
    c.go = askOpen(open, open.size() == files.size(), noun, title);
    if (c.go) c.openAnyway = open;
    return c;
}

QString ReplacedWhileOpen(const ReplaceConsent& c, const std::optional<QStringList>& only, bool removed) {
    QList<os::FileHold> said;
    for (const os::FileHold& h : c.openAnyway)
        if (!only || only->contains(h.file)) said << h;
    if (said.isEmpty()) return {};
    QStringList files;
    for (const os::FileHold& h : said) files << h.file;
    const Noun noun = nounOf(files);
    const QString what = removed ? QStringLiteral("eliminat") : QStringLiteral("sostituit");
    if (said.size() == 1)
        return QStringLiteral("È stato %1o il %2 %3, aperto in LibreOffice da %4: va chiuso in LibreOffice senza "
                              "salvarlo%5.")
            .arg(what, noun.one(), QFileInfo(said.first().file).fileName(), said.first().lock->who(),
                 removed ? QString() : QStringLiteral(", poi riaperto"));
    QStringList names;
    for (const os::FileHold& h : said) names << QFileInfo(h.file).fileName() + QStringLiteral(" da ") + h.lock->who();
    return QStringLiteral("Sono stati %1i i %2 aperti in LibreOffice %3: vanno chiusi in LibreOffice senza salvarli%4.")
        .arg(what, noun.many(), names.join(QStringLiteral(", ")),
             removed ? QString() : QStringLiteral(", poi riaperti"));
}

void TellReplacedWhileOpen(const ReplaceConsent& c, const QString& title) {
    if (const QString told = ReplacedWhileOpen(c); !told.isEmpty())
        MsgBox(told, MsgButtons::OKOnly, MsgIcon::Exclamation, title);
}

} // namespace fer
