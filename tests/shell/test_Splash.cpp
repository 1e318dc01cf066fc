// The start-up's splash shown from the picture an earlier start kept: the same pixels as the
// splash drawn, and drawn again whenever anything it is drawn from changed.
#include "ShellFixture.h"

#include "shell/frmSplash.h"

#include <QImage>
#include <QStandardPaths>

namespace fer::test {
namespace {

class SplashTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        fresh();
    }
    void TearDown() override {
        fresh();
        ShellTest::TearDown();
    }
    // No picture kept, the same texts and environment.
    static void fresh() {
        QFile::remove(picturePath());
        qunsetenv("FREETYPE_PROPERTIES");
        g_DittUtil = QStringLiteral("Studio Rossi");
        g_CittUtil = QStringLiteral("Pavia");
    }
    static QString picturePath() {
        return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
               QStringLiteral("/splash.pic");
    }
    // The start-up's moment: the splash shown, painted and kept; what it showed.
    static QImage showSplash(bool* drawn = nullptr) {
        const std::unique_ptr<QDialog> splash = StartUpSplash();
        if (drawn) *drawn = qobject_cast<frmSplash*>(splash.get()) != nullptr;
        EXPECT_EQ(splash->objectName(), QStringLiteral("frmSplash"));
        EXPECT_EQ(splash->windowTitle(), QStringLiteral("Ferlano"));
        splash->show();
        splash->repaint();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const QImage shown = splash->grab().toImage();
        KeepStartUpSplash(splash.get());
        return shown;
    }
};

TEST_F(SplashTest, TheKeptPictureShowsTheSplashAsDrawn) {
    bool drawn = false;
    const QImage first = showSplash(&drawn);
    EXPECT_TRUE(drawn);
    ASSERT_TRUE(QFile::exists(picturePath()));
    const QImage second = showSplash(&drawn);
    EXPECT_FALSE(drawn); // shown from the picture
    ASSERT_EQ(second.size(), first.size());
    EXPECT_EQ(second.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              first.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

TEST_F(SplashTest, AnythingChangedDrawsItAgain) {
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"the user company", [] { g_DittUtil = QStringLiteral("Studio Bianchi"); }},
        {"its city", [] { g_CittUtil = QStringLiteral("Lodi"); }},
        {"the font set-up", [] { qputenv("FREETYPE_PROPERTIES", "truetype:interpreter-version=35"); }},
        {"a picture cut short", [] { QFile(picturePath()).resize(QFileInfo(picturePath()).size() - 1); }},
        {"another file in its place",
         [] {
             QFile f(picturePath());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(600000, 'x'));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        showSplash();
        c.change();
        bool drawn = false;
        const QImage again = showSplash(&drawn);
        EXPECT_TRUE(drawn);
        // The new picture is kept and shown next time.
        const QImage next = showSplash(&drawn);
        EXPECT_FALSE(drawn);
        EXPECT_EQ(next.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  again.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

} // namespace
} // namespace fer::test
