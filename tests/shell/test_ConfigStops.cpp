// A record and the password in the keyring that it names as one, whatever stops their save:
// Ferlano.CFG, and the development-computer settings of the settings store. The program is
// killed before each call of the save (the keyring's write of the new password and its
// removal of the one before; for the file, the disk's sync of the new file, its rename and its
// folder's sync; for the settings, right after the keyring took the new password, before the
// settings are stored), and once after the last; then the program starts again. The start
// reads the login and the password of one save, the record before with its password or the
// new one with the new password; no temporary of the file is left; the keyring holds the
// password that the record names and no other, and a start after that one changes nothing
// more in it. For a password changed, one no longer remembered, one remembered the first time,
// and a record of an earlier version of the program (its password under the one key of those
// versions).
// Each stopped program is this test program started again to run a station's DISABLED_Save,
// with a keyring in a file that outlives it.
#include "ShellFixture.h"

#include "shell/DevSettings.h"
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
    bool earlier;       // the record before written by an earlier version of the program
} kCases[] = {
    {"una password cambiata", "vecchia", "nuova", false},
    {"una password dimenticata", "vecchia", "", false},
    {"una password memorizzata la prima volta", "", "nuova", false},
    {"una versione precedente", "vecchia", "nuova", true},
};

// The login of the record before and of the one saved, and their passwords.
QString loginOf(bool saved) { return saved ? QStringLiteral("luigi") : QStringLiteral("mario"); }
QString passwordOf(bool saved, const Case& c) { return QString::fromUtf8(saved ? c.after : c.before); }

// The configuration before and the one saved differ in every line that the sign-in shows or
// the start reads.
CfgValues values(const QString& docs, bool saved, const Case& c) {
    return CfgValues{QStringLiteral("1"),
                     QString(),
                     QStringLiteral("/orve/"),
                     docs,
                     saved ? QStringLiteral("Studio Verdi") : QStringLiteral("Studio Rossi"),
                     QStringLiteral("Pavia"),
                     loginOf(saved),
                     passwordOf(saved, c),
                     QStringLiteral("db1:5433")};
}

DevSettings devValues(bool saved, const Case& c) {
    return DevSettings{QStringLiteral("sviluppo"), loginOf(saved), passwordOf(saved, c)};
}

// The folder that holds the settings store of this program (and of the stations it starts).
QString settingsFolder() {
    const QString file = QSettings(productName(), productName()).fileName(); // <folder>/Ferlano/Ferlano.conf
    return QFileInfo(QFileInfo(file).absolutePath()).absolutePath();
}

class ConfigStopTest : public ShellTest {
protected:
    QString docs() const { return QDir(home()).filePath(QStringLiteral("documenti")); }
    QString keyringFile() const { return QDir(home()).filePath(QStringLiteral("portachiavi.dat")); }
    // The configuration's own names in the program folder (the file, its temporaries).
    QStringList cfgNames() const {
        return QDir(home()).entryList({QStringLiteral("*Ferlano.CFG*")}, QDir::Files | QDir::Hidden | QDir::System);
    }
    // Those of its temporaries.
    QStringList temporaries() const {
        QStringList names = cfgNames();
        names.removeAll(QStringLiteral("Ferlano.CFG"));
        return names;
    }
    // Nothing of either record in the program folder, the keyring and the settings store.
    void clean(FileKeyring& file) {
        for (const QString& name : cfgNames()) QFile::remove(QDir(home()).filePath(name));
        QSettings st(productName(), productName());
        st.clear();
        st.sync();
        file.setSecrets({});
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

    // For each case of the table: `prepare` lays the record before, `save` saves the new one
    // (here, counting its calls, and in the stations); a station that runs `station` stops
    // before each call in turn, and once it does not; then `start` reads the login and the
    // password as the next start does, with `file` the keyring.
    void stopAtEveryCall(FileKeyring& file, const QString& station, const std::function<void(const Case&)>& prepare,
                         const std::function<void(const Case&)>& save,
                         const std::function<QPair<QString, QString>(const Case&)>& start) {
        for (int i = 0; i < int(std::size(kCases)); ++i) {
            const Case& c = kCases[i];
            SCOPED_TRACE(c.name);
            clean(file);
            ASSERT_NO_FATAL_FAILURE(prepare(c));
            int calls = 0;
            {
                StopAtCall count(0);
                file.beforeChange = file.afterChange = [&count] { count.step(); };
                save(c);
                calls = count.made();
                file.beforeChange = file.afterChange = nullptr;
            }
            ASSERT_GE(calls, 2);
            bool sawBefore = false, sawSaved = false;
            for (int k = 1; k <= calls + 1; ++k) {
                SCOPED_TRACE(k <= calls ? "fermato prima della chiamata " + std::to_string(k) : std::string("non fermato"));
                clean(file);
                ASSERT_NO_FATAL_FAILURE(prepare(c));
                const std::unique_ptr<QProcess> p = startStation(station, {{QString::fromLatin1(kHome), home()},
                                                                           {QString::fromLatin1(kSettings), settingsFolder()},
                                                                           {QString::fromLatin1(kKeyring), keyringFile()},
                                                                           {QString::fromLatin1(kCase), QString::number(i)},
                                                                           {QString::fromLatin1(kPasso), QString::number(k)}});
                if (k <= calls) ASSERT_TRUE(stoppedAt(*p, QStringLiteral("passo %1").arg(k)));
                else ASSERT_EQ(stationOutcome(finishStation(*p)), 0);

                // The start reads the login and the password of one save.
                const QPair<QString, QString> read = start(c);
                const bool saved = read.first == loginOf(true);
                EXPECT_EQ(read, qMakePair(loginOf(saved), passwordOf(saved, c)))
                    << read.first.toStdString() << ", " << read.second.toStdString();
                (saved ? sawSaved : sawBefore) = true;
                // Stopped before the keyring takes a new password: nothing changed yet.
                if (k == 1 && *c.after) {
                    EXPECT_FALSE(saved);
                }
                if (k > calls) {
                    EXPECT_TRUE(saved);
                }
                EXPECT_EQ(temporaries(), QStringList()) << temporaries().join(u' ').toStdString();
                const QStringList kept = file.secrets().values();
                EXPECT_EQ(kept, read.second.isEmpty() ? QStringList() : QStringList{read.second})
                    << kept.join(u' ').toStdString();
                // Nothing is left for a later start to settle.
                file.beforeChange = [] { ADD_FAILURE() << "a second start changed the keyring"; };
                EXPECT_EQ(start(c), read);
                file.beforeChange = nullptr;
            }
            EXPECT_TRUE(sawSaved);
            if (*c.after) {
                EXPECT_TRUE(sawBefore);
            }
        }
    }
};

// The station: the program folder, the settings store and the keyring of the test that starts
// it, the case's save stopped before its call number kPasso.
class ConfigStation : public ConfigStopTest {
protected:
    void run(const std::function<void(const Case&)>& save) {
        qputenv("FERLANO_HOME", qgetenv(kHome));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qEnvironmentVariable(kSettings));
        FileKeyring file(qEnvironmentVariable(kKeyring));
        StopAtCall stop(qEnvironmentVariable(kPasso).toInt());
        file.beforeChange = file.afterChange = [&stop] { stop.step(); };
        save(kCases[qEnvironmentVariable(kCase).toInt()]);
        tellOutcome(0);
    }
};

TEST_F(ConfigStation, DISABLED_SaveCfg) {
    run([this](const Case& c) { WriteCfg(CfgPath(), values(docs(), true, c), 9); });
}

TEST_F(ConfigStation, DISABLED_SaveDev) {
    run([](const Case& c) { SaveDevSettings(devValues(true, c)); });
}

TEST_F(ConfigStopTest, ASaveOfTheConfigurationStoppedAtAnyCallLeavesTheFileAndItsPasswordAsOne) {
    FileKeyring file(keyringFile());
    stopAtEveryCall(
        file, QStringLiteral("ConfigStation.DISABLED_SaveCfg"),
        [&](const Case& c) {
            const CfgValues before = values(docs(), false, c);
            if (!c.earlier) {
                ASSERT_NO_THROW(WriteCfg(CfgPath(), before, 9));
                return;
            }
            writeCfg({before.Modo, before.PthLoca, before.PthServ, before.PthDocu, before.DittUtil, before.CittUtil,
                      before.Login, QString::fromLatin1(kCfgKeyringMarker), before.Server});
            file.setSecrets({{QStringLiteral("Ferlano.CFG:") + QFileInfo(CfgPath()).absoluteFilePath(), before.Password}});
        },
        [&](const Case& c) { WriteCfg(CfgPath(), values(docs(), true, c), 9); },
        [&](const Case& c) {
            const QPair<QString, QString> offered = start();
            // The rest of the file is of the same save.
            EXPECT_EQ(cfgLines().value(4), values(docs(), offered.first == loginOf(true), c).DittUtil);
            return offered;
        });
}

// The development computer's settings: its start reads them (LoadDevSettings) as it signs in
// without asking. No configuration file here: nothing of it may be left either.
TEST_F(ConfigStopTest, ASaveOfTheDevelopmentSettingsStoppedAtAnyCallLeavesTheLoginAndItsPasswordAsOne) {
    FileKeyring file(keyringFile());
    stopAtEveryCall(
        file, QStringLiteral("ConfigStation.DISABLED_SaveDev"),
        [&](const Case& c) {
            const DevSettings before = devValues(false, c);
            if (!c.earlier) {
                ASSERT_TRUE(SaveDevSettings(before));
                return;
            }
            QSettings st(productName(), productName());
            st.setValue(QStringLiteral("Sviluppo/NomeComputer"), before.computer);
            st.setValue(QStringLiteral("Sviluppo/Login"), before.login);
            st.sync();
            file.setSecrets({{QStringLiteral("sviluppo:password"), before.password}});
        },
        [&](const Case& c) { SaveDevSettings(devValues(true, c)); },
        [&](const Case&) {
            const DevSettings read = LoadDevSettings();
            EXPECT_EQ(read.computer, QStringLiteral("sviluppo"));
            return qMakePair(read.login, read.password);
        });
}

} // namespace
} // namespace fer::test
