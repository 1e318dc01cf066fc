#include "platform/controls/Desktop.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGridLayout>
#include <QHash>
#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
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
            while (end > 0 && title.at(end - 1).isSpace()) --end;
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
// in dialogs, and the users' desktop does it everywhere.
class EnterPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
        if (k->modifiers() & ~Qt::KeypadModifier) return false;
        auto* b = qobject_cast<QPushButton*>(o);
        if (!b || !b->hasFocus() || !b->isEnabled() || !b->isVisible()) return false;
        if (!k->isAutoRepeat()) b->click();
        return true;
    }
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

void enterPressesFocusedButton() {
    static EnterPresses* filter = nullptr;
    if (filter || !qApp) return;
    filter = new EnterPresses(qApp);
    qApp->installEventFilter(filter);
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

QIcon programIcon() { return QIcon(new LogoIconEngine); }

} // namespace fer::controls
