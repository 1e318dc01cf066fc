#include "common/ReplaceAsk.h"

#include "common/prompt/Prompt.h"
#include "platform/os/FileSet.h"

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

// The two acts the boxes speak of.
struct Act {
    QString may;  // "sostituire": "non si può sostituire"
    QString done; // "sostituito": "Nessun documento è stato sostituito"
};
const Act kReplace{QStringLiteral("sostituire"), QStringLiteral("sostituito")};
const Act kDelete{QStringLiteral("cancellare"), QStringLiteral("cancellato")};

// A file with why it is not replaced or deleted.
struct Why {
    QString file;
    os::DiskFault fault;
};

QList<Why> whyOf(const QList<os::FileHold>& refused) {
    QList<Why> out;
    for (const os::FileHold& h : refused)
        out.append({h.file, h.refusal});
    return out;
}

// The files with their causes: for one file `lead`, its path and `after` (the cause as its
// argument) on three lines; for several, `many` followed by a line for each.
QString causes(const QList<Why>& files, const QString& lead, const QString& after, const QString& many) {
    if (files.size() == 1)
        return lead + u'\n' + native(files.first().file) + u'\n' + after.arg(files.first().fault.cause());
    QStringList lines;
    for (const Why& w : files)
        lines << native(w.file) + QStringLiteral(": ") + w.fault.cause();
    return many + lines.join(QStringLiteral(";\n")) + u'.';
}

// The line "Dettaglio: " with the system's words of each file (its name first when several);
// empty when none has any.
QString detailOf(const QList<Why>& files) {
    QStringList details;
    for (const Why& w : files)
        if (!w.fault.said().isEmpty())
            details << (files.size() == 1 ? QString() : QFileInfo(w.file).fileName() + u' ') + w.fault.said();
    return details.isEmpty() ? QString()
                             : QStringLiteral("\nDettaglio: ") + details.join(QStringLiteral("; "));
}

// The files the user may not write: each named with why, nothing of them replaced or deleted.
void tellRefused(const QList<Why>& refused, const Noun& noun, const Act& act, const QString& title) {
    const QString text =
        causes(refused, QStringLiteral("Il ") + noun.one(),
               QStringLiteral("non si può ") + act.may + QStringLiteral(": %1."),
               QStringLiteral("I %1 seguenti non si possono %2:\n").arg(noun.many(), act.may)) +
        QStringLiteral("\n\nNessun %1 è stato %2.").arg(noun.one(), act.done) + detailOf(refused);
    MsgBox(text, MsgButtons::OKOnly, MsgIcon::Exclamation, title);
}

// What the lock files beside `open` say: who opened each and when, and which look left over.
QString lockFilesSay(const QList<os::FileHold>& open, const Noun& noun) {
    const auto openedBy = [](const os::OfficeLock& l) {
        return QStringLiteral("da ") + l.who() + (l.when().isEmpty() ? QString() : u' ' + l.when());
    };
    const QString leftOver =
        QStringLiteral("LibreOffice non è più in esecuzione su questo computer: il file di blocco "
                       "sembra rimasto da una sessione terminata");
    if (open.size() == 1) {
        const os::FileHold& h = open.first();
        return QStringLiteral("Secondo il file di blocco di LibreOffice, il %1\n%2\nè stato aperto %3%4.")
            .arg(noun.one(), native(h.file), openedBy(*h.lock),
                 h.lock->leftOver ? QStringLiteral(", ma ") + leftOver
                                  : QStringLiteral(": potrebbe essere ancora aperto"));
    }
    QStringList lines;
    for (const os::FileHold& h : open)
        lines << native(h.file) + QStringLiteral(", ") + openedBy(*h.lock) +
                     (h.lock->leftOver ? QStringLiteral(" (") + leftOver + u')' : QString());
    return QStringLiteral("Secondo i file di blocco di LibreOffice, i %1 seguenti sono stati aperti:\n")
               .arg(noun.many()) +
           lines.join(QStringLiteral(";\n")) + u'.';
}

// The paragraph about the files of `open` before they are replaced (`deleting`: deleted):
// what their lock files say, what happens to the new files if they are still open, and that
// the lock files left over go with a Yes.
QString aboutOpen(const QList<os::FileHold>& open, const Noun& noun, bool deleting) {
    const bool plural = open.size() > 1;
    int leftOver = 0;
    for (const os::FileHold& h : open)
        if (h.lock->leftOver) ++leftOver;
    QString text = lockFilesSay(open, noun);
    if (leftOver < open.size()) {
        if (deleting)
            text +=
                plural
                    ? QStringLiteral("\n\nSe sono ancora aperti, vanno chiusi in LibreOffice senza salvarli: "
                                     "salvandoli, tornerebbero nella cartella.")
                    : QStringLiteral("\n\nSe è ancora aperto, va chiuso in LibreOffice senza salvarlo: "
                                     "salvandolo, tornerebbe nella cartella.");
        else
            text += plural ? QStringLiteral(
                                 "\n\nSe sono ancora aperti e li sostituisco, salvandoli in LibreOffice i "
                                 "nuovi andrebbero persi.")
                           : QStringLiteral(
                                 "\n\nSe è ancora aperto e lo sostituisco, salvandolo in LibreOffice il "
                                 "nuovo andrebbe perso.");
    }
    if (leftOver > 0)
        text += (leftOver < open.size() ? QStringLiteral("\n") : QStringLiteral("\n\n")) +
                (leftOver == 1 ? QStringLiteral("Rispondendo Sì, il file di blocco rimasto viene tolto.")
                               : QStringLiteral("Rispondendo Sì, i file di blocco rimasti vengono tolti."));
    return text;
}

// The lock files left over beside the files of `open` go; the others stay: whoever may still
// have the file open.
QList<os::FileHold> clearLeftOver(const QList<os::FileHold>& open) {
    QList<os::FileHold> mayBeOpen;
    for (const os::FileHold& h : open) {
        if (h.lock->leftOver)
            os::removeLeftOverOfficeLock(h.file);
        else
            mayBeOpen << h;
    }
    return mayBeOpen;
}

// The files of `files` that are held, sorted: those the user may not write, and those (that
// he may write) whose lock file stands beside them.
void sortHolds(const QStringList& files, QList<os::FileHold>& refused, QList<os::FileHold>& open) {
    for (const os::FileHold& h : os::fileHolds(files))
        (h.refusal ? refused : open) << h;
}

} // namespace

ReplaceConsent AskReplace(const QStringList& files, const QString& title) {
    ReplaceConsent c;
    QList<os::FileHold> refused, open;
    sortHolds(files, refused, open);
    if (refused.isEmpty() && open.isEmpty()) return c;
    const Noun noun = nounOf(files);
    if (!refused.isEmpty()) {
        tellRefused(whyOf(refused), noun, kReplace, title);
        c.go = false;
        return c;
    }
    const bool plural = open.size() > 1;
    QString text = aboutOpen(open, noun, false);
    if (open.size() != files.size())
        text += QStringLiteral("\nRispondendo No, nessun %1 viene sostituito.").arg(noun.one());
    text += QStringLiteral("\n\nSostituisco comunque %1?")
                .arg(plural ? QStringLiteral("i ") + noun.many() : QStringLiteral("il ") + noun.one());
    c.go = MsgBox(text, MsgButtons::YesNo, MsgIcon::Question, title, MsgDefault::Second) == AnsYes;
    if (c.go) c.openAnyway = clearLeftOver(open);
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
        return QStringLiteral(
                   "È stato %1o il %2 %3, che secondo il file di blocco di LibreOffice è stato aperto da %4: "
                   "se è ancora aperto, va chiuso in LibreOffice senza salvarlo%5.")
            .arg(what, noun.one(), QFileInfo(said.first().file).fileName(), said.first().lock->who(),
                 removed ? QString() : QStringLiteral(", poi riaperto"));
    QStringList names;
    for (const os::FileHold& h : said) names << QFileInfo(h.file).fileName() + QStringLiteral(" da ") + h.lock->who();
    return QStringLiteral(
               "Sono stati %1i i %2 seguenti, che secondo i file di blocco di LibreOffice sono stati aperti: "
               "%3. Se sono ancora aperti, vanno chiusi in LibreOffice senza salvarli%4.")
        .arg(what, noun.many(), names.join(QStringLiteral(", ")),
             removed ? QString() : QStringLiteral(", poi riaperti"));
}

void TellReplacedWhileOpen(const ReplaceConsent& c, const QString& title) {
    if (const QString told = ReplacedWhileOpen(c); !told.isEmpty())
        MsgBox(told, MsgButtons::OKOnly, MsgIcon::Exclamation, title);
}

Deletion DeleteAsked(const QStringList& files, const QString& question, const QString& title) {
    Deletion d;
    if (files.isEmpty()) return d;
    QList<os::FileHold> refused, open;
    sortHolds(files, refused, open);
    const Noun noun = nounOf(files);
    for (const os::FileHold& h : refused)
        d.left << h.file;
    if (refused.size() == files.size()) {
        tellRefused(whyOf(refused), noun, kDelete, title);
        return d;
    }
    QStringList paragraphs;
    if (!refused.isEmpty()) {
        const QList<Why> why = whyOf(refused);
        paragraphs << causes(why, QStringLiteral("Il ") + noun.one(),
                             QStringLiteral("non si può cancellare: %1; resta nella cartella."),
                             QStringLiteral(
                                 "I %1 seguenti non si possono cancellare e restano nella cartella:\n")
                                 .arg(noun.many())) +
                          detailOf(why);
    }
    if (!open.isEmpty()) paragraphs << aboutOpen(open, noun, true);
    paragraphs << question;
    if (MsgBox(paragraphs.join(QStringLiteral("\n\n")), MsgButtons::YesNo, MsgIcon::Question, title,
               open.isEmpty() ? MsgDefault::First : MsgDefault::Second) != AnsYes) {
        d.refused = true;
        d.left = files;
        return d;
    }
    // What the user may not write stays (the file layer refuses it again, should it have
    // become so meanwhile).
    const QString folder = QFileInfo(files.first()).absolutePath();
    QStringList names;
    for (const QString& f : files)
        if (!d.left.contains(f)) names << QFileInfo(f).fileName();
    const os::RemovalReport r = os::removeFiles(folder, names);
    QList<Why> stayed;
    for (const auto& [name, fault] : r.kept)
        stayed.append({QDir(folder).filePath(name), fault});
    for (const QString& name : r.removed)
        d.removed << QDir(folder).filePath(name);
    for (const os::FileHold& h : open)
        if (d.removed.contains(h.file)) os::removeLeftOverOfficeLock(h.file);
    if (stayed.isEmpty()) return d;
    // The disk refused some: the box says what the folder holds now.
    for (const Why& w : stayed)
        d.left << w.file;
    const QList<Why> all = whyOf(refused) + stayed;
    QString text =
        causes(all, QStringLiteral("Il ") + noun.one(), QStringLiteral("non è stato cancellato: %1."),
               QStringLiteral("I %1 seguenti non sono stati cancellati:\n").arg(noun.many()));
    QStringList gone;
    for (const QString& f : d.removed)
        gone << QFileInfo(f).fileName();
    if (gone.isEmpty())
        text += QStringLiteral("\n\nNessun %1 è stato cancellato.").arg(noun.one());
    else if (gone.size() == 1)
        text += QStringLiteral("\n\nÈ stato cancellato il %1 %2.").arg(noun.one(), gone.first());
    else
        text += QStringLiteral("\n\nSono stati cancellati i %1 %2.")
                    .arg(noun.many(), gone.join(QStringLiteral(", ")));
    MsgBox(text + detailOf(all), MsgButtons::OKOnly, MsgIcon::Exclamation, title);
    return d;
}

} // namespace fer
