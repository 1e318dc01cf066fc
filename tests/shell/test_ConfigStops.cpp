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

#include "shell/CfgFile.h"
#include "shell/DevSettings.h"
#include "shell/spInizio.h"
#include "support/FileKeyring.h"
#include "support/PlainUser.h"
#include "support/Stations.h"
#include "support/StopAtCall.h"
#include "types/Product.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>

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

// The start of the development computer, while the test saves its settings: what it reads.
TEST_F(ConfigStation, DISABLED_StartDev) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, qEnvironmentVariable(kSettings));
    FileKeyring file(qEnvironmentVariable(kKeyring));
    const DevSettings read = LoadDevSettings();
    tellOutcome(0, read.login + u'|' + read.password);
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

// A start that cannot read Ferlano.CFG (moved away for a moment; a link in its place to a
// share not mounted yet) removes no password from the keyring: once the file is back, the
// start offers its login and the password it names.
TEST_F(ConfigStopTest, AStartWithoutTheFileLeavesThePasswordItNames) {
    FileKeyring file(keyringFile());
    const Case& c = kCases[0];
    const QString path = CfgPath(), away = QDir(home()).filePath(QStringLiteral("altrove"));
    const QString share = QDir(home()).filePath(QStringLiteral("condivisa"));
    const struct Way {
        const char* what;
        std::function<void()> gone, back;
    } ways[] = {
        {"moved away for a moment", [&] { ASSERT_TRUE(QFile::rename(path, away)); },
         [&] { ASSERT_TRUE(QFile::rename(away, path)); }},
        {"a link to a share not mounted yet",
         [&] {
             ASSERT_TRUE(QFile::rename(path, away));
             ASSERT_TRUE(QFile::link(QDir(share).filePath(QStringLiteral("Ferlano.CFG")), path));
         },
         [&] {
             ASSERT_TRUE(QDir().mkdir(share));
             ASSERT_TRUE(QFile::rename(away, QDir(share).filePath(QStringLiteral("Ferlano.CFG"))));
         }},
    };
    for (const Way& w : ways) {
        SCOPED_TRACE(w.what);
        clean(file);
        QDir(share).removeRecursively();
        ASSERT_NO_THROW(WriteCfg(path, values(docs(), true, c), 9));
        const QMap<QString, QString> kept = file.secrets();
        ASSERT_EQ(kept.values(), QStringList{passwordOf(true, c)});
        ASSERT_NO_FATAL_FAILURE(w.gone());
        // The start finds no configuration: its dialog, cancelled, ends the program.
        resetRunTime();
        prompts.clear();
        {
            ModalDriver driver;
            driver.then(onlyFor(QStringLiteral("frmConf"), [](QDialog* d) { click(d, QStringLiteral("cmdAnnu")); }));
            EXPECT_THROW(Main(), ProgramEnded);
            EXPECT_EQ(driver.shown, QStringList{QStringLiteral("frmConf")});
        }
        DestroyMainForm();
        EXPECT_EQ(file.secrets(), kept);
        ASSERT_NO_FATAL_FAILURE(w.back());
        EXPECT_EQ(start(), qMakePair(loginOf(true), passwordOf(true, c)));
        EXPECT_EQ(file.secrets(), kept);
    }
    QFile::remove(path);
    QDir(share).removeRecursively();
}

// Another program starts on the development computer while its settings are being saved,
// at each call of the save in turn (the keyring's write of the new password and its removal
// of the one before, before and after each): it reads the login and the password of one save,
// and leaves the new password to the save, so that once the save is over the settings name
// the password the keyring holds, and the keyring holds no other.
TEST_F(ConfigStopTest, AStartDuringASaveOfTheDevelopmentSettingsLeavesItsNewPassword) {
    FileKeyring file(keyringFile());
    for (const Case& c : {kCases[0], kCases[2]}) {
        SCOPED_TRACE(c.name);
        int calls = 0;
        for (int k = 1; k == 1 || k <= calls; ++k) {
            SCOPED_TRACE("un avvio alla chiamata " + std::to_string(k));
            clean(file);
            ASSERT_TRUE(SaveDevSettings(devValues(false, c)));
            int made = 0;
            QString read;
            file.beforeChange = file.afterChange = [&] {
                if (++made != k) return;
                const std::unique_ptr<QProcess> p =
                    startStation(QStringLiteral("ConfigStation.DISABLED_StartDev"),
                                 {{QString::fromLatin1(kSettings), settingsFolder()},
                                  {QString::fromLatin1(kKeyring), keyringFile()}});
                const QString out = finishStation(*p);
                EXPECT_EQ(stationOutcome(out), 0) << out.toStdString();
                read = QRegularExpression(QStringLiteral("esito 0 ([^\n]*)")).match(out).captured(1);
            };
            const DevSaved saved = SaveDevSettings(devValues(true, c));
            file.beforeChange = file.afterChange = nullptr;
            calls = made;
            EXPECT_TRUE(saved);
            EXPECT_TRUE(read == loginOf(false) + u'|' + passwordOf(false, c) ||
                        read == loginOf(true) + u'|' + passwordOf(true, c))
                << read.toStdString();
            const DevSettings now = LoadDevSettings();
            EXPECT_EQ(qMakePair(now.login, now.password), qMakePair(loginOf(true), passwordOf(true, c)));
            EXPECT_EQ(file.secrets().values(), QStringList{passwordOf(true, c)});
        }
        EXPECT_GE(calls, 2);
    }
}

// The settings store cannot be written (its folder write-protected): the keys that a save
// would note cannot be, so the save of the development settings, and that of Ferlano.CFG
// with a password, fail with words before the keyring is asked anything; the record and the
// keyring stay as they were.
TEST_F(ConfigStopTest, WhereTheSettingsStoreCannotBeWrittenASaveAsksTheKeyringNothing) {
    FileKeyring file(keyringFile());
    const Case& c = kCases[0];
    clean(file);
    ASSERT_NO_THROW(WriteCfg(CfgPath(), values(docs(), false, c), 9));
    ASSERT_TRUE(SaveDevSettings(devValues(false, c)));
    const QMap<QString, QString> kept = file.secrets();
    const QStringList cfg = cfgLines();
    const QString store = QFileInfo(QSettings(productName(), productName()).fileName()).absolutePath();
    ASSERT_TRUE(QFile::setPermissions(store, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    file.beforeChange = [] { ADD_FAILURE() << "the keyring was asked to change"; };
    DevSaved saved;
    QString said;
    {
        const PlainUser plain;
        saved = SaveDevSettings(devValues(true, c));
        try {
            WriteCfg(CfgPath(), values(docs(), true, c), 9);
        } catch (const AppError& e) {
            said = e.description();
        }
    }
    file.beforeChange = nullptr;
    ASSERT_TRUE(QFile::setPermissions(store, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const QString settings = QSettings(productName(), productName()).fileName();
    EXPECT_EQ(saved.refusal, QStringLiteral("Impossibile memorizzare le impostazioni del computer di sviluppo: le "
                                            "impostazioni dell'utente (%1) non si possono scrivere. Nulla è stato "
                                            "memorizzato.")
                                 .arg(settings));
    EXPECT_EQ(said, QStringLiteral("Impossibile scrivere il file di configurazione %1: le impostazioni dell'utente "
                                   "(%2), dove si annotano le password del portachiavi da togliere se il salvataggio "
                                   "si interrompe, non si possono scrivere. Il file non è stato modificato.")
                        .arg(CfgPath(), settings));
    EXPECT_EQ(file.secrets(), kept);
    EXPECT_EQ(cfgLines(), cfg);
    EXPECT_EQ(temporaries(), QStringList());
    const DevSettings now = LoadDevSettings();
    EXPECT_EQ(qMakePair(now.login, now.password), qMakePair(loginOf(false), passwordOf(false, c)));
}

} // namespace
} // namespace fer::test
