#include "platform/controls/Desktop.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHash>
#include <QIcon>
#include <QIconEngine>
#include <QImageReader>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QThreadPool>
#include <QTranslator>

namespace fer::controls {
namespace {

const char* const kTitleSpacer = "ferTitleSpacer";

void fitToTitle(QDialog* d) {
    const int need = titleWidth(d);
    if (auto* box = qobject_cast<QMessageBox*>(d)) {
        // A message box sets its own fixed size from its layout when shown: a spacer as
        // wide as the title takes part in it (one spacer, widened when the title grows).
        auto* grid = qobject_cast<QGridLayout*>(box->layout());
        if (!grid) return;
        auto* spacer = static_cast<QSpacerItem*>(box->property(kTitleSpacer).value<void*>());
        if (!spacer) {
            spacer = new QSpacerItem(need, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
            grid->addItem(spacer, grid->rowCount(), 0, 1, grid->columnCount());
            box->setProperty(kTitleSpacer, QVariant::fromValue<void*>(spacer));
        } else {
            spacer->changeSize(need, 0, QSizePolicy::Minimum, QSizePolicy::Minimum);
            grid->invalidate();
        }
        return;
    }
    if (d->minimumWidth() < need) d->setMinimumWidth(need);
    if (d->width() < need) d->resize(need, d->height());
}

class TitleFit : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // A title made of a padded stored text loses its trailing blanks.
        if (e->type() == QEvent::WindowTitleChange && o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            const QString title = w->windowTitle();
            qsizetype end = title.size();
            while (end > 0 && title.at(end - 1).isSpace())
                --end;
            if (end < title.size()) {
                w->setWindowTitle(title.left(end)); // comes back here with the trimmed title
                return false;
            }
        }
        if (e->type() == QEvent::Show || e->type() == QEvent::WindowTitleChange) {
            auto* d = qobject_cast<QDialog*>(o);
            if (d && d->isWindow() && (e->type() == QEvent::Show || d->isVisible())) fitToTitle(d);
        }
        return false;
    }
};

// Enter and Return press the button that has the focus, in every window: Qt does it only
// in dialogs, and the users' desktop does it everywhere. A button's access key (Alt and its
// underlined letter) clicks it at once, as the desktop does: Qt shows the button pressed for
// a tenth of a second first, and the keys typed meanwhile would go to the widget that has the
// focus before the click acts (a Down after "Alt+M" would move the row that "Modifica" opens);
// so does the letter alone that answers a message box.
class ButtonKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Shortcut) {
            auto* b = qobject_cast<QAbstractButton*>(o);
            auto* s = static_cast<QShortcutEvent*>(e);
            // Only the button's own access key, and one that no other button shares (those
            // move the focus from one to the next, as Qt does).
            if (!b || s->isAmbiguous() || b->shortcut().isEmpty() || s->key() != b->shortcut()) return false;
            press(b);
            return true;
        }
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        // A message box's button answers to its letter alone too: at once, as its access key.
        if (auto* box = qobject_cast<QMessageBox*>(o)) {
            if (k->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier)) return false;
            for (QAbstractButton* b : box->buttons())
                if (!b->shortcut().isEmpty() && k->key() == (b->shortcut()[0].key() & ~Qt::KeyboardModifierMask)) {
                    if (!k->isAutoRepeat()) press(b);
                    return true;
                }
            return false;
        }
        if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
        if (k->modifiers() & ~Qt::KeypadModifier) return false;
        auto* b = qobject_cast<QPushButton*>(o);
        if (!b || !b->hasFocus() || !b->isEnabled() || !b->isVisible()) return false;
        if (!k->isAutoRepeat()) b->click();
        return true;
    }

private:
    // As Qt's own click by key, without its wait: a check box or option takes the focus.
    static void press(QAbstractButton* b) {
        if (!b->isEnabled()) return;
        if (b->isCheckable() && (b->focusPolicy() & Qt::ClickFocus)) b->setFocus(Qt::ShortcutFocusReason);
        b->click();
    }
};

// An icon of PNG images, each read as PNG when a size it serves is first asked for. Each image
// stands for a size: its own, or with square the square the style names it by (a 15x16 image
// for 16x16). The image is chosen by that size, as the style's own icon does, then drawn as an
// icon of that image alone.
class PngIconEngine : public QIconEngine {
public:
    struct Image {
        QSize size; // the size it stands for
        QString path;
        QIcon icon = QIcon(); // once read
    };
    explicit PngIconEngine(QList<Image> images) : m_images(std::move(images)) {}

    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return pick(size).actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return pick(size).pixmap(size, mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        pick(rect.size()).paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const Image& e : m_images)
            sizes.append(e.size);
        return sizes;
    }
    QIconEngine* clone() const override { return new PngIconEngine(m_images); }

private:
    // The smallest that is at least as large as asked, else the largest.
    const QIcon& pick(const QSize& size) {
        const auto area = [](const QSize& s) { return qint64(s.width()) * s.height(); };
        Image* best = &m_images.front();
        for (Image& e : m_images) {
            const qint64 a = area(e.size), b = area(best->size), want = area(size);
            if (std::min(a, b) >= want ? a < b : a > b) best = &e;
        }
        if (best->icon.isNull()) {
            QImageReader reader(best->path, "png");
            reader.setAutoDetectImageFormat(false);
            best->icon = QIcon(QPixmap::fromImage(reader.read()));
        }
        return best->icon;
    }

    QList<Image> m_images;
};

// Qt's own styles build their icons from PNG images with a reader that first offers each file
// to every image plugin (GIF, ICO, JPEG ...), which loads all of them: the main window's menu
// bar and tool bar, made at start-up, ask for the extension button's icon and the tool
// buttons' icons. Here the same images are read as PNG. Any other style, a right-to-left
// layout or an image not found gets the style's own; so does a desktop icon theme, which
// may stand in for the images (not for the extension buttons').
class PngIconsStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap sp, const QStyleOption* option, const QWidget* widget) const override {
        const Qt::LayoutDirection dir = option ? option->direction : QGuiApplication::layoutDirection();
        const QString base = baseStyle()->name();
        const bool ours =
            dir == Qt::LeftToRight && (base.compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0 ||
                                       base.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0);
        const bool themed = QGuiApplication::desktopSettingsAware() && !QIcon::themeName().isEmpty();
        for (Entry& e : m_icons) {
            if (e.sp != sp || !ours || (e.themed && themed)) continue;
            if (!e.read) {
                e.icon = read(e.stem, e.sizes, e.square);
                e.read = true;
            }
            if (!e.icon.isNull()) return e.icon;
        }
        return QProxyStyle::standardIcon(sp, option, widget);
    }

private:
    struct Entry {
        StandardPixmap sp;
        const char* stem; // the images <stem><size>.png among the style's own
        int sizes[3];     // 0 for none
        bool themed;      // an icon theme may give it instead
        bool square;      // the style names each image by a square size
        QIcon icon = QIcon();
        bool read = false;
    };

    // The icon of the images, read when drawn; a null icon when one of them is not a PNG image
    // there. With square, each image stands for the square of its size, as the style names them.
    static QIcon read(const char* stem, const int (&sizes)[3], bool square) {
        QList<PngIconEngine::Image> images;
        for (int size : sizes) {
            if (size == 0) break;
            const QString path = QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1%2.png")
                                     .arg(QLatin1String(stem))
                                     .arg(size);
            QImageReader reader(path, "png");
            reader.setAutoDetectImageFormat(false);
            const QSize own = reader.size(); // from the header alone
            if (!own.isValid()) return QIcon();
            images.append({square ? QSize(size, size) : own, path});
        }
        return QIcon(new PngIconEngine(std::move(images)));
    }

    mutable Entry m_icons[6] = {
        {SP_ToolBarHorizontalExtensionButton, "toolbar-ext-h-", {8, 16, 32}, false, false},
        {SP_ToolBarVerticalExtensionButton, "toolbar-ext-v-", {5, 10, 20}, false, false},
        {SP_DirOpenIcon, "diropen-", {16}, true, false},
        {SP_FileDialogInfoView, "fileinfo-", {16, 32, 128}, true, true},
        {SP_DialogApplyButton, "standardbutton-apply-", {16, 32, 128}, true, true},
        {SP_DialogCloseButton, "standardbutton-close-", {16, 32, 128}, true, true},
    };
};

} // namespace

bool loadQtTranslations() {
    static bool loaded = false;
    if (loaded || !qApp) return loaded;
    auto* t = new QTranslator(qApp);
    if (!t->load(QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete t;
        return false;
    }
    QCoreApplication::installTranslator(t);
    loaded = true;
    return true;
}

int titleWidth(const QWidget* window) {
    QFont f = QApplication::font("QMdiSubWindowTitleBar");
    f.setBold(true);
    const QStyle* st = window->style();
    const int bar = std::max(st->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window), 24);
    // The icon and the three buttons, each about as wide as the bar is high, and the frame.
    return QFontMetrics(f).horizontalAdvance(window->windowTitle()) + 4 * bar + 2 * bar / 2;
}

void fitWindowsToTitles() {
    static TitleFit* filter = nullptr;
    if (filter || !qApp) return;
    filter = new TitleFit(qApp);
    qApp->installEventFilter(filter);
}

void buttonsTakeTheirKeys() {
    static ButtonKeys* filter = nullptr;
    if (filter || !qApp) return;
    filter = new ButtonKeys(qApp);
    qApp->installEventFilter(filter);
}

void readStyleIconsAsPng() {
    static bool installed = false;
    if (installed || !qApp) return;
    installed = true;
    // A copy of the style in use (the desktop's, or the one asked on the command line) under
    // the proxy; the application deletes the style it replaces.
    QApplication::setStyle(new PngIconsStyle(QStyleFactory::create(QApplication::style()->name())));
}

void paintWithOneHelperThread() {
    QThreadPool::globalInstance()->setMaxThreadCount(1);
}

QPixmap programLogo(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF page(size * 0.14, size * 0.06, size * 0.72, size * 0.88);
    p.setPen(QPen(QColor(0, 0, 128), std::max(1.0, size / 32.0)));
    p.setBrush(Qt::white);
    p.drawRoundedRect(page, size / 16.0, size / 16.0);
    p.setPen(QPen(QColor(160, 160, 200), std::max(1.0, size / 48.0)));
    for (int i = 1; i <= 3; ++i) {
        const double y = page.top() + page.height() * (0.55 + 0.12 * i) - page.height() * 0.12;
        p.drawLine(QPointF(page.left() + size * 0.08, y), QPointF(page.right() - size * 0.08, y));
    }
    QFont f = QApplication::font();
    f.setBold(true);
    f.setPixelSize(std::max(1, int(size * 0.42)));
    p.setFont(f);
    p.setPen(QColor(0, 0, 128));
    p.drawText(QRectF(page.left(), page.top(), page.width(), page.height() * 0.55), Qt::AlignCenter,
               QStringLiteral("€"));
    return pm;
}

namespace {

// The logo drawn at the size a window's title asks, when it asks (nothing is drawn for a
// window that shows no title bar).
class LogoIconEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        painter->drawPixmap(rect, pixmap(rect.size(), QIcon::Normal, QIcon::Off));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::max(1, std::min(size.width(), size.height()));
        auto it = m_cache.find(side);
        if (it == m_cache.end()) it = m_cache.insert(side, programLogo(side));
        return *it;
    }
    QIconEngine* clone() const override { return new LogoIconEngine(*this); }

private:
    QHash<int, QPixmap> m_cache;
};

} // namespace

QIcon programIcon() {
    return QIcon(new LogoIconEngine);
}

} // namespace fer::controls
