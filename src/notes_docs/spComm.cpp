#include "notes_docs/spComm.h"

#include "common/RunTime.h"
#include "platform/doc/Document.h"
#include "platform/doc/Package.h"
#include "platform/os/SmallFile.h"
#include "platform/os/StagedFile.h"
#include "shell/spComDit.h"
#include "shell/spNota.h"
#include "types/AppError.h"
#include "types/Product.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace fer {
namespace {

// Leading and trailing blanks off (blanks only, as the lines are typed).
QString trimBlanks(const QString& s) {
    qsizetype a = 0, b = s.size();
    while (a < b && s.at(a) == u' ') ++a;
    while (b > a && s.at(b - 1) == u' ') --b;
    return s.mid(a, b - a);
}

QString four(int n) { return QString::number(n).rightJustified(4, u'0'); }

} // namespace

QStringList CommentLines(db::Connection& cn, int year, int section) {
    db::Recordset rs = cn.openRecordset(
        QStringLiteral("SELECT des_riga FROM notades WHERE anno = ? AND quadro = ? ORDER BY riga"), {year, section});
    QStringList lines;
    for (; !rs.eof(); rs.moveNext())
        if (!rs.field(0).isNull()) lines << rs.value(0).toString();
    return lines;
}

void WriteCommentMarkup(doc::Document& d, int section, const QStringList& lines) {
    doc::Selection& sel = d.selection();
    for (QString line : lines) {
        line.replace(u'~', u' ');
        if (line.startsWith(QLatin1String(".G"))) {
            sel.setBold(!sel.bold());
        } else if (line.left(11).toUpper() == QLatin1String("<PROSPETTO>")) {
            bool ok = false;
            int n = line.mid(11, 2).toInt(&ok);
            if (!ok || n < 0) n = 0;
            sel.typeParagraph();
            sel.addBookmark(QStringLiteral("pros") + four(QuadAnte(section) * 100 + n));
            sel.typeParagraph();
        } else {
            const QString t = trimBlanks(line);
            sel.typeText(t + u' ');
            if (t.endsWith(u'.')) sel.typeParagraph();
        }
    }
}

QString CreaComm(int section, const QStringList& lines, os::DiskFault* notSure) {
    if (g_PthEser.trimmed().isEmpty())
        throw AppError(ErrPathNotFound, QStringLiteral("La cartella dei documenti dell'esercizio non è impostata."),
                       productName());
    doc::Document d = doc::Document::blank();
    WriteCommentMarkup(d, section, lines);
    const QString path = QDir(g_PthEser).filePath(CommentDocumentName(section));
    const os::DiskOutcome saved = d.saveAs(path);
    if (notSure) *notSure = saved.done() ? os::DiskFault() : saved.fault;
    return path;
}

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// Whether the file at `path` opens as the document layer opens a comment document (within
// the package limits, every part read, the main text there), is a Word document and has no
// macros; the reasons name the file as the user chose it (`shown`). The file is read in
// pieces: whatever its size, the check holds none of its parts whole.
std::optional<QString> documentRefusal(const QString& path, const QString& shown) {
    std::vector<std::string> types;
    try {
        types = doc::Package::check(path);
    } catch (const AppError& e) {
        return QStringLiteral("Il file \"%1\" non è un documento Word (.docx) che si possa aprire:\r\n%2\r\n"
                              "Il commento esistente non è stato sostituito.")
            .arg(native(shown), QString(e.description()).replace(native(path) + u' ', QString()));
    }
    const auto declares = [&](const char* what) {
        return std::any_of(types.begin(), types.end(),
                           [&](const std::string& t) { return t.find(what) != std::string::npos; });
    };
    if (declares("macroEnabled"))
        return QStringLiteral("Il documento \"%1\" contiene macro: non può essere usato come commento.").arg(native(shown));
    if (!declares("application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"))
        return QStringLiteral("Il file \"%1\" non è un documento Word (.docx).").arg(native(shown));
    return std::nullopt;
}

// The refusals that come before the document is read: a missing file, the comment document
// itself, a file larger than any document the layer reads.
std::optional<QString> fileRefusal(const QString& source, int section) {
    const QFileInfo src(source);
    if (!src.isFile()) return QStringLiteral("Il file \"%1\" non esiste.").arg(native(source));
    const QFileInfo target(QDir(g_PthEser).filePath(CommentDocumentName(section)));
    if (target.exists() && src.canonicalFilePath() == target.canonicalFilePath())
        return QStringLiteral("Il documento scelto è il documento del commento stesso: scegliere un altro documento.");
    if (src.size() > doc::Package::kMaxTotalBytes)
        return QStringLiteral("Il file \"%1\" è troppo grande per essere un documento di commento.").arg(native(source));
    return std::nullopt;
}

} // namespace

std::optional<QString> CopyRefusal(const QString& source, int section) {
    if (auto why = fileRefusal(source, section)) return why;
    return documentRefusal(source, source);
}

QString CopiaDoc(const QString& source, int section, os::DiskFault* notSure) {
    if (const auto why = fileRefusal(source, section)) throw AppError(ErrPathNotFound, *why, productName());
    const QString path = QDir(g_PthEser).filePath(CommentDocumentName(section));
    os::StagedFile copy(path, QStringLiteral(".") + CommentDocumentName(section) + QStringLiteral("."));
    const auto unwritable = [&] {
        return AppError(ErrPathNotFound,
                        QStringLiteral("Il documento \"%1\" non si può scrivere: %2. Il commento esistente non è stato "
                                       "sostituito.")
                                .arg(native(path), copy.fault().cause()) +
                            copy.fault().detailLine(),
                        productName());
    };
    QFile in;
    if (!os::openRegularFile(in, source).isEmpty())
        throw AppError(ErrPathNotFound, QStringLiteral("Il file \"%1\" non è leggibile.").arg(native(source)), productName());
    // The file is copied in pieces under a temporary name beside the comment, and the copy
    // is what is checked and then renamed over the comment: a file changed after the check
    // cannot slip in unchecked, and no more than a piece is ever held.
    if (!copy.isOpen()) throw unwritable();
    QByteArray piece;
    qint64 total = 0;
    while (!(piece = in.read(1 << 20)).isEmpty()) {
        total += piece.size();
        if (total > doc::Package::kMaxTotalBytes)
            throw AppError(
                ErrPathNotFound,
                QStringLiteral("Il file \"%1\" è troppo grande per essere un documento di commento.")
                    .arg(native(source)),
                productName());
        if (!copy.write(piece)) throw unwritable();
    }
    if (in.error() != QFileDevice::NoError)
        throw AppError(ErrPathNotFound, QStringLiteral("Il file \"%1\" non è leggibile.").arg(native(source)),
                       productName());
    if (const auto why = documentRefusal(copy.path(), source))
        throw AppError(ErrPathNotFound, *why, productName());
    copy.publish();
    if (!copy.outcome().inPlace()) throw unwritable();
    if (notSure) *notSure = copy.outcome().fault;
    return path;
}

QStringList OtherCompanyLines(const QString& code, int year, int section) {
    if (code.trimmed().compare(g_cDit.trimmed(), Qt::CaseInsensitive) == 0 && g_cnDitt)
        return CommentLines(*g_cnDitt, year, section);
    std::unique_ptr<db::Connection> cn = OpenCompanyDb(code);
    return CommentLines(*cn, year, section);
}

} // namespace fer
