// Ferlano.CFG and its remembered password as one, whatever stops their save. The program is
// killed before each call of the save (the keyring's write of the new password; the disk's
// sync of the new file, its rename and its folder's sync; the keyring's removal of the
// password before), and once after the last; then the program starts again. Its sign-in offers
// the login and the password of one save, the file before with its password or the new file
// with the new one; no temporary of the file is left; the keyring holds the password that the
// file names and no other, and a start after that one changes nothing more in it. For a
// password changed, one no longer remembered, one remembered the first time, and a file of an
// earlier version of the program (its password under the one key of those versions).
// Each stopped program is this test program started again to run ConfigStation.DISABLED_Save,
// with a keyring in a file that outlives it.
#include "ShellFixture.h"

#include "shell/spInizio.h"
#include "support/FileKeyring.h"
#include "support/Stations.h"
#include "support/StopAtCall.h"
#include "types/Product.h"

#include <QFileInfo>
#include <QLineEdit>

namespace fer::test {
namespace {

const char* const kHome = "FER_CFG_HOME";         // the program folder
const char* const kSettings = "FER_CFG_SETTINGS"; // the per-user settings store's folder
const char* const kKeyring = "FER_CFG_KEYRING";   // the keyring's file
const char* const kCase = "FER_CFG_CASO";         // the case of the table below
const char* const kPasso = "FER_CFG_PASSO";       // the call before which it stops

const struct Case {
    const char* name;
    const char* before; // the password remembered before ("": none)
    const char* after;  // the one the save remembers ("": none)
    bool earlier;       // the file before written by an earlier version of the program
} kCases[] = {
    {"una password cambiata", "vecchia", "nuova", false},
    {"una password dimenticata", "vecchia", "", false},
    {"una password memorizzata la prima volta", "", "nuova", false},
    {"il file di una versione precedente", "vecchia", "nuova", true},
};

// The file before and the one saved differ in every line that the sign-in shows or the
// start reads.
CfgValues values(const QString& docs, bool saved, const Case& c) {
    CfgValues v{QStringLiteral("1"),
                QString(),
                QStringLiteral("/orve/"),
                docs,
                saved ? QStringLiteral("Studio Verdi") : QStringLiteral("Studio Rossi"),
                QStringLiteral("Pavia"),
                saved ? QStringLiteral("luigi") : QStringLiteral("mario"),
                QString::fromUtf8(saved ? c.after : c.before),
                QStringLiteral("db1:5433")};
    return v;
}

// The folder that holds the settings store of this program (and of the stations it starts).
QString settingsFolder() {
    const QString file = QSettings(productName(), productName()).fileName(); // <folder>/Ferlano/Ferlano.conf
    return QFileInfo(QFileInfo(file).absolutePath()).absolutePath();
}

class ConfigStopTest : public ShellTest {
protected:
    QString docs() const { return QDir(home()).filePath(QStringLiteral("documenti")); }
    // The file's own names in the program folder (the file, its temporaries).
    QStringList cfgNames() const {
        return QDir(home()).entryList({QStringLiteral("*Ferlano.CFG*")}, QDir::Files | QDir::Hidden | QDir::System);
    }
    // The file before and its password, alone in the program folder, the keyring and the
    // settings store.
    void prepare(FileKeyring& file, const Case& c) {
        for (const QString& name : cfgNames()) QFile::remove(QDir(home()).filePath(name));
        QSettings st(productName(), productName());
        st.clear();
        st.sync();
        file.setSecrets({});
        const CfgValues before = values(docs(), false, c);
        if (c.earlier) {
            QStringList lines{before.Modo, before.PthLoca, before.PthServ, before.PthDocu, before.DittUtil,
                              before.CittUtil, before.Login, QString::fromLatin1(kCfgKeyringMarker), before.Server};
            writeCfg(lines);
            file.setSecrets({{QStringLiteral("Ferlano.CFG:") + QFileInfo(CfgPath()).absoluteFilePath(), before.Password}});
        } else {
            ASSERT_NO_THROW(WriteCfg(CfgPath(), before, 9));
        }
    }
    // The start: what its sign-in offers (login, password), cancelled.
    QPair<QString, QString> start() {
        resetRunTime();
        prompts.clear();
        QPair<QString, QString> offered;
        ModalDriver driver;
        driver.then(onlyFor(QStringLiteral("frmLogin"), [&](QDialog* d) {
            offered = {d->findChild<QLineEdit*>(QStringLiteral("txtFlds(0)"))->text(),
                       d->findChild<QLineEdit*>(QStringLiteral("txtFlds(1)"))->text()};
            click(d, QStringLiteral("cmdCancel"));
        }));
        EXPECT_THROW(Main(), ProgramEnded);
        EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmLogin")});
        EXPECT_EQ(prompts.texts(), QStringList());
        DestroyMainForm();
        return offered;
    }
};

class ConfigStation : public ConfigStopTest {};

TEST_F(ConfigStation, DISABLED_Save) {
    qputenv("FERLANO_HOME", qgetenv(kHome));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qEnvironmentVariable(kSettings));
    FileKeyring file(qEnvironmentVariable(kKeyring));
    StopAtCall stop(qEnvironmentVariable(kPasso).toInt());
    file.beforeChange = [&stop] { stop.step(); };
    const Case& c = kCases[qEnvironmentVariable(kCase).toInt()];
    WriteCfg(CfgPath(), values(docs(), true, c), 9);
    tellOutcome(0);
}

TEST_F(ConfigStopTest, ASaveStoppedAtAnyCallLeavesTheFileAndItsPasswordAsOne) {
    FileKeyring file(QDir(home()).filePath(QStringLiteral("portachiavi.dat")));
    for (int i = 0; i < int(std::size(kCases)); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.name);
        // The calls of a save that nothing stops.
        ASSERT_NO_FATAL_FAILURE(prepare(file, c));
        int calls = 0;
        {
            StopAtCall count(0);
            file.beforeChange = [&count] { count.step(); };
            WriteCfg(CfgPath(), values(docs(), true, c), 9);
            calls = count.made();
            file.beforeChange = nullptr;
        }
        ASSERT_GE(calls, 4);
        bool sawBefore = false, sawSaved = false;
        for (int k = 1; k <= calls + 1; ++k) {
            SCOPED_TRACE(k <= calls ? "fermato prima della chiamata " + std::to_string(k) : std::string("non fermato"));
            ASSERT_NO_FATAL_FAILURE(prepare(file, c));
            const std::unique_ptr<QProcess> p =
                startStation(QStringLiteral("ConfigStation.DISABLED_Save"),
                             {{QString::fromLatin1(kHome), home()},
                              {QString::fromLatin1(kSettings), settingsFolder()},
                              {QString::fromLatin1(kKeyring), QDir(home()).filePath(QStringLiteral("portachiavi.dat"))},
                              {QString::fromLatin1(kCase), QString::number(i)},
                              {QString::fromLatin1(kPasso), QString::number(k)}});
            if (k <= calls) ASSERT_TRUE(stoppedAt(*p, QStringLiteral("passo %1").arg(k)));
            else ASSERT_EQ(stationOutcome(finishStation(*p)), 0);

            const auto [login, password] = start();
            const bool saved = login == QStringLiteral("luigi");
            const CfgValues is = values(docs(), saved, c);
            EXPECT_EQ(login, is.Login);
            EXPECT_EQ(password, is.Password);
            EXPECT_EQ(cfgLines().value(4), is.DittUtil);
            (saved ? sawSaved : sawBefore) = true;
            if (k == 1) {
                EXPECT_FALSE(saved);
            }
            if (k > calls) {
                EXPECT_TRUE(saved);
            }
            EXPECT_EQ(cfgNames(), QStringList{QStringLiteral("Ferlano.CFG")}) << cfgNames().join(u' ').toStdString();
            const QStringList kept = file.secrets().values();
            EXPECT_EQ(kept, password.isEmpty() ? QStringList() : QStringList{password}) << kept.join(u' ').toStdString();
            // Nothing is left for a later start to settle.
            file.beforeChange = [] { ADD_FAILURE() << "a second start changed the keyring"; };
            ClearCfgLeftovers(CfgPath(), cfgLines());
            file.beforeChange = nullptr;
        }
        EXPECT_TRUE(sawBefore && sawSaved);
    }
}

} // namespace
} // namespace fer::test
