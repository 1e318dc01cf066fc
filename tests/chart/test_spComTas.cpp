// The release update and the two loads of the links, on a real common database in both
// engines, with a program folder of the test's own.
#include "chart/spComTas.h"
#include "common/RunTime.h"
#include "common/WaitWindow.h"
#include "common/prompt/Prompt.h"
#include "generator/Sample.h"
#include "platform/os/ProgramFolder.h"
#include "shell/ShellFixture.h"
#include "shell/spInizio.h"
#include "support/DiskCallsLog.h"
#include "support/FifoWatch.h"
#include "support/Stations.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>

namespace fer::test {
namespace {

const QString kUpdate = QStringLiteral("Ferlano: Aggiornamento Tassonomia alla Ver. 2011-01-04.");
const QString kDefault = QStringLiteral("Ferlano: Caricamento Riclassificazione Tassonomia di Default");
const QString kSaved = QStringLiteral("Ferlano: Caricamento Riclassificazione Tassonomia Salvata");

class RecordingWait : public WaitWindow {
public:
    explicit RecordingWait(QStringList* texts) : m_texts(texts) { *m_texts << QStringLiteral("<aperta>"); }
    ~RecordingWait() override { *m_texts << QStringLiteral("<chiusa>"); }
    void setText(const QString& t) override { *m_texts << t; }

private:
    QStringList* m_texts;
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A second program on the program folder `home` and the common database of `p`
// (tests/chart/holder), started with `args` (the mode, then what follows the archive).
void startHolder(QProcess& holder, const db::ConnectionParams& p, const QString& home,
                 const QStringList& args) {
    QStringList archive;
    if (p.mode == db::ArchiveMode::Server)
        archive = {QStringLiteral("pg"), p.host, QString::number(p.port), p.user, p.database};
    else
        archive = {p.sqliteFile};
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FERLANO_HOME"), home);
    holder.setProcessEnvironment(env);
    holder.setProcessChannelMode(QProcess::MergedChannels);
    holder.start(QStringLiteral(FER_TASS_HOLDER), QStringList{args.value(0)} + archive + args.mid(1));
}

class TassUpdate : public ::testing::TestWithParam<Backend> {
protected:
    bool open() {
        m_archives = std::make_unique<Archives>(GetParam());
        if (!m_archives->ready()) return false;
        m_shipped = os::programFolder();
        m_oldHome = qgetenv("FERLANO_HOME");
        qputenv("FERLANO_HOME", m_home.path().toUtf8());
        QFile::copy(QDir(m_shipped).filePath(tassFileName()), file(tassFileName()));
        sample::writeChart(m_archives->comune());
        sample::writeTaxonomy2009(m_archives->comune());
        g_cnComu = std::move(m_archives->comunePtr());
        m_oldWait = setWaitWindowFactory([this] { return std::make_unique<RecordingWait>(&waitTexts); });
        return true;
    }
    void TearDown() override {
        if (!m_shipped.isEmpty()) {
            qputenv("FERLANO_HOME", m_oldHome);
            setWaitWindowFactory(m_oldWait);
        }
        g_cnComu.reset();
    }
    QString file(const QString& name) const { return m_home.filePath(name); }
    int count(const QString& sql, const QVariantList& bound = {}) {
        return g_cnComu->openRecordset(sql, bound).value(0).toInt();
    }
    int elements2011() { return count(QStringLiteral("SELECT COUNT(*) FROM tasson WHERE data_rilascio = ?"), {tassRelease2011()}); }
    int links(const QDate& release) {
        return count(QStringLiteral("SELECT COUNT(*) FROM pdctas WHERE data_rilascio = ?"), {release});
    }
    // The links as the files write them, one text.
    QString linksText() {
        QString out;
        for (const TassLink& l : LeggPdctas(*g_cnComu)) out += LinkLine(l) + QLatin1Char('\n');
        return out;
    }
    // The memorandum links as "account release element", "account 0" when not linked.
    QStringList memorandum() {
        QStringList out;
        for (const QDate& release : {tassRelease2009(), tassRelease2011()}) {
            db::Recordset rs = g_cnComu->openRecordset(
                QStringLiteral("SELECT ordtas.conto, tasson.descrizione FROM ordtas, tasson WHERE tasson.id = ordtas.id_tasson "
                               "AND tasson.data_rilascio = ?"),
                {release});
            for (; !rs.eof(); rs.moveNext())
                out << QStringLiteral("%1 %2 %3").arg(rs.value(0).toString().trimmed(), release.toString(Qt::ISODate),
                                                      rs.value(1).toString().trimmed());
        }
        db::Recordset rs = g_cnComu->openRecordset(QStringLiteral("SELECT conto FROM ordtas WHERE id_tasson = 0"));
        for (; !rs.eof(); rs.moveNext()) out << rs.value(0).toString().trimmed() + QStringLiteral(" 0");
        out.sort();
        return out;
    }
    // Loads the shipped release as a completed update would have.
    void storeRelease2011() {
        for (const TassElement& e : LeggTassFile(file(tassFileName())))
            g_cnComu->execute(QStringLiteral("INSERT INTO tasson (id, data_rilascio, tipo_tassonomia, tipo_bilancio, "
                                             "tipo_conto, descrizione, ordine, id_padre, operazione) "
                                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                              {e.id, e.data_rilascio, e.tipo_tassonomia, e.tipo_bilancio, e.tipo_conto, e.descrizione,
                               e.ordine, e.id_padre, e.operazione});
    }

    // Another station, a second process with a program folder of its own, runs the release
    // update; the default links file it wrote (empty when the update did not end well).
    QByteArray anotherStationUpdates() {
        if (!QFile::copy(file(tassFileName()), m_other.filePath(tassFileName()))) return {};
        QProcess holder;
        fer::test::startHolder(holder, m_archives->commonParams(), m_other.path(), {QStringLiteral("aggiorna")});
        const QString said = finishStation(holder);
        if (!said.contains(QStringLiteral("VERO"))) {
            ADD_FAILURE() << said.toStdString();
            return {};
        }
        return readAll(m_other.filePath(defaultLinksFileName()));
    }
    void startHolder(QProcess& holder, const QStringList& args) {
        fer::test::startHolder(holder, m_archives->commonParams(), m_home.path(), args);
    }
    static QFileDevice::Permissions permissions(const QString& path) {
        return QFileInfo(path).permissions() &
               (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
    }

    ScriptedPrompts prompts;
    QStringList waitTexts;
    QTemporaryDir m_home;
    QTemporaryDir m_other; // the program folder of another station
    QString m_shipped;
    QByteArray m_oldHome;
    WaitWindowFactory m_oldWait;
    std::unique_ptr<Archives> m_archives;
};

#define UPDATE_OR_SKIP()                                                                        \
    if (!open()) {                                                                              \
        if (qEnvironmentVariableIsSet("CI")) FAIL() << m_archives->skipReason().toStdString();  \
        GTEST_SKIP() << m_archives->skipReason().toStdString();                                 \
    }

INSTANTIATE_TEST_SUITE_P(Archivi, TassUpdate, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

TEST_P(TassUpdate, LinksMigrateAndBothFilesAreWritten) {
    UPDATE_OR_SKIP();
    // Beside the sample's links: a link to an element missing from the old release, on an
    // abridged liability item; a second item linked to the element of P D 7; the link of
    // P D 7 itself without sotto_titolo and sign; a link without an element (left out).
    // Beside the sample's memorandum links: one to an old element the new release has not,
    // one without an element.
    g_cnComu->execute(QStringLiteral("INSERT INTO tasson (id, data_rilascio, tipo_tassonomia, tipo_bilancio, tipo_conto, "
                                     "descrizione, ordine, id_padre, operazione) "
                                     "VALUES (19999, '2009-02-16', 'P', 'O', 'O', 'ContiOrdineSoppresso', 0, 0, 1)"));
    g_cnComu->execute(QStringLiteral("INSERT INTO ordtas VALUES ('1', '900300001', 19999, '+')"));
    g_cnComu->execute(QStringLiteral("INSERT INTO ordtas VALUES ('1', '900300002', 0, '')"));
    g_cnComu->execute(QStringLiteral("INSERT INTO pdctas VALUES ('2009-02-16', 9999, 'A', 2, 'D', NULL, 0, 0, 99999, '+')"));
    const int shared = count(QStringLiteral("SELECT id_tasson FROM pdctas WHERE abbreviato = 'O' AND sezione = 2 AND titolo = 'D' "
                                            "AND progressivo = 7"));
    g_cnComu->execute(QStringLiteral("UPDATE pdctas SET id_tasson = ? WHERE abbreviato = 'O' AND sezione = 2 AND titolo = 'D' "
                                     "AND progressivo = 6"),
                      {shared});
    g_cnComu->execute(QStringLiteral("UPDATE pdctas SET sotto_titolo = NULL, operazione = NULL WHERE abbreviato = 'O' "
                                     "AND sezione = 2 AND titolo = 'D' AND progressivo = 7"));
    g_cnComu->execute(QStringLiteral("INSERT INTO pdctas VALUES ('2009-02-16', 9999, 'O', 2, 'E', 0, 0, 0, NULL, '+')"));

    prompts.answer(AnsOK);
    EXPECT_TRUE(spComTas::AggiTass());
    // Every element of the sample's links has its counterpart: the warnings are the
    // missing old element and the memorandum link that cannot move, each once.
    EXPECT_EQ(prompts.texts(),
              (QStringList{QStringLiteral("E' necessario effettuare l'aggiornamento della Tassonomia"),
                           QStringLiteral("ATTENZIONE! Non ho trovato la corrispondenza per il conto d'ordine 900300001: \r\n"
                                          "ContiOrdineSoppresso"),
                           QStringLiteral("ATTENZIONE! Non ho trovato la riclassificazione per il conto: \r\nAbbreviato: Passivo D"),
                           QStringLiteral("Elaborazione terminata.")}));
    for (const PromptRequest& r : prompts.requests()) EXPECT_EQ(r.title, kUpdate);
    EXPECT_EQ(prompts.requests()[1].icon, MsgIcon::Exclamation);
    EXPECT_EQ(prompts.requests()[3].icon, MsgIcon::Information);
    EXPECT_EQ(waitTexts, (QStringList{QStringLiteral("<aperta>"), QStringLiteral("Aggiornamento tassonomia in corso..."),
                                      QStringLiteral("Aggiornamento collegamenti in corso..."),
                                      QStringLiteral("Salvataggio nuova classificazione in corso..."), QStringLiteral("<chiusa>")}));

    EXPECT_EQ(elements2011(), 827);
    EXPECT_EQ(links(tassRelease2011()), 222);
    // Each new link names the element of the same tree and name as its old one.
    EXPECT_EQ(count(QStringLiteral(
                  "SELECT COUNT(*) FROM pdctas n, pdctas o, tasson tn, tasson t_o WHERE n.data_rilascio = ? AND o.data_rilascio = ? "
                  "AND n.anno_pdccee = o.anno_pdccee AND n.abbreviato = o.abbreviato AND n.sezione = o.sezione "
                  "AND n.titolo = o.titolo AND n.progressivo = o.progressivo AND n.sub_progressivo = o.sub_progressivo "
                  "AND tn.id = n.id_tasson AND t_o.id = o.id_tasson AND tn.data_rilascio = n.data_rilascio "
                  "AND tn.descrizione = t_o.descrizione AND tn.tipo_conto = t_o.tipo_conto AND tn.tipo_bilancio = t_o.tipo_bilancio"),
                  {tassRelease2011(), tassRelease2009()}),
              222);
    // The memorandum links name the new release's elements of the same names; the one that
    // could not move and the one without an element stay as they were.
    EXPECT_EQ(memorandum(), (QStringList{
                                QStringLiteral("900100001 2011-01-04 ContiOrdineBeniTerziPressoImpresaBeniPressoImpresaTitoloDepositoComodato"),
                                QStringLiteral("900200001 2011-01-04 ContiOrdineRischiAssuntiImpresaFideiussioni"),
                                QStringLiteral("900300001 2009-02-16 ContiOrdineSoppresso"), QStringLiteral("900300002 0")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM pdctas WHERE data_rilascio = ? AND sezione = 2 AND titolo = 'D' "
                                   "AND abbreviato = 'O' AND progressivo IN (6, 7) AND id_tasson = "
                                   "(SELECT id FROM tasson WHERE data_rilascio = ? AND descrizione = 'DebitiDebitiVersoFornitoriTotaleDebitiVersoFornitori' "
                                   "AND tipo_bilancio = 'O' AND tipo_tassonomia = 'P')"),
                    {tassRelease2011(), tassRelease2011()}),
              2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM pdctas WHERE data_rilascio = ? AND sotto_titolo IS NULL "
                                   "AND operazione IS NULL AND progressivo = 7 AND titolo = 'D'"),
                    {tassRelease2011()}),
              1);
    // Both files hold every link of both releases, the same lines.
    const QByteArray def = readAll(file(defaultLinksFileName()));
    EXPECT_EQ(def, readAll(file(savedLinksFileName())));
    EXPECT_EQ(QString::fromUtf8(def), linksText());
    EXPECT_TRUE(def.contains("04/01/2011,9999,O,2,D,,7,0,"));
    EXPECT_EQ(QDir(m_home.path()).entryList(QDir::Files).size(), 3);

    // Once stored, the guard answers at once and says nothing.
    prompts.clear();
    EXPECT_TRUE(spComTas::AggiTass());
    EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST_P(TassUpdate, RefusalsChangeNothing) {
    UPDATE_OR_SKIP();
    const QString before = linksText();
    prompts.answer(AnsCancel);
    EXPECT_FALSE(spComTas::AggiTass());
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("E' necessario effettuare l'aggiornamento della Tassonomia")});
    EXPECT_EQ(prompts.requests()[0].buttons, MsgButtons::OKCancel);

    // A bad line at the end of the release file: nothing stored, no file written.
    QFile f(file(tassFileName()));
    f.open(QIODevice::Append);
    f.write("99999,04/01/2011,P,O,P,Ultimo,1,0,\n");
    f.close();
    const int lines = int(readAll(file(tassFileName())).count('\n'));
    prompts.clear();
    prompts.answer(AnsOK);
    EXPECT_FALSE(spComTas::AggiTass());
    EXPECT_EQ(prompts.texts().value(1),
              QStringLiteral("Il file tasson.agg non è valido: alla riga %1 ci sono 8 campi invece di 9.\r\n"
                             "La Tassonomia non è stata aggiornata.").arg(lines));
    EXPECT_EQ(waitTexts.last(), QStringLiteral("<chiusa>"));

    // A refused INSERT part-way (an id the old release already uses): all rolled back.
    QFile::remove(file(tassFileName()));
    QFile::copy(QDir(m_shipped).filePath(tassFileName()), file(tassFileName()));
    g_cnComu->execute(QStringLiteral("INSERT INTO tasson (id, data_rilascio, tipo_tassonomia, tipo_bilancio, tipo_conto, "
                                     "descrizione, ordine, id_padre, operazione) VALUES (20300, '2009-02-16', 'C', 'O', 'P', 'x', 0, 0, 1)"));
    prompts.clear();
    prompts.answer(AnsOK);
    EXPECT_FALSE(spComTas::AggiTass());
    ASSERT_EQ(prompts.requests().size(), 2);
    EXPECT_EQ(prompts.requests()[1].icon, MsgIcon::Exclamation);
    EXPECT_TRUE(prompts.texts()[1].startsWith(QString::number(ErrDatabase) + QLatin1Char(' '))) << prompts.texts()[1].toStdString();
    EXPECT_EQ(elements2011(), 0);
    EXPECT_EQ(linksText(), before);
    EXPECT_FALSE(QFile::exists(file(defaultLinksFileName())));
    EXPECT_FALSE(QFile::exists(file(savedLinksFileName())));

    // The release file missing.
    QFile::remove(file(tassFileName()));
    prompts.clear();
    prompts.answer(AnsOK);
    EXPECT_FALSE(spComTas::AggiTass());
    EXPECT_EQ(prompts.texts().value(1), QStringLiteral("Il file per l'aggiornamento della Tassonomia è mancante."));
    EXPECT_EQ(elements2011(), 0);
}

TEST_P(TassUpdate, WithoutOldLinksTheReleaseStays) {
    UPDATE_OR_SKIP();
    g_cnComu->execute(QStringLiteral("DELETE FROM pdctas"));
    prompts.answer(AnsOK);
    EXPECT_FALSE(spComTas::AggiTass());
    EXPECT_EQ(prompts.texts().value(1), QStringLiteral("Manca la riclassificazione del PdC CEE\r\ndella versione precedente."));
    EXPECT_EQ(elements2011(), 827);
    EXPECT_FALSE(QFile::exists(file(defaultLinksFileName())));
    prompts.clear();
    EXPECT_TRUE(spComTas::AggiTass());
    EXPECT_TRUE(prompts.requests().isEmpty());
}

TEST_P(TassUpdate, DefaultLoadWithItsQuestions) {
    UPDATE_OR_SKIP();
    storeRelease2011();
    const QString shippedDef = QDir(m_shipped).filePath(defaultLinksFileName());
    const QString sample = linksText();

    // Missing file.
    spComTas::CariDefa();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Il file per la Tassonomia di Default è mancante.")});
    EXPECT_EQ(prompts.requests()[0].title, kDefault);
    QFile::copy(shippedDef, file(defaultLinksFileName()));

    // Yes to the copy, No to overwriting an existing saved file: nothing changes.
    QFile sav(file(savedLinksFileName()));
    sav.open(QIODevice::WriteOnly);
    sav.write("vecchio\n");
    sav.close();
    prompts.clear();
    prompts.answer(AnsYes).answer(AnsNo);
    spComTas::CariDefa();
    EXPECT_EQ(prompts.texts(), (QStringList{QStringLiteral("Vuoi salvare la tassonomia esistente?"),
                                            QStringLiteral("Il file di salvataggio esiste già. \r\nVuoi sovrascriverlo?"),
                                            QStringLiteral("Elaborazione Annullata.")}));
    EXPECT_EQ(linksText(), sample);
    EXPECT_EQ(readAll(file(savedLinksFileName())), QByteArray("vecchio\n"));

    // No to the copy: the links are replaced, the saved file keeps its content.
    prompts.clear();
    prompts.answer(AnsNo);
    spComTas::CariDefa();
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("Elaborazione terminata."));
    EXPECT_EQ(links(tassRelease2009()), 0);
    EXPECT_EQ(links(tassRelease2011()), 222);
    EXPECT_EQ(readAll(file(savedLinksFileName())), QByteArray("vecchio\n"));

    // Yes without a saved file: the current links are saved, then the default ones loaded.
    QFile::remove(file(savedLinksFileName()));
    g_cnComu->execute(QStringLiteral("DELETE FROM pdctas WHERE sezione = 3"));
    const QString current = linksText();
    prompts.clear();
    prompts.answer(AnsYes);
    spComTas::CariDefa();
    EXPECT_EQ(prompts.texts(), (QStringList{QStringLiteral("Vuoi salvare la tassonomia esistente?"),
                                            QStringLiteral("Elaborazione terminata.")}));
    EXPECT_EQ(QString::fromUtf8(readAll(file(savedLinksFileName()))), current);
    EXPECT_EQ(links(tassRelease2011()), 222);

    // An empty table: nothing asked.
    g_cnComu->execute(QStringLiteral("DELETE FROM pdctas"));
    prompts.clear();
    spComTas::CariDefa();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Elaborazione terminata.")});
    EXPECT_EQ(links(tassRelease2011()), 222);
}

TEST_P(TassUpdate, BadLinkFilesAreRefused) {
    UPDATE_OR_SKIP();
    storeRelease2011();
    const QString sample = linksText();
    struct Case {
        const char* content;
        const char* text;
    } cases[] = {
        {"", "Il file %1 non contiene collegamenti."},
        {"04/01/2011,9999,O,1,B,2,9,0,20016,+,\n",
         "Il file %1 non contiene collegamenti a voci del piano dei conti CEE."},
        {"04/01/2011,9999,O,1,B,2,1,0,123456,+,\n", "Il file %1 non è valido: alla riga 1 l'elemento 123456 non è nella Tassonomia."},
        {"16/02/2009,9999,O,1,B,2,1,0,20016,+,\n",
         "Il file %1 non è valido: alla riga 1 l'elemento 20016 è di un'altra versione della Tassonomia."},
        {"04/01/2011,9999,O,1,B,2,1,0,20016,+,x,\n", "Il file %1 non è valido: alla riga 1 ci sono 11 campi invece di 10."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        for (const QString& name : {defaultLinksFileName(), savedLinksFileName()}) {
            QFile f(file(name));
            f.open(QIODevice::WriteOnly);
            f.write(c.content);
            f.close();
            prompts.clear();
            if (name == defaultLinksFileName())
                spComTas::CariDefa();
            else
                spComTas::CariSalv();
            EXPECT_EQ(prompts.texts(),
                      QStringList{QString::fromUtf8(c.text).arg(name) + QStringLiteral("\r\nNessun collegamento è stato caricato.")});
            EXPECT_EQ(prompts.requests()[0].title, name == defaultLinksFileName() ? kDefault : kSaved);
            EXPECT_EQ(linksText(), sample);
        }
    }
}

// What the update writes the loads read back: a saved link whose item the chart has lost
// since is left out, the others are loaded, and the user is told which lines stayed out.
TEST_P(TassUpdate, ALinkWhoseItemTheChartLostIsLeftOut) {
    UPDATE_OR_SKIP();
    prompts.answer(AnsOK);
    ASSERT_TRUE(spComTas::AggiTass());
    // A B I 7 (other intangible assets) goes from the ordinary chart: its link of each
    // release stays in pdctas.sav, on the lines where the table returned it.
    const QStringList lines = QString::fromUtf8(readAll(file(savedLinksFileName()))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QList<int> lost;
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].mid(10).startsWith(QLatin1String(",9999,O,1,B,1,7,0,"))) lost << i + 1;
    ASSERT_EQ(lost.size(), 2);
    g_cnComu->execute(QStringLiteral("DELETE FROM pdccee WHERE anno = 9999 AND abbreviato = 'O' AND sezione = 1 "
                                     "AND titolo = 'B' AND sotto_titolo = 1 AND progressivo = 7"));
    g_cnComu->execute(QStringLiteral("DELETE FROM pdctas"));
    prompts.clear();
    spComTas::CariSalv();
    EXPECT_EQ(prompts.texts(),
              QStringList{QStringLiteral("Elaborazione terminata.\r\nNon sono stati caricati i collegamenti delle righe %1, %2 "
                                         "del file pdctas.sav: le voci non sono più nel piano dei conti CEE.")
                              .arg(lost[0])
                              .arg(lost[1])});
    EXPECT_EQ(links(tassRelease2009()) + links(tassRelease2011()), lines.size() - 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM pdctas WHERE abbreviato = 'O' AND sezione = 1 AND titolo = 'B' "
                                   "AND sotto_titolo = 1 AND progressivo = 7")),
              0);
}

// The update's link files take their names only after its commit: a refused commit leaves
// the database and the files as they were and no temporary behind; the temporaries an
// interrupted run left are removed, other files of the folder stay.
TEST_P(TassUpdate, LinkFilesFollowTheCommit) {
    UPDATE_OR_SKIP();
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write(defaultLinksFileName(), "vecchio\n");
    write(QStringLiteral("pdctas.def.tmp-Ab12Cd"), "interrotto\n");
    write(QStringLiteral("pdctas.sav.tmp-x9Y8z7"), "interrotto\n");
    write(QStringLiteral("pdctas.def.backup"), "copia dell'utente\n");
    const QString before = linksText();
    // A check that refuses the commit, deferred to it (the engines' own way).
    if (GetParam() == Backend::PostgreSQL) {
        g_cnComu->execute(QStringLiteral("CREATE OR REPLACE FUNCTION rifiuta_commit() RETURNS trigger LANGUAGE plpgsql AS "
                                         "'BEGIN RAISE EXCEPTION ''commit rifiutato''; END'"));
        g_cnComu->execute(QStringLiteral("CREATE CONSTRAINT TRIGGER rifiuta_commit AFTER INSERT ON pdctas DEFERRABLE "
                                         "INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION rifiuta_commit()"));
    } else {
        g_cnComu->execute(QStringLiteral("PRAGMA foreign_keys = ON"));
        g_cnComu->execute(QStringLiteral("CREATE TABLE rifiuto_padre (id INTEGER PRIMARY KEY)"));
        g_cnComu->execute(QStringLiteral("CREATE TABLE rifiuto (x INTEGER REFERENCES rifiuto_padre (id) DEFERRABLE "
                                         "INITIALLY DEFERRED)"));
        g_cnComu->execute(QStringLiteral("CREATE TRIGGER rifiuta_commit AFTER INSERT ON pdctas BEGIN "
                                         "INSERT INTO rifiuto VALUES (1); END"));
    }
    prompts.answer(AnsOK);
    EXPECT_FALSE(spComTas::AggiTass());
    ASSERT_EQ(prompts.requests().size(), 2);
    EXPECT_EQ(prompts.requests()[1].icon, MsgIcon::Exclamation);
    EXPECT_EQ(elements2011(), 0);
    EXPECT_EQ(linksText(), before);
    EXPECT_EQ(readAll(file(defaultLinksFileName())), QByteArray("vecchio\n"));
    EXPECT_FALSE(QFile::exists(file(savedLinksFileName())));
    EXPECT_EQ(QDir(m_home.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("pdctas.def"), QStringLiteral("pdctas.def.backup"), tassFileName()}));

    // Without the check the update completes and writes both files.
    if (GetParam() == Backend::PostgreSQL) {
        g_cnComu->execute(QStringLiteral("DROP TRIGGER rifiuta_commit ON pdctas"));
        g_cnComu->execute(QStringLiteral("DROP FUNCTION rifiuta_commit()"));
    } else {
        g_cnComu->execute(QStringLiteral("DROP TRIGGER rifiuta_commit"));
        g_cnComu->execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
    }
    prompts.clear();
    prompts.answer(AnsOK);
    EXPECT_TRUE(spComTas::AggiTass());
    EXPECT_EQ(elements2011(), 827);
    EXPECT_EQ(QString::fromUtf8(readAll(file(defaultLinksFileName()))), linksText());
    EXPECT_EQ(readAll(file(savedLinksFileName())), readAll(file(defaultLinksFileName())));
    EXPECT_EQ(QDir(m_home.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("pdctas.def"), QStringLiteral("pdctas.def.backup"), QStringLiteral("pdctas.sav"),
                           tassFileName()}));
}

// A program that ends between the update's commit and its files taking their names leaves
// the new release in the database and the old files (with its staging folder and the folder's
// lock, when it ended at the rename); the next update writes the files from the database,
// asking nothing, and removes what the program left.
TEST_P(TassUpdate, AKillBetweenCommitAndRenameIsMadeGoodByTheNextUpdate) {
    UPDATE_OR_SKIP();
    const auto all = [&] {
        return QDir(m_home.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    };
    const struct {
        const char* moment;
        const char* said; // what the program said last
        int temporaries;  // what it left
    } cases[] = {
        {"Salvataggio nuova classificazione in corso...",
         "ATTESA Salvataggio nuova classificazione in corso...", 0},
        {"rinomina", "RINOMINA ", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.moment);
        // The old release and files, as before the update.
        g_cnComu->execute(QStringLiteral("DELETE FROM pdctas WHERE data_rilascio = ?"), {tassRelease2011()});
        g_cnComu->execute(QStringLiteral("DELETE FROM tasson WHERE data_rilascio = ?"), {tassRelease2011()});
        QFile::remove(file(savedLinksFileName()));
        QFile old(file(defaultLinksFileName()));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("vecchio\n");
        old.close();
        QProcess holder;
        startHolder(holder, {QStringLiteral("aggiorna"), QString::fromUtf8(c.moment)});
        ASSERT_TRUE(endedAfter(holder, QString::fromUtf8(c.said)));
        // Committed, the files not written: what the program left.
        EXPECT_EQ(elements2011(), 827);
        EXPECT_EQ(links(tassRelease2011()), 222);
        EXPECT_EQ(readAll(file(defaultLinksFileName())), QByteArray("vecchio\n"));
        EXPECT_FALSE(QFile::exists(file(savedLinksFileName())));
        EXPECT_TRUE(QFile::exists(file(PendingLinksMarkName())));
        EXPECT_EQ(all().filter(QStringLiteral(".pdctas-")).size(), c.temporaries)
            << all().join(u' ').toStdString();

        prompts.clear();
        EXPECT_TRUE(spComTas::AggiTass());
        EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join(u'|').toStdString();
        EXPECT_EQ(QString::fromUtf8(readAll(file(defaultLinksFileName()))), linksText());
        EXPECT_EQ(readAll(file(savedLinksFileName())), readAll(file(defaultLinksFileName())));
        EXPECT_EQ(all().filter(QStringLiteral("pdctas")),
                  (QStringList{QStringLiteral("pdctas.def"), QStringLiteral("pdctas.sav")}));
    }
}

// The link files that another program is writing (in their staging folder, with its lock)
// stay while it lives: an update or a load of this program waits for it, or is refused with a
// message; once that program is gone, the next update removes them.
TEST_P(TassUpdate, ATemporaryGoesOnlyWithTheProgramThatWroteIt) {
    UPDATE_OR_SKIP();
    QProcess holder;
    startHolder(holder, {QStringLiteral("bozza")});
    ASSERT_TRUE(waitForLine(holder, QStringLiteral("BOZZA")));
    const auto temporaries = [&] {
        return QDir(m_home.path()).entryList({QStringLiteral(".pdctas-*")},
                                             QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    ASSERT_EQ(temporaries().size(), 2);

    // The update of this program: refused, the other's temporaries untouched.
    prompts.answer(AnsOK);
    EXPECT_FALSE(spComTas::AggiTass());
    EXPECT_EQ(prompts.texts(),
              (QStringList{QStringLiteral("E' necessario effettuare l'aggiornamento della Tassonomia"),
                           QStringLiteral("I file dei collegamenti della Tassonomia sono in scrittura da "
                                          "parte di un altro programma: riprovare al suo termine.")}));
    EXPECT_EQ(elements2011(), 0);
    EXPECT_EQ(temporaries().size(), 2);
    // With the release stored: the guard answers at once and leaves them.
    storeRelease2011();
    prompts.clear();
    EXPECT_TRUE(spComTas::AggiTass());
    EXPECT_TRUE(prompts.requests().isEmpty());
    EXPECT_EQ(temporaries().size(), 2);
    // The copy of the links that the default load offers: refused as well.
    EXPECT_THROW(WritLinkFiles({file(savedLinksFileName())}, LeggPdctas(*g_cnComu)), AppError);
    EXPECT_EQ(temporaries().size(), 2);

    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(kStationWaitMs));
    EXPECT_TRUE(spComTas::AggiTass());
    EXPECT_TRUE(temporaries().isEmpty());
    EXPECT_FALSE(QFile::exists(file(defaultLinksFileName())));
}

// The link files get the permissions of the user's other files (the umask): the update and
// the copy of the default load write them so, also over a file an earlier version left
// readable by its owner alone.
TEST_P(TassUpdate, LinkFilesHaveTheUsersPermissions) {
    UPDATE_OR_SKIP();
    const mode_t before = ::umask(022);
    const QFileDevice::Permissions usual =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QFile def(file(defaultLinksFileName()));
    ASSERT_TRUE(def.open(QIODevice::WriteOnly));
    def.close();
    ASSERT_EQ(permissions(def.fileName()), usual);
    prompts.answer(AnsOK);
    EXPECT_TRUE(spComTas::AggiTass());
    EXPECT_EQ(permissions(file(defaultLinksFileName())), usual);
    EXPECT_EQ(permissions(file(savedLinksFileName())), usual);

    ASSERT_TRUE(
        QFile::setPermissions(file(savedLinksFileName()), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    prompts.clear();
    prompts.answer(AnsYes).answer(AnsYes);
    spComTas::CariDefa();
    ::umask(before);
    EXPECT_EQ(prompts.texts().last(), QStringLiteral("Elaborazione terminata."));
    EXPECT_EQ(permissions(file(savedLinksFileName())), usual);
}

// A named pipe in the place of a file the update or a load reads (the lock of the link files,
// the release, the link files) is told, not waited on (the program would hang until something
// wrote to it); nothing is stored.
TEST_P(TassUpdate, APipeInPlaceOfAFileIsToldNotWaitedOn) {
    UPDATE_OR_SKIP();
    const QString before = linksText();
    const QString pipe = QStringLiteral("non è un file ordinario, ma una pipe con nome.");
    const struct Road {
        QString file;
        std::function<void()> run;
        QStringList said;
    } roads[] = {
        // The lock of the link files, which the update reads when it finds one.
        {QStringLiteral(".pdctas.lock"), [] { EXPECT_FALSE(spComTas::AggiTass()); },
         {QStringLiteral("E' necessario effettuare l'aggiornamento della Tassonomia"),
          QStringLiteral("Il file %1 non si può usare: ").arg(QDir(os::programFolder()).filePath(QStringLiteral(".pdctas.lock"))) +
              pipe}},
        {tassFileName(), [] { EXPECT_FALSE(spComTas::AggiTass()); },
         {QStringLiteral("E' necessario effettuare l'aggiornamento della Tassonomia"),
          QStringLiteral("Il file tasson.agg non si può leggere: ") + pipe +
              QStringLiteral("\r\nLa Tassonomia non è stata aggiornata.")}},
        {defaultLinksFileName(), [] { spComTas::CariDefa(); },
         {QStringLiteral("Il file pdctas.def non si può leggere: ") + pipe +
          QStringLiteral("\r\nNessun collegamento è stato caricato.")}},
        {savedLinksFileName(), [] { spComTas::CariSalv(); },
         {QStringLiteral("Il file pdctas.sav non si può leggere: ") + pipe +
          QStringLiteral("\r\nNessun collegamento è stato caricato.")}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.file.toStdString());
        const FifoWatch watch(file(road.file));
        ASSERT_TRUE(watch.made());
        prompts.clear();
        if (road.file == tassFileName() || road.file.endsWith(QStringLiteral(".lock")))
            prompts.answer(AnsOK); // the update, offered
        road.run();
        EXPECT_FALSE(watch.opened()) << "the pipe was opened to read";
        EXPECT_EQ(prompts.texts(), road.said);
        EXPECT_EQ(elements2011(), 0);
        EXPECT_EQ(linksText(), before);
    }
}

// A symbolic link in the place of the link files' lock (to another program's lock file, or to
// nothing) is told as a link, not as the lock of a program at work nor in the system's words;
// nothing is stored, and what it names stays as it was (or is not made).
TEST_P(TassUpdate, ALinkInPlaceOfTheLockIsToldAsALink) {
    UPDATE_OR_SKIP();
    const QString before = linksText();
    const QString lock = file(QStringLiteral(".pdctas.lock"));
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("blocco"));
    for (const bool dangling : {true, false}) {
        SCOPED_TRACE(dangling ? "to nothing" : "to a lock file");
        QFile::remove(target);
        if (!dangling) {
            QFile f(target);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("4242\nferlano\naltro-computer\n");
        }
        ASSERT_TRUE(QFile::link(target, lock));
        prompts.clear();
        prompts.answer(AnsOK); // the update, offered
        EXPECT_FALSE(spComTas::AggiTass());
        EXPECT_EQ(prompts.texts(),
                  (QStringList{QStringLiteral("E' necessario effettuare l'aggiornamento della Tassonomia"),
                               QStringLiteral("Il file %1 non si può usare: al posto del file c'è un collegamento simbolico.")
                                   .arg(QDir(os::programFolder()).filePath(QStringLiteral(".pdctas.lock")))}));
        EXPECT_EQ(readAll(target), dangling ? QByteArray() : QByteArray("4242\nferlano\naltro-computer\n"));
        EXPECT_EQ(QFileInfo::exists(target), !dangling);
        EXPECT_EQ(elements2011(), 0);
        EXPECT_EQ(linksText(), before);
        QFile::remove(lock);
    }
}

// The link files are written in the place of links that stand where they go: each link is
// replaced, its target (elsewhere) stays as it was; each file is on the disk (synced, then
// named, then its folder synced) before the update is told done.
TEST_P(TassUpdate, LinkFilesReplaceLinksInTheirPlace) {
    UPDATE_OR_SKIP();
    QTemporaryDir elsewhere;
    for (const QString& name : {defaultLinksFileName(), savedLinksFileName()}) {
        QFile target(elsewhere.filePath(name));
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write("altrove\n");
        target.close();
        ASSERT_TRUE(QFile::link(target.fileName(), file(name)));
    }
    prompts.answer(AnsOK);
    DiskCallsLog disk;
    EXPECT_TRUE(spComTas::AggiTass());
    for (const QString& name : {defaultLinksFileName(), savedLinksFileName()}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(disk.writtenDurably(file(name)));
        EXPECT_EQ(readAll(elsewhere.filePath(name)), QByteArray("altrove\n"));
        EXPECT_FALSE(QFileInfo(file(name)).isSymLink());
        EXPECT_EQ(QString::fromUtf8(readAll(file(name))), linksText());
    }
}

// The update's disk calls fail in turn (the mark's, written inside its transaction, then each
// link file's writing and its taking its name, and their folder's sync): each link file holds
// its old links or the new ones, both files the same unless the words say which one changed;
// a failure before the commit leaves the release unstored; after it the update is told stored
// and done (its window opens), the files due at the next start; and the box says what the
// folder holds, the system's words last. A folder in the place of pdctas.sav: neither file
// changes, told so.
TEST_P(TassUpdate, EachFailedDiskCallOfTheLinkFilesLeavesBothOrSaysWhich) {
    UPDATE_OR_SKIP();
    const auto reset = [&] {
        g_cnComu->execute(QStringLiteral("DELETE FROM pdctas WHERE data_rilascio = ?"), {tassRelease2011()});
        g_cnComu->execute(QStringLiteral("DELETE FROM tasson WHERE data_rilascio = ?"), {tassRelease2011()});
        QFile::remove(file(PendingLinksMarkName()));
        for (const QString& name : {defaultLinksFileName(), savedLinksFileName()}) {
            QFile old(file(name));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("vecchio\n");
        }
        prompts.clear();
        prompts.answer(AnsOK);
    };
    ASSERT_NO_FATAL_FAILURE(reset());
    QStringList calls;
    {
        DiskCallsLog disk;
        ASSERT_TRUE(spComTas::AggiTass());
        calls = disk.lines();
    }
    const QByteArray fresh = readAll(file(defaultLinksFileName()));
    // The mark (synced, named, its folder synced), each file written whole and synced where it
    // waits (that folder needs no sync of its own), both renamed in place, their folder synced;
    // the staging folder removed.
    ASSERT_EQ(calls.size(), 3 + 2 + 3 + 1) << calls.join(u'\n').toStdString();
    const QString detail = QStringLiteral("\nDettaglio: Input/output error");
    for (qsizetype k = 0; k < calls.size(); ++k) {
        SCOPED_TRACE(calls[k].toStdString());
        ASSERT_NO_FATAL_FAILURE(reset());
        bool done = false;
        {
            DiskCallsLog disk;
            qsizetype made = 0;
            disk.failWhen([&made, k](const QString&) { return made++ == k; });
            done = spComTas::AggiTass();
        }
        const QByteArray def = readAll(file(defaultLinksFileName())), sav = readAll(file(savedLinksFileName()));
        for (const QByteArray& f : {def, sav}) EXPECT_TRUE(f == fresh || f == "vecchio\n");
        const QString box = prompts.texts().value(1);
        EXPECT_EQ(prompts.texts().size(), 2) << prompts.texts().join(u'|').toStdString();
        // The staging folder that could not be removed, once both files are in place: it stays
        // with its lock file, unheld, and the next start removes both.
        if (calls[k].startsWith(QStringLiteral("rmdir ") + file(QStringLiteral(".pdctas-")))) {
            EXPECT_TRUE(done);
            EXPECT_EQ(box, QStringLiteral("Elaborazione terminata."));
            EXPECT_EQ(def, fresh);
            EXPECT_EQ(sav, fresh);
            EXPECT_FALSE(QFile::exists(file(PendingLinksMarkName())));
            const auto left = [&] {
                return QDir(m_home.path()).entryList({QStringLiteral(".pdctas-*")},
                                                     QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
            };
            ASSERT_EQ(left().size(), 2) << left().join(u' ').toStdString();
            EXPECT_TRUE(QFileInfo(file(left()[0])).isDir());
            EXPECT_EQ(left()[1], left()[0] + QStringLiteral(".lock"));
            EXPECT_TRUE(CompleteLinkFiles(*g_cnComu).isEmpty());
            EXPECT_EQ(left(), QStringList());
            continue;
        }
        EXPECT_TRUE(box.endsWith(detail)) << box.toStdString();
        if (k < 3) {
            // The mark inside the transaction: nothing stored, both files as they were.
            EXPECT_FALSE(done);
            EXPECT_EQ(elements2011(), 0);
            EXPECT_FALSE(QFile::exists(file(PendingLinksMarkName())));
        } else {
            EXPECT_EQ(elements2011(), 827);
            EXPECT_TRUE(done) << "the update is stored";
            if (def != fresh || sav != fresh)
                EXPECT_TRUE(box.contains(
                    QStringLiteral("\r\nLa Tassonomia è stata aggiornata: i file dei collegamenti "
                                   "(pdctas.def, pdctas.sav) verranno scritti di nuovo al "
                                   "prossimo avvio")))
                    << box.toStdString();
        }
        if (def == fresh && sav == fresh) {
            EXPECT_TRUE(done);
            EXPECT_EQ(box, QStringLiteral("Elaborazione terminata.\r\nI file pdctas.def e pdctas.sav sono stati scritti, ma "
                                          "il disco non ha confermato di averli registrati (il disco ha dato un errore): "
                                          "un'interruzione di corrente potrebbe annullarne la scrittura.\r\nAl prossimo "
                                          "avvio verranno scritti di nuovo.") +
                               detail);
        } else if (def == fresh) {
            EXPECT_TRUE(box.contains(QStringLiteral("Il file pdctas.sav non si può scrivere: il disco ha dato un errore. Il "
                                                    "file pdctas.def è stato scritto, il file pdctas.sav non è stato "
                                                    "modificato.")))
                << box.toStdString();
        } else {
            EXPECT_EQ(sav, QByteArray("vecchio\n"));
            if (k >= 3)
                EXPECT_TRUE(box.contains(QStringLiteral(": il disco ha dato un errore. I file pdctas.def e pdctas.sav non "
                                                        "sono stati modificati.")))
                    << box.toStdString();
        }
        // After the commit the mark stays, and the next start writes the files.
        if (k >= 3) {
            EXPECT_TRUE(QFile::exists(file(PendingLinksMarkName())));
            EXPECT_TRUE(CompleteLinkFiles(*g_cnComu).isEmpty());
            EXPECT_EQ(readAll(file(defaultLinksFileName())), fresh);
            EXPECT_EQ(readAll(file(savedLinksFileName())), fresh);
            EXPECT_FALSE(QFile::exists(file(PendingLinksMarkName())));
        }
        EXPECT_EQ(QDir(m_home.path()).entryList({QStringLiteral(".pdctas-*")}, QDir::AllEntries | QDir::Hidden),
                  QStringList());
    }

    ASSERT_NO_FATAL_FAILURE(reset());
    ASSERT_TRUE(QFile::remove(file(savedLinksFileName())));
    ASSERT_TRUE(QDir().mkdir(file(savedLinksFileName())));
    EXPECT_TRUE(spComTas::AggiTass()) << "the update is stored";
    EXPECT_EQ(readAll(file(defaultLinksFileName())), QByteArray("vecchio\n"));
    EXPECT_TRUE(QFileInfo(file(savedLinksFileName())).isDir());
    EXPECT_TRUE(prompts.texts().value(1).contains(QStringLiteral(
        "Il file pdctas.sav non si può scrivere: al posto del file c'è una cartella. I file pdctas.def e "
        "pdctas.sav non sono stati modificati.\r\nLa Tassonomia è stata aggiornata: ")))
        << prompts.texts().join(u'|').toStdString();
    EXPECT_TRUE(prompts.texts().value(1).endsWith(QStringLiteral("\nDettaglio: Is a directory")));
}

TEST_P(TassUpdate, SavedLoad) {
    UPDATE_OR_SKIP();
    storeRelease2011();
    spComTas::CariSalv();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Il file per la Tassonomia salvata è mancante.")});
    EXPECT_EQ(prompts.requests()[0].title, kSaved);
    // Links of both releases, one without a sign ("0" in an older file).
    QFile f(file(savedLinksFileName()));
    f.open(QIODevice::WriteOnly);
    f.write("16/02/2009,9999,O,1,B,2,1,0,16,+,\r\n04/01/2011,9999,O,1,B,2,1,0,20016,0,\r\n");
    f.close();
    prompts.clear();
    spComTas::CariSalv();
    EXPECT_EQ(prompts.texts(), QStringList{QStringLiteral("Elaborazione terminata.")});
    EXPECT_EQ(linksText(), QStringLiteral("16/02/2009,9999,O,1,B,2,1,0,16,+,\n04/01/2011,9999,O,1,B,2,1,0,20016,,\n"));
}

// Two stations, each with a program folder of its own, on one common database: the other
// station (a second process) updates the release; this one still has the shipped default
// links, of the new release only. Its start writes its files from the database, and so
// does a default load before it reads its file: the load keeps the links of both releases.
TEST_P(TassUpdate, AnotherStationsUpdateReachesThisStationsLinkFiles) {
    UPDATE_OR_SKIP();
    const QString shippedDef = QDir(m_shipped).filePath(defaultLinksFileName());
    ASSERT_TRUE(QFile::copy(shippedDef, file(defaultLinksFileName())));
    const QByteArray updated = anotherStationUpdates();
    const int old = links(tassRelease2009());
    ASSERT_GT(old, 0);
    ASSERT_EQ(links(tassRelease2011()), 222);
    ASSERT_EQ(updated.count('\n'), old + 222);

    // The start of this station.
    CompleteLinkFiles(*g_cnComu);
    EXPECT_EQ(readAll(file(defaultLinksFileName())), updated);
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join(u'|').toStdString();

    // A station that started before the update keeps the shipped file until its default load.
    ASSERT_TRUE(QFile::remove(file(defaultLinksFileName())));
    ASSERT_TRUE(QFile::copy(shippedDef, file(defaultLinksFileName())));
    prompts.answer(AnsNo);
    spComTas::CariDefa();
    EXPECT_EQ(prompts.texts(), (QStringList{QStringLiteral("Vuoi salvare la tassonomia esistente?"),
                                            QStringLiteral("Elaborazione terminata.")}));
    EXPECT_EQ(links(tassRelease2009()), old);
    EXPECT_EQ(links(tassRelease2011()), 222);
    EXPECT_EQ(readAll(file(defaultLinksFileName())), updated);

    // A default file of one release that the database no longer links in full is the
    // user's choice: it is loaded as it stands.
    g_cnComu->execute(QStringLiteral("DELETE FROM pdctas WHERE data_rilascio = ?"), {tassRelease2011()});
    ASSERT_TRUE(QFile::remove(file(defaultLinksFileName())));
    ASSERT_TRUE(QFile::copy(shippedDef, file(defaultLinksFileName())));
    prompts.clear();
    prompts.answer(AnsNo);
    spComTas::CariDefa();
    EXPECT_EQ(prompts.texts().value(1), QStringLiteral("Elaborazione terminata."));
    EXPECT_EQ(links(tassRelease2009()), 0);
    EXPECT_EQ(links(tassRelease2011()), 222);
}

// The saved links are the user's copy: another station's update (a second process with a
// program folder of its own) reaches this station's default links at its start and at the
// guard, never the links the user saved ("Vuoi salvare la tassonomia esistente?" Sì). A load
// of saved links that lack a release the archives link asks first: No leaves everything as
// it was, Yes loads the file as it stands.
TEST_P(TassUpdate, AnotherStationsUpdateLeavesTheUsersSavedLinks) {
    UPDATE_OR_SKIP();
    // This station: default links of the old release; the user changes a sign, then loads
    // the default links saving the ones in use.
    WritLinkFiles({file(defaultLinksFileName())}, LeggPdctas(*g_cnComu));
    g_cnComu->execute(QStringLiteral("UPDATE pdctas SET operazione = '-' WHERE abbreviato = 'O' AND sezione = 2 "
                                     "AND titolo = 'D' AND progressivo = 7"));
    const QString users = linksText();
    prompts.answer(AnsYes);
    spComTas::CariDefa();
    ASSERT_EQ(prompts.texts(), (QStringList{QStringLiteral("Vuoi salvare la tassonomia esistente?"),
                                            QStringLiteral("Elaborazione terminata.")}));
    const QByteArray saved = readAll(file(savedLinksFileName()));
    ASSERT_EQ(QString::fromUtf8(saved), users);

    const QByteArray updated = anotherStationUpdates();
    ASSERT_FALSE(updated.isEmpty());
    const QString both = linksText();
    ASSERT_EQ(links(tassRelease2011()), 222);

    // The start of this station, then the guard of "Carica Riclassificazione Salvata".
    prompts.clear();
    CompleteLinkFiles(*g_cnComu);
    EXPECT_TRUE(spComTas::AggiTass());
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join(u'|').toStdString();
    EXPECT_EQ(readAll(file(defaultLinksFileName())), updated);
    EXPECT_EQ(readAll(file(savedLinksFileName())), saved);

    const QString asked = QStringLiteral(
        "Il file pdctas.sav non ha i collegamenti della Tassonomia Ver. 2011-01-04, che gli archivi hanno: "
        "caricandolo, le voci del P.d.C. CEE restano senza collegamenti a quella versione.\r\n"
        "Vuoi caricarlo ugualmente?");
    prompts.answer(AnsNo);
    spComTas::CariSalv();
    EXPECT_EQ(prompts.texts(), (QStringList{asked, QStringLiteral("Elaborazione Annullata.")}));
    ASSERT_EQ(prompts.requests().size(), 2);
    EXPECT_EQ(prompts.requests()[0].title, kSaved);
    EXPECT_EQ(prompts.requests()[0].icon, MsgIcon::Question);
    EXPECT_EQ(prompts.requests()[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(linksText(), both);

    prompts.clear();
    prompts.answer(AnsYes);
    spComTas::CariSalv();
    EXPECT_EQ(prompts.texts(), (QStringList{asked, QStringLiteral("Elaborazione terminata.")}));
    EXPECT_EQ(linksText(), users);
    EXPECT_EQ(readAll(file(savedLinksFileName())), saved);
}

// An archive that stored the release from an earlier tasson.agg: the guard adds the rows of
// the folder's file it lacks, matched by id, and changes no stored row; the shipped default
// links, which name the added elements, are then accepted. Two stations on one database,
// each with its folder, at once and one after the other: each answers true without a word.
TEST_P(TassUpdate, AReleaseStoredFromAnEarlierFileTakesTheRowsItLacks) {
    UPDATE_OR_SKIP();
    storeRelease2011();
    const QVector<TassElement> shipped = LeggTassFile(file(tassFileName()));
    const auto earlier = [&] {
        g_cnComu->execute(QStringLiteral("DELETE FROM tasson WHERE id IN (20826, 20827)"));
        // A stored row that differs from the file stays as it is.
        g_cnComu->execute(QStringLiteral("UPDATE tasson SET ordine = 4242 WHERE id = 20002"));
        ASSERT_EQ(elements2011(), shipped.size() - 2);
    };
    const auto rowsOf = [&](const QString& where) {
        QStringList out;
        db::Recordset rs = g_cnComu->openRecordset(
            QStringLiteral("SELECT id, data_rilascio, tipo_tassonomia, tipo_bilancio, tipo_conto, descrizione, ordine, "
                           "id_padre, operazione FROM tasson WHERE ") + where + QStringLiteral(" ORDER BY id"));
        for (; !rs.eof(); rs.moveNext()) {
            QStringList f;
            for (int i = 0; i < 9; ++i) f << rs.value(i).toString().trimmed();
            out << f.join(u',');
        }
        return out;
    };
    QStringList added;
    for (const TassElement& e : shipped)
        if (e.id == 20826 || e.id == 20827)
            added << QStringList{QString::number(e.id), e.data_rilascio.toString(Qt::ISODate), e.tipo_tassonomia,
                                 e.tipo_bilancio, e.tipo_conto, e.descrizione, QString::number(e.ordine),
                                 QString::number(e.id_padre), QString::number(e.operazione)}
                         .join(u',');
    ASSERT_EQ(added.size(), 2);

    earlier();
    const QStringList before = rowsOf(QStringLiteral("id NOT IN (20826, 20827)"));
    ASSERT_TRUE(QFile::copy(QDir(m_shipped).filePath(defaultLinksFileName()), file(defaultLinksFileName())));
    EXPECT_TRUE(spComTas::AggiTass());
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join(u'|').toStdString();
    EXPECT_EQ(elements2011(), shipped.size());
    EXPECT_EQ(rowsOf(QStringLiteral("id IN (20826, 20827)")), added);
    EXPECT_EQ(rowsOf(QStringLiteral("id NOT IN (20826, 20827)")), before);
    EXPECT_TRUE(waitTexts.isEmpty()) << waitTexts.join(u'|').toStdString();

    // The default load of the shipped file.
    prompts.answer(AnsNo);
    spComTas::CariDefa();
    EXPECT_EQ(prompts.texts(), (QStringList{QStringLiteral("Vuoi salvare la tassonomia esistente?"),
                                            QStringLiteral("Elaborazione terminata.")}));
    EXPECT_EQ(links(tassRelease2011()), 222);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM pdctas WHERE id_tasson = 20826 AND titolo = 'A' AND sezione = 1")), 1);

    // Other stations, each with its own folder and the same tasson.agg.
    QTemporaryDir other, third;
    for (const QTemporaryDir* d : {&other, &third})
        ASSERT_TRUE(QFile::copy(file(tassFileName()), d->filePath(tassFileName())));
    // A station's update: ended well, nothing shown.
    const auto updatedWell = [](QProcess& p) {
        const QString said = finishStation(p);
        EXPECT_TRUE(said.contains(QStringLiteral("VERO")) && !said.contains(QStringLiteral("MESSAGGIO")))
            << said.toStdString();
    };
    const auto expectComplete = [&] {
        EXPECT_EQ(rowsOf(QStringLiteral("id IN (20826, 20827)")), added);
        EXPECT_EQ(rowsOf(QStringLiteral("id NOT IN (20826, 20827)")), before);
    };

    // One after the other: another station's guard, then this one's.
    earlier();
    prompts.clear();
    {
        QProcess holder;
        fer::test::startHolder(holder, m_archives->commonParams(), other.path(), {QStringLiteral("aggiorna")});
        updatedWell(holder);
    }
    EXPECT_TRUE(spComTas::AggiTass());
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join(u'|').toStdString();
    expectComplete();

    // At once: on the server two stations held before their inserts until both wait; on a
    // file this station and another started together.
    earlier();
    prompts.clear();
    if (GetParam() == Backend::PostgreSQL) {
        Gate gate(*g_cnComu, QStringLiteral("tasson"), QStringLiteral("INSERT"));
        QProcess a, b;
        fer::test::startHolder(a, m_archives->commonParams(), other.path(), {QStringLiteral("aggiorna")});
        fer::test::startHolder(b, m_archives->commonParams(), third.path(), {QStringLiteral("aggiorna")});
        const int waiting = gate.openWhenWaiting(
            2, [&] { return a.state() != QProcess::NotRunning && b.state() != QProcess::NotRunning; });
        updatedWell(a);
        updatedWell(b);
        EXPECT_EQ(waiting, 2) << "both stations were waiting at the same moment";
    } else {
        QProcess holder;
        fer::test::startHolder(holder, m_archives->commonParams(), other.path(), {QStringLiteral("aggiorna")});
        ASSERT_TRUE(holder.waitForStarted(kStationWaitMs));
        EXPECT_TRUE(spComTas::AggiTass());
        updatedWell(holder);
        EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join(u'|').toStdString();
    }
    expectComplete();
}

// With the release stored, a bad tasson.agg in the folder is told by the guard, which adds
// nothing and still answers true: the stored release serves.
TEST_P(TassUpdate, ABadReleaseFileBesideAStoredReleaseIsToldAndAddsNothing) {
    UPDATE_OR_SKIP();
    storeRelease2011();
    g_cnComu->execute(QStringLiteral("DELETE FROM tasson WHERE id IN (20826, 20827)"));
    const int stored = elements2011();
    QFile agg(file(tassFileName()));
    ASSERT_TRUE(agg.open(QIODevice::Append));
    agg.write("20828,04/01/2011,P,O,P,Voce,36,20002,\r\n");
    agg.close();
    EXPECT_TRUE(spComTas::AggiTass());
    ASSERT_EQ(prompts.requests().size(), 1);
    EXPECT_EQ(prompts.requests()[0].title, kUpdate);
    EXPECT_TRUE(prompts.texts()[0].endsWith(
        QStringLiteral("Il file tasson.agg non è valido: alla riga 828 ci sono 8 campi invece di 9.\r\n"
                       "La Tassonomia non è stata completata.")))
        << prompts.texts()[0].toStdString();
    EXPECT_EQ(elements2011(), stored);
}

// The start of the program, on the archives that a program killed between the update's
// commit and its files left: the files are written from the database before the company
// is chosen, and nothing is asked.
class TassStart : public ShellTest {
protected:
    void SetUp() override {
        m_shipped = os::programFolder();
        ShellTest::SetUp();
    }
    QString m_shipped;
};

TEST_F(TassStart, TheNextStartWritesTheFilesOfAnUpdateThatEndedBeforeThem) {
    FER_ARCHIVES(a, Backend::SQLite);
    sample::writeChart(a.comune());
    sample::writeTaxonomy2009(a.comune());
    ASSERT_TRUE(QFile::copy(QDir(m_shipped).filePath(tassFileName()), QDir(home()).filePath(tassFileName())));
    QProcess holder;
    // Ended as its first file written whole was about to take its name: its staging folder and
    // the folder's lock stay.
    startHolder(holder, a.commonParams(), home(), {QStringLiteral("aggiorna"), QStringLiteral("rinomina")});
    ASSERT_TRUE(endedAfter(holder, QStringLiteral("RINOMINA ")));
    ASSERT_FALSE(QFile::exists(QDir(home()).filePath(defaultLinksFileName())));
    const auto leftBehind = [&] {
        return QDir(home()).entryList({QStringLiteral(".pdctas-*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    ASSERT_EQ(leftBehind().size(), 2);

    writeCfg({QStringLiteral("0"), a.folder(), QStringLiteral("/orve/"),
              QDir(home()).filePath(QStringLiteral("documenti")), QStringLiteral("Studio Rossi"),
              QStringLiteral("Pavia"), QStringLiteral("mario"), QString(), QString()});
    QString atChoice;
    ShellRoutines::setSeleDitt([&] {
        atChoice = QString::fromUtf8(readAll(QDir(home()).filePath(defaultLinksFileName())));
        g_cDit = QStringLiteral("001");
        g_Annc = QStringLiteral("2025");
    });
    Main();
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join(u'|').toStdString();
    QString links;
    for (const TassLink& l : LeggPdctas(*g_cnComu))
        links += LinkLine(l) + QLatin1Char('\n');
    EXPECT_TRUE(links.contains(QStringLiteral("04/01/2011,")));
    EXPECT_EQ(atChoice, links);
    EXPECT_EQ(QString::fromUtf8(readAll(QDir(home()).filePath(savedLinksFileName()))), links);
    EXPECT_FALSE(QFile::exists(QDir(home()).filePath(PendingLinksMarkName())));
    EXPECT_TRUE(leftBehind().isEmpty());
}

// The start on archives that stored the release from an earlier tasson.agg: the rows of the
// folder's file they lack are there before the company is chosen, and nothing is asked.
TEST_F(TassStart, TheStartAddsTheRowsOfTheReleaseFileTheArchiveLacks) {
    FER_ARCHIVES(a, Backend::SQLite);
    sample::writeChart(a.comune());
    sample::writeTaxonomy2009(a.comune());
    const QString agg = QDir(home()).filePath(tassFileName());
    ASSERT_TRUE(QFile::copy(QDir(m_shipped).filePath(tassFileName()), agg));
    const QVector<TassElement> shipped = LeggTassFile(agg);
    for (const TassElement& e : shipped)
        if (e.id != 20826 && e.id != 20827)
            a.comune().execute(QStringLiteral("INSERT INTO tasson (id, data_rilascio, tipo_tassonomia, tipo_bilancio, "
                                              "tipo_conto, descrizione, ordine, id_padre, operazione) "
                                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                               {e.id, e.data_rilascio, e.tipo_tassonomia, e.tipo_bilancio, e.tipo_conto,
                                e.descrizione, e.ordine, e.id_padre, e.operazione});
    writeCfg({QStringLiteral("0"), a.folder(), QStringLiteral("/orve/"),
              QDir(home()).filePath(QStringLiteral("documenti")), QStringLiteral("Studio Rossi"),
              QStringLiteral("Pavia"), QStringLiteral("mario"), QString(), QString()});
    QStringList atChoice;
    ShellRoutines::setSeleDitt([&] {
        db::Recordset rs = g_cnComu->openRecordset(
            QStringLiteral("SELECT descrizione FROM tasson WHERE id IN (20826, 20827) ORDER BY id"));
        for (; !rs.eof(); rs.moveNext()) atChoice << rs.value(0).toString().trimmed();
        atChoice << g_cnComu->openRecordset(QStringLiteral("SELECT COUNT(*) FROM tasson WHERE data_rilascio = ?"),
                                            {tassRelease2011()})
                        .value(0)
                        .toString();
        g_cDit = QStringLiteral("001");
        g_Annc = QStringLiteral("2025");
    });
    Main();
    EXPECT_TRUE(prompts.requests().isEmpty()) << prompts.texts().join(u'|').toStdString();
    EXPECT_EQ(atChoice, (QStringList{QStringLiteral("CreditiVersoSociVersamentiAncoraDovutiParteDaRichiamare"),
                                     QStringLiteral("CreditiVersoSociVersamentiAncoraDovutiParteDaRichiamare"),
                                     QString::number(shipped.size())}));
}

} // namespace
} // namespace fer::test
