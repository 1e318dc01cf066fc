#pragma once
// What the balance document tests share: the sample company's year open on either engine,
// a writer of the balance body that records the level events with their totals, the notes of
// a year made as a user makes them, and comments written in a word processor with the notes
// and remarks it adds to a document.
#include "../company/CompanyFixture.h"

#include "common/RunTime.h"
#include "documents/spBilD.h"
#include "documents/spBilaBody.h"
#include "notes_compute/spNotaCalc.h"
#include "notes_docs/spComm.h"
#include "notes_docs/spProsRun.h"
#include "platform/doc/Document.h"
#include "platform/doc/Package.h"
#include "platform/os/Office.h"
#include "shell/spComDit.h"
#include "shell/spNota.h"
#include "support/DocCheck.h"
#include "support/OfficeWait.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace fer::test {

// The footnote and the endnote of the comments written in the word processor.
inline const QString kFootnote = QStringLiteral("Importi in unita di euro.");
inline const QString kEndnote = QStringLiteral("Dati tratti dalla contabilita generale.");

inline QString quadText(const Quad& q) {
    QStringList s;
    for (const Currency& c : q) s << c.toSqlString();
    return s.join(QLatin1Char(' '));
}

// The events in order, each as one line: "Prog A B 02 01 1 | <TotProg> | sub 01 02", "Sott A B 02
// | <TotSott>", "Tito A B | <TotTito>", "Sezi A | <TotSezi>", "Diff | <RisuEcon>", "Esub ...", "Util ...".
class RecordingWriter : public BilaWriter {
public:
    QStringList events;
    void StamProg(BilaTotals& t, const QString& sez, const QString& tit, const QString& sott, const QString& prog,
                  const QString& label, const QString&) override {
        QStringList subs;
        for (int i = 1; i <= t.nSubP; ++i) subs << t.VociSubP[i].sub_progressivo;
        events << QStringLiteral("Prog %1 %2 %3 %4 %5 | %6 | sub %7")
                      .arg(sez, tit, sott, prog, label.trimmed(), quadText(t.TotProg), subs.join(QLatin1Char(' ')));
    }
    void StamSott(BilaTotals& t, const QString& sez, const QString& tit, const QString& sott) override {
        events << QStringLiteral("Sott %1 %2 %3 | %4").arg(sez, tit, sott, quadText(t.TotSott));
    }
    void StamTito(BilaTotals& t, const QString& sez, const QString& tit) override {
        events << QStringLiteral("Tito %1 %2 | %3").arg(sez, tit, quadText(t.TotTito));
    }
    void StamSezi(BilaTotals& t, const QString& sez) override {
        events << QStringLiteral("Sezi %1 | %2").arg(sez, quadText(t.TotSezi));
    }
    void StamDiff(const Quad& r) override { events << QStringLiteral("Diff | ") + quadText(r); }
    void StamEsub(const Quad& r) override { events << QStringLiteral("Esub | ") + quadText(r); }
    void StamUtil(const Quad& r) override { events << QStringLiteral("Util | ") + quadText(r); }
    // The events whose text starts with `prefix`.
    QStringList starting(const QString& prefix) const {
        QStringList out;
        for (const QString& e : events)
            if (e.startsWith(prefix)) out << e;
        return out;
    }
    QString first(const QString& prefix) const {
        const QStringList s = starting(prefix);
        return s.isEmpty() ? QString() : s.first();
    }
};

// A footnote, endnote or comment (kind "footnote", "endnote", "comment") with its text, as a
// word processor stores it: a part of its own and a reference after the first run of the
// text. Word numbers notes from 1 after its separators -1 and 0, comments from 0.
inline void addNote(const QString& file, const std::string& kind, int id, const std::string& text) {
    doc::Package pkg = doc::Package::load(file);
    const std::string w = R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")";
    const std::string part = "word/" + kind + "s.xml", n = std::to_string(id);
    std::string notes = pkg.has(part) ? pkg.part(part) : std::string();
    if (notes.empty()) {
        notes = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:)" + kind + "s " + w + ">";
        if (kind != "comment")
            notes +=
                "<w:" + kind + R"( w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:)" +
                kind + "><w:" + kind +
                R"( w:type="continuationSeparator" w:id="0"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:)" +
                kind + ">";
        notes += "</w:" + kind + "s>";
        std::string rels = pkg.part("word/_rels/document.xml.rels");
        rels.insert(rels.find("</Relationships>"),
                    R"(<Relationship Id="rId)" + kind +
                        R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)" +
                        kind + R"(s" Target=")" + kind + R"(s.xml"/>)");
        pkg.setPart("word/_rels/document.xml.rels", rels);
        std::string types = pkg.part("[Content_Types].xml");
        types.insert(
            types.find("</Types>"),
            R"(<Override PartName="/word/)" + kind +
                R"(s.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.)" +
                kind + R"(s+xml"/>)");
        pkg.setPart("[Content_Types].xml", types);
    }
    const std::string item = "<w:" + kind + R"( w:id=")" + n + R"(")" +
                             (kind == "comment" ? R"( w:author="Revisore" w:initials="R")" : "") +
                             "><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:" + kind + ">";
    notes.insert(notes.rfind("</w:"), item);
    pkg.setPart(part, notes);
    std::string body = pkg.part("word/document.xml");
    const size_t at = body.find("</w:r>");
    ASSERT_NE(at, std::string::npos);
    if (kind == "comment") {
        body.insert(at + 6, R"(<w:commentRangeEnd w:id=")" + n + R"("/><w:r><w:commentReference w:id=")" + n +
                                R"("/></w:r>)");
        body.insert(body.rfind("<w:r>", at), R"(<w:commentRangeStart w:id=")" + n + R"("/>)");
    } else {
        body.insert(at + 6, R"(<w:r><w:rPr><w:vertAlign w:val="superscript"/></w:rPr><w:)" + kind +
                                R"(Reference w:id=")" + n + R"("/></w:r>)");
    }
    pkg.setPart("word/document.xml", body);
    pkg.save(file);
}

// Comment documents as the user writes them in the word processor, each with a footnote,
// an endnote and a remark of a reviewer, saved by LibreOffice as .docx (its own styles, its
// "Normal" in Liberation Serif 12 pt, en-US; separators numbered 0 and 1, notes from 2).
// `tags` maps a section to the word that tells its texts apart: "Commento <tag>",
// "Nota a piè di pagina <tag>.", "Nota di chiusura <tag>.", "Osservazione <tag>.".
inline void writtenComments(const QMap<int, QString>& tags) {
    QTemporaryDir src, out, profile;
    QStringList files;
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        const QString& t = it.value();
        const QString file =
            src.filePath(QStringLiteral("comm%1.fodt").arg(it.key(), 4, 10, QLatin1Char('0')));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral(
                    R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text>
<text:p>Commento %1 con la nota<text:note text:id="f" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>Nota a piè di pagina %1.</text:p></text:note-body></text:note> e la chiusura<text:note text:id="e" text:note-class="endnote"><text:note-citation>i</text:note-citation><text:note-body><text:p>Nota di chiusura %1.</text:p></text:note-body></text:note> e l'osservazione<office:annotation><dc:creator>Revisore</dc:creator><text:p>Osservazione %1.</text:p></office:annotation> del revisore.</text:p>
</office:text></office:body></office:document>)")
                    .arg(t)
                    .toUtf8());
        f.close();
        files << file;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(os::officeProgram(), QStringList{QStringLiteral("-env:UserInstallation=") +
                                                 QUrl::fromLocalFile(profile.path()).toString(),
                                             QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                             QStringLiteral("docx"), QStringLiteral("--outdir"), out.path()}
                                     << files);
    ASSERT_TRUE(p.waitForFinished(kOfficeWaitMs));
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        const QString docx =
            out.filePath(QStringLiteral("comm%1.docx").arg(it.key(), 4, 10, QLatin1Char('0')));
        ASSERT_TRUE(QFileInfo::exists(docx)) << p.readAll().toStdString();
        const QString to = QDir(g_PthEser).filePath(CommentDocumentName(it.key()));
        QFile::remove(to);
        ASSERT_TRUE(QFile::copy(docx, to));
    }
}

// A table document of a notes chapter as the notes print it: the title its table opens with
// (the first cell) and the sentence it stands under (the last paragraph with words before it).
struct PrintedTable {
    QString title, sentence;
};
// The headings of chapter `section` of the open year and of the next chapter the notes print
// (empty for the last).
inline std::pair<QString, QString> chapterHeadings(int section) {
    auto active = [](const QString& s) { return s != QLatin1String("--") && s != QLatin1String("NO"); };
    int next = section + 1;
    while (next <= g_nQuad && !active(g_QuadNota[next].StaComm) && !active(g_QuadNota[next].StaPros)) ++next;
    return {g_QuadNota[section].TitQuad.simplified(), next <= g_nQuad ? g_QuadNota[next].TitQuad.simplified() : QString()};
}
// The table documents of a chapter in the notes read back by LibreOffice (officeBody): those
// between its heading and the next chapter's (chapterHeadings). A table without a title is the
// second of a document that holds two (the costs of production, its detail after a line of
// words).
inline QList<PrintedTable> chapterTables(const QList<OfficeBlock>& body, const std::pair<QString, QString>& headings) {
    auto heading = [](const OfficeBlock& b, const QString& h) {
        return !b.table && !h.isEmpty() && b.text.compare(h, Qt::CaseInsensitive) == 0;
    };
    QList<PrintedTable> out;
    bool in = false;
    QString sentence;
    for (const OfficeBlock& b : body) {
        if (!in) {
            in = heading(b, headings.first);
            continue;
        }
        if (heading(b, headings.second)) break;
        const QString title = b.table ? b.rows.value(0).value(0) : QString();
        if (!title.isEmpty()) out.append({title, sentence});
        else if (!b.table && !b.text.isEmpty()) sentence = b.text;
    }
    EXPECT_TRUE(in) << "no heading " << headings.first.toStdString();
    return out;
}

// The fixture, whatever its tests' parameters are (DocumentsTest: the engine).
class DocumentsBase : public CompanyTest {
protected:
    // The document templates of the build's program folder in the test's program folder.
    void copyTemplates() {
        const QDir build(QString::fromLocal8Bit(m_oldHome));
        for (const QString& f : build.entryList({QStringLiteral("*.dotx")}, QDir::Files))
            QFile::copy(build.filePath(f), QDir(home()).filePath(f));
    }
    // The notes of the open year: each section with active statuses computed (the questions
    // answered as a new user confirms them; when `byAccount`, computed again with the payables
    // and the like by account, one row each), its tables written, its comment made.
    void makeNotes(bool byAccount) {
        prompts.onAsk = [byAccount](const PromptRequest& r) -> std::optional<PromptReply> {
            if (r.text == QLatin1String("Vuoi solo TOTALI per mastro?"))
                return PromptReply{byAccount ? AnsNo : AnsYes, {}};
            if (r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel)
                return PromptReply{r.defaultButton == MsgDefault::Second ? AnsNo : AnsYes, {}};
            return PromptReply{AnsOK, {}};
        };
        setSlctChooser([](const SlctRequest& r) -> std::optional<QString> {
            return r.entries.isEmpty() ? QString() : r.entries.first();
        });
        ProsRunHooks hooks;
        hooks.show = [](const QString&) { return true; };
        auto active = [](const QString& s) { return s != QLatin1String("--") && s != QLatin1String("NO"); };
        for (int n = 1; n <= g_nQuad; ++n) {
            // A section whose computation asks for a choice with none to offer is left out.
            if (active(g_QuadNota[n].StaPros) && ElabQuad(qint16(n), !byAccount)) {
                ASSERT_NE(GeneraProspetti(n, hooks).outcome, ProsRunOutcome::Failed) << n;
            }
            if (active(g_QuadNota[n].StaComm)) CreaComm(n, CommentLines(*g_cnDitt, g_Annc.toInt(), n));
        }
    }
    bool openYear(const QString& code, const QString& year) {
        QString name;
        return OpenDitt(code, name, year);
    }
    // A comment as the accountant writes it in the word processor (paragraphs of text, a
    // footnote, an endnote and a reviewer's remark), copied in as the section's comment
    // document; answers its words.
    QString insertComment(int section) {
        const QStringList paragraphs{
            QStringLiteral("Le voci del capitolo %1 sono esposte nei prospetti che seguono, redatti in unità di "
                           "euro e confrontati con quelli dell'esercizio precedente.")
                .arg(g_QuadNota[section].TitQuad.simplified()),
            QStringLiteral("I criteri di valutazione adottati non sono variati rispetto all'esercizio precedente e "
                           "sono conformi alle disposizioni del codice civile; le variazioni intervenute sono "
                           "illustrate riga per riga nei prospetti."),
            QStringLiteral("Gli importi iscritti corrispondono alle risultanze delle scritture contabili, "
                           "riscontrate con i documenti di supporto conservati presso la sede della società."),
            QStringLiteral("Non vi sono impegni o rischi non risultanti dallo stato patrimoniale, né operazioni "
                           "con parti correlate concluse a condizioni diverse da quelle di mercato."),
            QStringLiteral("L'organo amministrativo ha valutato la prospettiva della continuazione dell'attività "
                           "e non ha rilevato incertezze significative al riguardo."),
            QStringLiteral("Nel corso dell'esercizio non sono intervenuti fatti di rilievo che richiedano "
                           "un'informativa ulteriore rispetto a quella qui fornita.")};
        const QString file = QDir(home()).filePath(QStringLiteral("commento%1.docx").arg(section));
        doc::Document d = doc::Document::blank();
        for (const QString& p : paragraphs) {
            d.selection().typeText(p);
            d.selection().typeParagraph();
        }
        d.saveAs(file);
        addNote(file, "footnote", 1, kFootnote.toStdString());
        addNote(file, "endnote", 1, kEndnote.toStdString());
        addNote(file, "comment", 0, "Rileggere prima della firma");
        CopiaDoc(file, section);
        g_QuadNota[section].StaComm = QStringLiteral("WORD");
        return paragraphs.join(u' ');
    }
    // Bilancio.docx (the balance, with the notes when asked) or Nota.docx of the open year at
    // its last day, as the window makes it by default; its path, empty when it was not made.
    QString createDocs(bool bila, bool nota) {
        BilDOptions o;
        o.fBila = bila;
        o.fNota = nota;
        o.dBila = QDate(g_Annc.toInt(), 12, 31);
        BilaTotals t;
        const BilDEnd end = CreaDocs(o, {}, t);
        EXPECT_EQ(end, BilDEnd::Done) << prompts.texts().join(u'\n').toStdString();
        return end != BilDEnd::Done ? QString()
                                    : QDir(g_PthEser).filePath(bila ? QStringLiteral("Bilancio.docx")
                                                                    : QStringLiteral("Nota.docx"));
    }
};

class DocumentsTest : public DocumentsBase, public ::testing::WithParamInterface<Backend> {};

} // namespace fer::test
