#pragma once
// Reading written documents back in tests: a part's XML for XPath checks, and the text of
// the PDF that the real LibreOffice makes of the document (so every document a test writes
// is also opened by a word processor). Header only: the programs that use it link fer_doc.
#include "platform/doc/Package.h"
#include "platform/doc/Render.h"
#include "platform/os/Office.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QUrl>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <pugixml.hpp>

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

// Several documents converted by one LibreOffice run (its own profile, a time-out), each
// PDF read back as text; a document LibreOffice could not convert fails the test.
inline QMap<QString, QString> pdfTexts(const QStringList& files) {
    QMap<QString, QString> out;
    if (files.isEmpty()) return out;
    QTemporaryDir dir, profile;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args{QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                     QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
                     QStringLiteral("--outdir"), dir.path()};
    args << files;
    p.start(os::officeProgram(), args);
    if (!p.waitForFinished(600000)) {
        p.kill();
        ADD_FAILURE() << "LibreOffice: tempo scaduto";
        return out;
    }
    for (const QString& f : files) {
        const QString pdf = QDir(dir.path()).filePath(QFileInfo(f).completeBaseName() + QStringLiteral(".pdf"));
        if (!QFileInfo::exists(pdf)) {
            ADD_FAILURE() << "LibreOffice did not convert " << f.toStdString() << ": " << p.readAll().toStdString();
            continue;
        }
        QProcess t;
        t.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        t.waitForFinished(60000);
        out[f] = QString::fromUtf8(t.readAllStandardOutput());
    }
    return out;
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
