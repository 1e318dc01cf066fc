#pragma once
// Reading written documents back in tests: a part's XML for XPath checks, and the text of
// the PDF that the real LibreOffice makes of the document (so every document a test writes
// is also opened by a word processor). Header only: the programs that use it link fer_doc.
#include "platform/doc/Package.h"
#include "platform/doc/Render.h"
#include "platform/os/Office.h"
#include "support/OfficeWait.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QUrl>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <functional>
#include <memory>

namespace fer::test {

inline std::unique_ptr<pugi::xml_document> partXml(const QString& file, const std::string& part) {
    auto doc = std::make_unique<pugi::xml_document>();
    const doc::Package pkg = doc::Package::load(file);
    const std::string& s = pkg.part(part);
    EXPECT_TRUE(doc->load_buffer(s.data(), s.size(), pugi::parse_default | pugi::parse_ws_pcdata_single)) << part;
    return doc;
}

inline size_t count(const pugi::xml_document& doc, const char* xpath) { return doc.select_nodes(xpath).size(); }

inline std::string value(const pugi::xml_document& doc, const char* xpath) {
    return doc.select_node(xpath).attribute().value();
}

// The text of a PDF file (layout kept).
inline QString pdfFileText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << "pdftotext";
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The document converted by LibreOffice headless and its PDF read back as text (layout kept,
// so that the cells of a table row stand on one line). Fails the test when either fails.
inline QString pdfText(const QString& file, int* pages = nullptr) {
    QTemporaryDir out;
    QString pdf;
    try {
        pdf = doc::toPdf(file, out.path());
    } catch (const std::exception& e) {
        ADD_FAILURE() << "LibreOffice: " << e.what();
        return QString();
    }
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << "pdftotext";
    if (pages) {
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        info.waitForFinished(60000);
        const QString out = QString::fromUtf8(info.readAllStandardOutput());
        for (const QString& line : out.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Pages:"))) *pages = line.mid(6).trimmed().toInt();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Several documents converted to `format` by one LibreOffice run (its own profile, a time-out)
// into `dir`: each document's converted file, by document; a document LibreOffice could not
// convert fails the test and has none.
inline QMap<QString, QString> officeConvert(const QStringList& files, const QString& format, const QString& dir) {
    QMap<QString, QString> out;
    if (files.isEmpty()) return out;
    QTemporaryDir profile;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--convert-to"), format,
                     QStringLiteral("--outdir"), dir};
    args << files;
    p.start(os::officeProgram(), args);
    if (!p.waitForFinished(kOfficeWaitMs)) {
        p.kill();
        ADD_FAILURE() << "LibreOffice: tempo scaduto";
        return out;
    }
    const QByteArray said = p.readAll();
    for (const QString& f : files) {
        const QString converted = QDir(dir).filePath(QFileInfo(f).completeBaseName() + u'.' + format);
        if (QFileInfo::exists(converted)) out[f] = converted;
        else ADD_FAILURE() << "LibreOffice did not convert " << f.toStdString() << ": " << said.toStdString();
    }
    return out;
}

// Several documents converted by one LibreOffice run, each PDF read back as text.
inline QMap<QString, QString> pdfTexts(const QStringList& files) {
    QMap<QString, QString> out;
    QTemporaryDir dir;
    const QMap<QString, QString> pdfs = officeConvert(files, QStringLiteral("pdf"), dir.path());
    for (auto it = pdfs.cbegin(); it != pdfs.cend(); ++it) {
        QProcess t;
        t.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), it.value(), QStringLiteral("-")});
        t.waitForFinished(60000);
        out[it.key()] = QString::fromUtf8(t.readAllStandardOutput());
    }
    return out;
}

// The text of a paragraph of LibreOffice's flat XML (its runs joined, blanks made one).
inline QString officeText(const pugi::xml_node& para) {
    std::string text;
    for (const pugi::xpath_node& n : para.select_nodes(".//text()")) text += n.node().value();
    return QString::fromStdString(text).simplified();
}

// The rows of a table of LibreOffice's flat XML, each row its cells' texts (a cell's
// paragraphs joined by a blank, a cell that a merge covers left out).
using OfficeRows = QList<QStringList>;
inline OfficeRows officeRows(const pugi::xml_node& table) {
    OfficeRows rows;
    for (const pugi::xpath_node& r : table.select_nodes(".//*[local-name()='table-row']")) {
        QStringList cells;
        for (const pugi::xml_node& c : r.node().children()) {
            if (std::string(c.name()) != "table:table-cell") continue;
            QStringList words;
            for (const pugi::xpath_node& para : c.select_nodes(".//*[local-name()='p']")) words << officeText(para.node());
            cells << words.join(u' ').trimmed();
        }
        rows << cells;
    }
    return rows;
}

// Documents converted by one LibreOffice run to its own format (flat XML), each read by
// `read` from its file's root; a document LibreOffice could not convert or whose file does
// not read fails the test and has none.
template <typename T>
inline QMap<QString, T> officeRead(const QStringList& files, const std::function<T(const pugi::xml_document&)>& read) {
    QMap<QString, T> out;
    QTemporaryDir dir;
    const QMap<QString, QString> flat = officeConvert(files, QStringLiteral("fodt"), dir.path());
    for (auto it = flat.cbegin(); it != flat.cend(); ++it) {
        pugi::xml_document x;
        if (!x.load_file(it.value().toStdString().c_str())) {
            ADD_FAILURE() << "LibreOffice's file unreadable: " << it.value().toStdString();
            continue;
        }
        out[it.key()] = read(x);
    }
    return out;
}

// The tables of documents as LibreOffice reads them, row by row (officeRows); the tables of a
// document one after the other.
inline QMap<QString, QList<OfficeRows>> officeTables(const QStringList& files) {
    return officeRead<QList<OfficeRows>>(files, [](const pugi::xml_document& x) {
        QList<OfficeRows> tables;
        for (const pugi::xpath_node& t : x.select_nodes("//*[local-name()='table' and not(ancestor::*[local-name()='table'])]"))
            tables << officeRows(t.node());
        return tables;
    });
}

// The main text of documents as LibreOffice reads it, in reading order: each paragraph (or
// heading) outside the tables with its text, each table with its rows (officeRows).
struct OfficeBlock {
    bool table = false;
    QString text;    // a paragraph's
    OfficeRows rows; // a table's
};
inline QMap<QString, QList<OfficeBlock>> officeBody(const QStringList& files) {
    return officeRead<QList<OfficeBlock>>(files, [](const pugi::xml_document& x) {
        QList<OfficeBlock> blocks;
        const std::function<void(const pugi::xml_node&)> walk = [&](const pugi::xml_node& n) {
            for (const pugi::xml_node& c : n.children()) {
                const std::string name = c.name();
                if (name == "table:table") blocks << OfficeBlock{true, {}, officeRows(c)};
                else if (name == "text:p" || name == "text:h") blocks << OfficeBlock{false, officeText(c), {}};
                else walk(c);
            }
        };
        if (const pugi::xpath_node body = x.select_node("//*[local-name()='text' and parent::*[local-name()='body']]"))
            walk(body.node());
        return blocks;
    });
}

// A line of a PDF page as pdftotext reads it: its box in points from the page's top left
// corner, its words and where each word starts.
struct PdfLine {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    QStringList words;
    QList<double> wordX;
    QString text() const { return words.join(QLatin1Char(' ')); }
};

// The lines of every page of a PDF file, page by page, in reading order.
inline QList<QList<PdfLine>> pdfLines(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << "pdftotext";
    const QByteArray out = p.readAllStandardOutput();
    pugi::xml_document x;
    EXPECT_TRUE(x.load_buffer(out.constData(), size_t(out.size())));
    QList<QList<PdfLine>> pages;
    for (const pugi::xpath_node& page : x.select_nodes("//*[local-name()='page']")) {
        QList<PdfLine> lines;
        for (const pugi::xpath_node& l : page.node().select_nodes(".//*[local-name()='line']")) {
            PdfLine line{l.node().attribute("xMin").as_double(),
                         l.node().attribute("yMin").as_double(),
                         l.node().attribute("xMax").as_double(),
                         l.node().attribute("yMax").as_double(),
                         {},
                         {}};
            for (const pugi::xpath_node& w : l.node().select_nodes("./*[local-name()='word']")) {
                line.words << QString::fromUtf8(w.node().child_value());
                line.wordX << w.node().attribute("xMin").as_double();
            }
            lines << line;
        }
        pages << lines;
    }
    return pages;
}

// The rules of a page of a PDF file (1 the first): the heights, in points from the top, of
// its horizontal lines at least `minLength` points long (the page drawn at 144 dots an inch).
inline QList<double> pdfRules(const QString& pdf, int page, double minLength = 72) {
    QTemporaryDir dir;
    const QString base = QDir(dir.path()).filePath(QStringLiteral("pagina"));
    QProcess p;
    p.start(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("144"), QStringLiteral("-gray"),
             QStringLiteral("-singlefile"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
             QString::number(page), pdf, base});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << "pdftoppm";
    QFile f(base + QStringLiteral(".pgm"));
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "pdftoppm wrote no page";
        return {};
    }
    // A binary grey map: "P5", width and height, the largest grey, then one byte a dot.
    QList<QByteArray> head;
    while (head.size() < 4) {
        const QByteArray line = f.readLine().trimmed();
        if (line.startsWith('#')) continue;
        head << line.split(' ');
        head.removeAll(QByteArray());
    }
    const int w = head[1].toInt(), h = head[2].toInt();
    const QByteArray dots = f.readAll();
    QList<double> rules;
    for (int y = 0; y < h && (y + 1) * w <= dots.size(); ++y) {
        int run = 0, longest = 0;
        for (int x = 0; x < w; ++x) {
            run = quint8(dots[y * w + x]) < 160 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        if (longest >= minLength * 2) rules << y / 2.0;
    }
    return rules;
}

// The text with runs of blanks made one blank (the PDF's layout spaces).
inline QString squeezed(const QString& s) { return s.simplified(); }
// The text without any blank: letter-spaced words ("T O T A L I") come out of a PDF
// without their spaces.
inline QString compact(const QString& s) {
    QString out;
    for (QChar c : s)
        if (!c.isSpace()) out += c;
    return out;
}

} // namespace fer::test
