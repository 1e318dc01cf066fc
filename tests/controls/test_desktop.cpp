// What every window shares: Qt's own dialogs in Italian, windows as wide as their titles,
// list cells shown cut give their whole text as a tooltip.
#include "common/ListSources.h"
#include "common/prompt/Prompt.h"
#include "platform/controls/Desktop.h"
#include "platform/controls/ListViews.h"
#include "support/HeldKeys.h"
#include "support/Stations.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionTitleBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace fer::controls;

namespace {

// Whether an image-format plugin (GIF, ICO, JPEG ...) is loaded in this process.
bool imagePluginLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

// The main window's bars and the style's icons on its tool buttons load no image plugin, and
// the icons are the style's own, size by size.
TEST(Desktop, BarsAndToolIconsAreTheStylesOwnReadAsPng) {
    readStyleIconsAsPng();
    const QStyle::StandardPixmap used[] = {QStyle::SP_ToolBarHorizontalExtensionButton,
                                           QStyle::SP_ToolBarVerticalExtensionButton,
                                           QStyle::SP_DirOpenIcon,
                                           QStyle::SP_FileDialogInfoView,
                                           QStyle::SP_DialogApplyButton,
                                           QStyle::SP_DialogCloseButton};
    QMainWindow w;
    w.menuBar()->addMenu(QStringLiteral("&File"));
    auto* bar = w.addToolBar(QStringLiteral("Strumenti"));
    for (QStyle::StandardPixmap sp : used)
        bar->addAction(w.style()->standardIcon(sp), QString());
    w.show();
    QApplication::processEvents();
    EXPECT_FALSE(imagePluginLoaded());

    auto* proxy = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_TRUE(proxy);
    std::unique_ptr<QStyle> plain(QStyleFactory::create(proxy->baseStyle()->name()));
    ASSERT_TRUE(plain);
    // Each size and mode against a new icon of the style: the style's icon takes, once an image
    // is read, the image's own size (15x16) for the size it was named by (16x16).
    for (QStyle::StandardPixmap sp : used) {
        const QIcon ours = QApplication::style()->standardIcon(sp);
        QList<QSize> sizes = plain->standardIcon(sp).availableSizes();
        EXPECT_EQ(ours.availableSizes(), sizes) << sp;
        sizes.append(QSize(24, 24)); // a tool button's
        for (const QSize& size : sizes)
            for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
                EXPECT_EQ(
                    ours.pixmap(size, mode).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                    plain->standardIcon(sp)
                        .pixmap(size, mode)
                        .toImage()
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied))
                    << sp << " " << size.width() << "x" << size.height() << " " << mode;
    }
}

// The threads of this process.
qsizetype threadCount() {
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// A fill Qt's raster painter splits among helper threads (a shape of some hundred rows) starts
// one helper, and paints what Qt's own threads paint. Each painting runs in a process of its
// own, started fresh from this program, since the helpers are the process's: one painted
// with one helper, one with Qt's threads as they come; each writes its picture to a file.
TEST(Desktop, LargeFillsStartOneHelperThread) {
    const QString mode = qEnvironmentVariable("FER_TEST_PAINT");
    if (!mode.isEmpty()) {
        const qsizetype before = threadCount();
        if (mode == QLatin1String("one")) paintWithOneHelperThread();
        QImage img(900, 900, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::darkBlue, 3));
            p.setBrush(QColor(40, 90, 200, 180));
            p.drawEllipse(QRectF(10.5, 20.5, 860, 850));
            p.drawLine(QPointF(5, 3), QPointF(890, 897));
        }
        if (mode == QLatin1String("one")) EXPECT_LE(threadCount(), before + 1);
        EXPECT_TRUE(img.save(qEnvironmentVariable("FER_TEST_PAINT_OUT"), "PNG"));
        return;
    }
    QTemporaryDir dir;
    auto paintIn = [&](const QString& how) {
        const QString out = dir.filePath(how + QStringLiteral(".png"));
        SCOPED_TRACE(how.toStdString());
        const auto child = fer::test::startStation(QStringLiteral("Desktop.LargeFillsStartOneHelperThread"),
                                        {{QStringLiteral("FER_TEST_PAINT"), how}, {QStringLiteral("FER_TEST_PAINT_OUT"), out}});
        fer::test::finishStation(*child);
        return QImage(out).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    const QImage one = paintIn(QStringLiteral("one"));
    const QImage all = paintIn(QStringLiteral("all"));
    ASSERT_FALSE(one.isNull());
    EXPECT_EQ(one, all);
}

TEST(Desktop, QtDialogsSpeakItalian) {
    ASSERT_TRUE(loadQtTranslations())
        << "Qt's Italian translations (qt6-translations-l10n) are not installed";
    EXPECT_TRUE(loadQtTranslations()); // once only
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Close);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Annulla"));
    EXPECT_EQ(box.button(QDialogButtonBox::Close)->text(), QStringLiteral("Chiudi"));
}

// Whether the window, as wide as it is, shows its title whole in a title bar laid out as Qt's
// own style lays one out: the label between the window's icon and the bar's buttons, the
// title in bold.
bool titleShownWhole(const QWidget& window) {
    QStyleOptionTitleBar bar;
    bar.initFrom(&window);
    bar.text = window.windowTitle();
    bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    bar.subControls = QStyle::SC_All;
    const QStyle* style = window.style();
    bar.rect = QRect(0, 0, window.width(), style->pixelMetric(QStyle::PM_TitleBarHeight, &bar, &window));
    const QRect label = style->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel, &window);
    QFont bold = window.font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(bar.text) <= label.width();
}

TEST(Desktop, DialogsAndMessageBoxesAreAsWideAsTheirTitles) {
    fitWindowsToTitles();
    const QString title =
        QStringLiteral("Ferlano: Controllo Riclassificazione, quadrature e classificazione.");
    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(QStringLiteral("Sì"));
    box.show();
    QApplication::processEvents();
    EXPECT_TRUE(titleShownWhole(box)) << box.width();

    QDialog dlg;
    dlg.resize(100, 80);
    dlg.setWindowTitle(title);
    EXPECT_FALSE(titleShownWhole(dlg)) << "100 pixels do not hold the title";
    dlg.show();
    EXPECT_TRUE(titleShownWhole(dlg)) << dlg.width();
    // A title set while shown widens it too.
    const int before = dlg.width();
    dlg.setWindowTitle(title + title);
    EXPECT_GT(dlg.width(), before);
    EXPECT_TRUE(titleShownWhole(dlg)) << dlg.width();
    // A short title leaves a window as it was.
    QDialog small;
    small.resize(400, 80);
    small.setWindowTitle(QStringLiteral("Ferlano"));
    small.show();
    EXPECT_EQ(small.width(), 400);
}

// A title made of a padded stored text is shown without its trailing blanks, in a dialog
// and in a child window alike.
TEST(Desktop, TitlesLoseTheirTrailingBlanks) {
    fitWindowsToTitles();
    QDialog dlg;
    dlg.setWindowTitle(QStringLiteral("Ferlano: Nota Integrativa - RIMANENZE                    "));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Ferlano: Nota Integrativa - RIMANENZE"));
    QWidget child;
    child.setWindowTitle(QStringLiteral("  Conti d'Ordine \t "));
    EXPECT_EQ(child.windowTitle(), QStringLiteral("  Conti d'Ordine"));
}

TEST(Desktop, ACutListCellGivesItsWholeText) {
    fer::LstUbnd src;
    src.SetDims(2, 2);
    src.setValue(0, 0, QStringLiteral("001"));
    src.setValue(0, 1, QStringLiteral("Cooperativa Panificatori Bolognesi Soc. Coop. a r.l."));
    src.setValue(1, 0, QStringLiteral("002"));
    src.setValue(1, 1, QStringLiteral("Alfa"));
    TDBList list;
    src.Attach(&list);
    list.resize(200, 120);
    list.horizontalHeader()->resizeSection(0, 40);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QApplication::processEvents();
    const auto at = [&](int row, int col) { return list.visualRect(list.model()->index(row, col)).center(); };
    EXPECT_EQ(list.cutTextAt(at(0, 1)),
              QStringLiteral("Cooperativa Panificatori Bolognesi Soc. Coop. a r.l."));
    EXPECT_EQ(list.cutTextAt(at(1, 1)), QString());
    EXPECT_EQ(list.cutTextAt(at(0, 0)), QString());
}

// Enter presses the focused button of a window that is not a dialog as well (Qt does it in
// dialogs only); other keys, and Enter on other widgets, are left to them.
TEST(Desktop, EnterPressesTheFocusedButtonOfAnyWindow) {
    buttonsTakeTheirKeys();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QPushButton(QStringLiteral("&Crea"), &window);
    auto* second = new QPushButton(QStringLiteral("&Esci"), &window);
    auto* edit = new QLineEdit(&window);
    layout->addWidget(first);
    layout->addWidget(second);
    layout->addWidget(edit);
    int pressedFirst = 0, pressedSecond = 0;
    QObject::connect(first, &QPushButton::clicked, [&] { ++pressedFirst; });
    QObject::connect(second, &QPushButton::clicked, [&] { ++pressedSecond; });
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    second->setFocus();
    QTest::keyClick(second, Qt::Key_Return);
    QTest::keyClick(second, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(pressedSecond, 2);
    EXPECT_EQ(pressedFirst, 0);
    QTest::keyClick(second, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(pressedSecond, 2);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(pressedFirst + pressedSecond, 2);
}

// The question boxes answer the letter of a button alone (S for Sì, N for No, R for
// Riprova), and Enter on the focused button.
TEST(Desktop, MessageBoxesAnswerTheirButtonsLetters) {
    buttonsTakeTheirKeys();
    fer::PromptHandler* scripted = fer::setPromptHandler(nullptr);
    struct Case {
        fer::MsgButtons buttons;
        Qt::Key key;
        bool focusSecond;
        fer::MsgAnswer expected;
    } cases[] = {{fer::MsgButtons::YesNo, Qt::Key_S, false, fer::AnsYes},
                 {fer::MsgButtons::YesNo, Qt::Key_N, false, fer::AnsNo},
                 {fer::MsgButtons::YesNoCancel, Qt::Key_N, false, fer::AnsNo},
                 {fer::MsgButtons::AbortRetryIgnore, Qt::Key_R, false, fer::AnsRetry},
                 {fer::MsgButtons::YesNo, Qt::Key_Return, true, fer::AnsNo}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.key));
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            if (c.focusSecond) box->buttons().at(1)->setFocus();
            QWidget* target = c.focusSecond ? box->buttons().at(1) : static_cast<QWidget*>(box);
            QTest::keyClick(target, c.key);
            // At once, as the access key does: the keys typed after it are no longer the box's.
            EXPECT_FALSE(box->isVisible());
            // A key that answers nothing leaves the box open: another button answers, so the
            // test goes on and fails.
            QTimer::singleShot(500, box, [box, &c] {
                if (!box->isVisible()) return;
                const QString expected = c.expected == fer::AnsYes  ? QStringLiteral("&Sì")
                                         : c.expected == fer::AnsNo ? QStringLiteral("&No")
                                                                    : QStringLiteral("&Riprova");
                for (QAbstractButton* b : box->buttons())
                    if (b->text() != expected) {
                        b->click();
                        return;
                    }
            });
        });
        const fer::MsgAnswer a = fer::MsgBox(QStringLiteral("Confermi le Modifiche?"), c.buttons,
                                             fer::MsgIcon::Question, QStringLiteral("Ferlano: Prova."));
        EXPECT_EQ(a, c.expected);
    }
    fer::setPromptHandler(scripted);
}

// A box shows its text as it stands: a name read from outside with markup in it (a lock file's
// user "<b>Mario</b>") is shown with its signs, never drawn as rich text, in a message box as
// in an input box.
TEST(Desktop, BoxesShowTheirTextAsItStands) {
    fer::PromptHandler* scripted = fer::setPromptHandler(nullptr);
    const QString text =
        QStringLiteral("Il documento\n/tmp/<i>x</i>.docx\nè stato aperto da <b>Mario</b> & Co.");
    for (const bool input : {false, true}) {
        SCOPED_TRACE(input ? "input box" : "message box");
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            for (QLabel* label : box->findChildren<QLabel*>())
                if (label->text() == text) {
                    shown = label->text();
                    format = label->textFormat();
                }
            if (auto* m = qobject_cast<QMessageBox*>(box))
                m->buttons().first()->click();
            else
                qobject_cast<QDialog*>(box)->reject();
        });
        if (input)
            fer::InputBox(text, QStringLiteral("Ferlano: Prova."));
        else
            fer::MsgBox(text, fer::MsgButtons::OKOnly, fer::MsgIcon::Exclamation,
                        QStringLiteral("Ferlano: Prova."));
        EXPECT_EQ(shown, text);
        EXPECT_EQ(format, Qt::PlainText);
    }
    fer::setPromptHandler(scripted);
}

// A button's access key acts at once, before the keys typed right after it, which go where
// its click leaves the focus (the row "Modifica" opens is the one current when Alt+M was
// typed).
TEST(Desktop, AButtonsKeyActsBeforeTheKeysTypedAfterIt) {
    buttonsTakeTheirKeys();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* sections = new QListWidget(&window);
    auto* table = new QListWidget(&window);
    for (int i = 0; i < 6; ++i) {
        sections->addItem(QString::number(i));
        table->addItem(QString::number(i));
    }
    auto* open = new QPushButton(QStringLiteral("&Modifica"), &window);
    auto* disabled = new QPushButton(QStringLiteral("&Genera"), &window);
    disabled->setEnabled(false);
    for (QWidget* w : {static_cast<QWidget*>(sections), static_cast<QWidget*>(table), static_cast<QWidget*>(open),
                       static_cast<QWidget*>(disabled)})
        layout->addWidget(w);
    QList<int> opened;
    QObject::connect(open, &QPushButton::clicked, [&] {
        opened << sections->currentRow();
        table->setFocus();
    });
    int generated = 0;
    QObject::connect(disabled, &QPushButton::clicked, [&] { ++generated; });
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    sections->setCurrentRow(2);
    table->setCurrentRow(0);
    sections->setFocus();
    const fer::test::HeldKey down{Qt::Key_Down, {}};
    fer::test::typeAtOnce(&window, {{Qt::Key_M, QStringLiteral("m"), Qt::AltModifier}, down, down, down});
    EXPECT_EQ(opened, QList<int>{2});
    EXPECT_EQ(sections->currentRow(), 2);
    EXPECT_EQ(table->currentRow(), 3);
    // A disabled button's key does nothing, and the keys after it go on where they were.
    fer::test::typeAtOnce(&window, {{Qt::Key_G, QStringLiteral("g"), Qt::AltModifier}, down});
    EXPECT_EQ(generated, 0);
    EXPECT_EQ(table->currentRow(), 4);
}

} // namespace
