/*
 * Builds the start-up window and, when it can, replaces the drawing with a picture kept from an
 * earlier start. StartUpSplash hashes what the window is drawn from into a key and compares it
 * with the key in the cached file's header. A match gives a dialog that paints the mapped pixels;
 * otherwise a real frmSplash is built and carries the key as a dynamic property. KeepStartUpSplash
 * reads that property back, grabs the window and writes the file, so it has to be called while the
 * drawn splash is still visible. Anything new that the constructor draws must also enter the key,
 * or an outdated picture would go on being shown.
 */
#include "shell/frmSplash.h"

#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "types/Product.h"
#include "platform/controls/Desktop.h"
#include "platform/controls/FontStamp.h"
#include "platform/controls/Units.h"
#include "platform/os/StagedFile.h"
#include "shell/CfgFile.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QStyle>
#include <algorithm>
#include <cstring>

#ifndef FERLANO_VERSION
// Used when the build does not define FERLANO_VERSION. A definition from the build must be a
// quoted string literal, because ProgramVersion passes it to QStringLiteral.
#define FERLANO_VERSION "1.0.0"
#endif

namespace fer {

using controls::twipsToPx;

QString ProgramVersion() { return QStringLiteral(FERLANO_VERSION); }
QString ProgramComments() { return QStringLiteral("Bilancio e Nota Integrativa secondo la IV Direttiva CEE"); }


// The label is created without a parent, so the caller must put it in a layout, which then gives
// it an owner. An empty family keeps the default one, and sizes may be fractional, such as 8.25.
QLabel* frmSplash::label(const QString& name, const QString& text, double points, bool bold, const QString& family) {
    auto* l = new QLabel(text);
    l->setObjectName(name);
    QFont f = l->font();
    if (!family.isEmpty()) f.setFamily(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

frmSplash::frmSplash(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(productName());
    // A twip is 1/1440 of an inch, so at 96 dots per inch this is 388 by 326 pixels.
    setFixedSize(twipsToPx(5820), twipsToPx(4890));

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setFrameShape(QFrame::Box);
    auto* grid = new QGridLayout(frame);

    // Texts filled at load are in the highlight colour.
    QPalette hl = palette();
    // Without a colour group, setColor changes the active, inactive and disabled groups alike, so
    // the texts keep this colour when the window loses the focus.
    hl.setColor(QPalette::WindowText, hl.color(QPalette::Highlight));

    auto* pic = new QLabel;
    pic->setObjectName(QStringLiteral("imgLogo"));
    pic->setPixmap(controls::programLogo(twipsToPx(960)));
    QLabel* product = label(QStringLiteral("lblProductName"), productName(), 27.75, true, QStringLiteral("Tahoma"));
    product->setAlignment(Qt::AlignCenter);
    QLabel* comments = label(QStringLiteral("lblComments"), ProgramComments(), 8.25, true, QStringLiteral("Tahoma"));
    comments->setAlignment(Qt::AlignCenter);
    comments->setWordWrap(true);
    QLabel* version = label(QStringLiteral("lblVersion"), QStringLiteral("Versione ") + ProgramVersion(), 8.25, true,
                            QStringLiteral("Tahoma"));
    version->setAlignment(Qt::AlignCenter);
    QLabel* company = label(QStringLiteral("lblCompanyProduct"), MakerName(), 15.75, true, QStringLiteral("Tahoma"));
    QLabel* platform = label(QStringLiteral("lblPlatform"), QStringLiteral("Linux"), 14.25, true, QStringLiteral("Tahoma"));
    platform->setAlignment(Qt::AlignRight);
    QLabel* eper = label(QStringLiteral("lblEper"), g_DittUtil, 12, true, QStringLiteral("Arial"));
    QLabel* citr = label(QStringLiteral("lblCitr"), g_CittUtil, 12, true, QStringLiteral("Arial"));
    // This has to run before the next loop, which starts from each label's own palette and changes
    // just the background; in the opposite order the white would be overwritten.
    for (QLabel* l : {product, comments, version, company, platform, eper, citr}) l->setPalette(hl);
    for (QLabel* l : {eper, citr}) {
        l->setFrameShape(QFrame::Box);
        // A label does not fill its background by default, so without this the white set below
        // would not appear.
        l->setAutoFillBackground(true);
        QPalette p = l->palette();
        p.setColor(QPalette::Window, Qt::white);
        l->setPalette(p);
    }
    QLabel* notice = label(QStringLiteral("lblWarning"),
                           QStringLiteral("Questo programma è tutelato dalle leggi sul diritto d'autore. La riproduzione "
                                          "o la distribuzione non autorizzata, anche parziale, è vietata."),
                           8.25, false, QStringLiteral("Arial"));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignCenter);

    // The numbers are row, column, row span and column span: the logo takes rows 0 and 1 of the
    // first column, beside the product name and the comment.
    grid->addWidget(pic, 0, 0, 2, 1);
    grid->addWidget(product, 0, 1, 1, 2);
    grid->addWidget(comments, 1, 1, 1, 2);
    grid->addWidget(version, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Analisi, Progettazione e Sviluppo Software:")), 3, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Per sistemi:")), 3, 2, Qt::AlignRight);
    grid->addWidget(company, 4, 0, 1, 2);
    grid->addWidget(platform, 4, 2);
    grid->addWidget(new QLabel(QStringLiteral("Ditta Utilizzatrice:")), 5, 0, 1, 3);
    grid->addWidget(eper, 6, 0, 1, 3);
    grid->addWidget(citr, 7, 0, 1, 3);
    grid->addWidget(notice, 8, 0, 1, 3);

    auto* sysInfo = new QPushButton(QStringLiteral("&Informazioni sul Sistema"));
    sysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    auto* ok = new QPushButton(QStringLiteral("&Esci"));
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    // Hidden explicitly, so that showing the dialog does not show them too. showButtons finds both
    // by object name, so the names set above must stay the same as the ones listed there.
    sysInfo->setVisible(false);
    ok->setVisible(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(sysInfo, &QPushButton::clicked, this, [] { StartSysInfo(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(sysInfo);
    buttons->addWidget(ok);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(frame, 1);
    lay->addLayout(buttons);
}

namespace {

// The kept picture: a header, then the pixels row by row in the raster painter's own format.
struct SplashPictureHeader {
    // The struct is written and read as raw memory, in the machine's own byte order. Its fields
    // take 8 + 32 + 16 + 8 = 64 bytes with no padding, so the pixels start at a 4-byte boundary,
    // as QImage requires for a buffer it does not own.
    char magic[8];
    char key[32]; // SHA-256 of everything the picture is drawn from
    qint32 width, height, bytesPerLine, format;
    double pixelRatio;
};
// Exactly eight characters with no closing null, so it is compared by size and not as a string. A
// change to the header's layout needs a new value here, or older files would be read with the
// wrong fields.
constexpr char kSplashMagic[8] = {'F', 'E', 'R', 'S', 'P', 'L', 'S', '1'};

QString splashPicturePath() {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/splash.pic");
}

// Everything the splash is drawn from, hashed; empty when the fonts' set-up is not known.
QByteArray splashKey() {
    const QString fonts = controls::fontSetUpStamp();
    // The key is also empty without an application object or a primary screen. An empty key fails
    // the 32-byte tests, so such a start neither reads nor writes a picture.
    if (fonts.isEmpty() || !qApp) return {};
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    QStringList parts{QStringLiteral("splash 1"), ProgramVersion(), QString::fromLatin1(qVersion()),
                      QGuiApplication::platformName(), QApplication::style()->name()};
    // Path, size and modification time of the executable tell a rebuilt program from the previous
    // one even when the version text is the same.
    const QFileInfo program(QCoreApplication::applicationFilePath());
    parts << program.filePath() << QString::number(program.size())
          << QString::number(program.lastModified().toMSecsSinceEpoch())
          << controls::libraryStamp(reinterpret_cast<const void*>(&QGuiApplication::primaryScreen))
          << controls::libraryStamp(reinterpret_cast<const void*>(&QApplication::style));
    parts << QApplication::font().toString(); // the logo's
    for (const char* cls : {"QDialog", "QLabel", "QFrame"}) {
        parts << QApplication::font(cls).toString();
        const QPalette pal = QApplication::palette(cls);
        // Every group and role goes in as the hexadecimal text of its 64-bit colour, 16 bits a
        // channel, so that a very small change of theme still gives another key.
        for (int g = 0; g < QPalette::NColorGroups; ++g)
            for (int r = 0; r < QPalette::NColorRoles; ++r)
                parts << QString::number(pal.color(QPalette::ColorGroup(g), QPalette::ColorRole(r)).rgba64(),
                                         16);
    }
    // The user company and its town are both hashed and drawn, so these globals must hold their
    // values before StartUpSplash is called.
    parts << QString::number(screen->logicalDotsPerInchX()) << QString::number(screen->logicalDotsPerInchY())
          << QString::number(screen->devicePixelRatio()) << productName() << ProgramComments() << MakerName()
          << g_DittUtil << g_CittUtil << fonts;
    // The null separator keeps neighbouring parts distinct: "ab" and "c" do not hash like "a" and
    // "bc". SHA-256 yields the 32 bytes that the header has room for.
    return QCryptographicHash::hash(parts.join(QChar(0)).toUtf8(), QCryptographicHash::Sha256);
}

// The splash shown from its kept picture: the window as frmSplash makes it, its inside the
// picture.
class KeptSplashPicture : public QDialog {
public:
    KeptSplashPicture(std::unique_ptr<QFile> file, QImage picture)
        : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
          m_file(std::move(file)), m_picture(std::move(picture)) {
        setObjectName(QStringLiteral("frmSplash"));
        setWindowTitle(productName());
        // The picture covers the whole window, so Qt need not clear the background before each
        // paint.
        setAttribute(Qt::WA_OpaquePaintEvent);
        // The size is in device-independent pixels: a picture of 776 by 652 at ratio 2 gives a
        // window of 388 by 326.
        setFixedSize(m_picture.deviceIndependentSize().toSize());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(QPoint(0, 0), m_picture);
    }

private:
    // Declared before the picture so that it is destroyed after it: closing the file removes the
    // mapping that the image's pixels may still point into.
    std::unique_ptr<QFile> m_file; // the picture's pixels are the file's, mapped
    QImage m_picture;
};

// The kept picture when it was drawn from the same as the splash now; else nothing.
std::unique_ptr<QDialog> keptSplash(const QByteArray& key) {
    const QString path = splashPicturePath();
    if (key.size() != 32 || path.isEmpty()) return nullptr;
    auto file = std::make_unique<QFile>(path);
    // A file shorter than the header is refused here, since the copy below would read past its
    // mapping.
    if (!file->open(QIODevice::ReadOnly) || file->size() < qint64(sizeof(SplashPictureHeader)))
        return nullptr;
    const uchar* data = file->map(0, file->size());
    if (!data) return nullptr;
    SplashPictureHeader h;
    std::memcpy(&h, data, sizeof h);
    const QImage::Format format = QImage::Format(h.format);
    // The header is checked before its numbers are used. The products are computed in 64 bits and
    // the file size must match exactly: 388 by 326 with 1552 bytes a line needs 64 + 505952 =
    // 506016 bytes, so a truncated file is refused. The ratio test is written as a negation so
    // that a NaN fails it too.
    if (std::memcmp(h.magic, kSplashMagic, sizeof h.magic) != 0 ||
        std::memcmp(h.key, key.constData(), 32) != 0 || format != QImage::Format_ARGB32_Premultiplied ||
        h.width <= 0 || h.height <= 0 || h.width > 16384 || h.height > 16384 ||
        h.bytesPerLine < qint64(h.width) * 4 || !(h.pixelRatio > 0 && h.pixelRatio <= 16) ||
        file->size() != qint64(sizeof h) + qint64(h.bytesPerLine) * h.height)
        return nullptr;
    // This constructor wraps the mapped bytes without copying them, which is why the file object
    // is handed to the dialog together with the picture. Moving the unique_ptr leaves the QFile,
    // and so the mapping, where it is.
    QImage picture(data + sizeof h, h.width, h.height, h.bytesPerLine, format);
    picture.setDevicePixelRatio(h.pixelRatio);
    return std::make_unique<KeptSplashPicture>(std::move(file), std::move(picture));
}

const char* const kSplashKeyProperty = "ferSplashKey";

} // namespace

std::unique_ptr<QDialog> StartUpSplash() {
    const QByteArray key = splashKey();
    if (std::unique_ptr<QDialog> kept = keptSplash(key)) return kept;
    auto splash = std::make_unique<frmSplash>();
    // The key is the one computed before the window was built, so the picture is later filed under
    // the state it was drawn from, even if a setting changes in between.
    splash->setProperty(kSplashKeyProperty, key);
    return splash;
}

void KeepStartUpSplash(QDialog* splash) {
    // The cast gives null for a null argument and for a splash shown from its picture. The key is
    // then empty, and the length test below returns before `drawn` is used.
    auto* drawn = qobject_cast<frmSplash*>(splash);
    const QByteArray key = drawn ? drawn->property(kSplashKeyProperty).toByteArray() : QByteArray();
    const QString path = splashPicturePath();
    if (key.size() != 32 || path.isEmpty() || !drawn->isVisible()) return;
    const QPixmap shot = drawn->grab();
    // The one pixel format that keptSplash accepts.
    const QImage picture = shot.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return;
    SplashPictureHeader h{};
    std::memcpy(h.magic, kSplashMagic, sizeof h.magic);
    std::memcpy(h.key, key.constData(), 32);
    h.width = picture.width();
    h.height = picture.height();
    // The line length is stored rather than derived from the width; times the height it equals the
    // sizeInBytes written below, which the exact size test relies on when reading.
    h.bytesPerLine = int(picture.bytesPerLine());
    h.format = int(picture.format());
    h.pixelRatio = picture.devicePixelRatio();
    // The cache folder may not exist yet, for instance at the user's first start.
    QDir().mkpath(QFileInfo(path).absolutePath());
    os::StagedFile out(path, QFileInfo(path).fileName() + QLatin1Char('.'));
    // A picture not written whole is not kept.
    if (out.isOpen() && out.write(QByteArray::fromRawData(reinterpret_cast<const char*>(&h), sizeof h)) &&
        out.write(QByteArray::fromRawData(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes())))
        out.publish();
}

void frmSplash::showButtons() {
    for (const char* name : {"cmdOK", "cmdSysInfo"})
        if (auto* b = findChild<QPushButton*>(QString::fromLatin1(name))) b->setVisible(true);
}

void StartSysInfo() {
    // The system-information programs of the common Linux desktops, first found first.
    for (const char* name : {"hardinfo2", "hardinfo", "kinfocenter", "gnome-system-monitor"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
        // A program that is found but does not start lets the next name be tried; the message
        // appears when none has started. A detached program goes on running after this one ends.
        if (!program.isEmpty() && QProcess::startDetached(program, {})) return;
    }
    MsgBox(QStringLiteral("Informazioni di sistema non disponibili in questo momento"));
}

} // namespace fer
