// The taxonomy files: the release and the default links that come with the program, the
// release and links of the sample, and the reader's checks and encodings.
#include "chart/spComTas.h"
#include "generator/Sample.h"
#include "platform/os/ProgramFolder.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>

namespace fer::test {
namespace {

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

QString problem(const std::function<void()>& read) {
    try {
        read();
    } catch (const LinkFileError& e) {
        return e.text;
    }
    return QString();
}

void insertElements(db::Connection& cn, const QVector<TassElement>& elements) {
    for (const TassElement& e : elements)
        cn.execute(QStringLiteral("INSERT INTO tasson (id, data_rilascio, tipo_tassonomia, tipo_bilancio, tipo_conto, "
                                  "descrizione, ordine, id_padre, operazione) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {e.id, e.data_rilascio, e.tipo_tassonomia, e.tipo_bilancio, e.tipo_conto, e.descrizione, e.ordine,
                    e.id_padre, e.operazione});
}

TEST(TassData, ShippedReleaseHoldsEveryTree) {
    const QVector<TassElement> release = LeggTassFile(os::programFile(tassFileName()));
    QMap<QString, int> trees;
    QSet<QString> names;
    for (const TassElement& e : release) {
        trees[e.tipo_tassonomia + e.tipo_bilancio + e.tipo_conto] += 1;
        EXPECT_LE(e.descrizione.size(), 150);
        if (e.tipo_tassonomia == QLatin1String("P")) {
            const QString key = e.tipo_bilancio + e.tipo_conto + e.descrizione;
            EXPECT_FALSE(names.contains(key)) << e.descrizione.toStdString();
            names.insert(key);
        }
    }
    for (const char* t : {"POP", "POE", "POO", "PAP", "PAE", "PAO", "PSP", "COP", "COE", "COO", "CAP", "CAE", "CSP"})
        EXPECT_GT(trees.value(QString::fromLatin1(t)), 0) << t;
    // The 2009 release of the sample has the same trees with the same letters.
    const QVector<TassElement> old =
        LeggTassFile(QStringLiteral(":/ferlano/sample/tasson-2009-02-16.agg"), tassRelease2009());
    EXPECT_EQ(old.size(), release.size());
}

// Receivables and payables: the item is linked to the total of its two maturities, which
// stand beside that total under the item's header, in the tree of reported elements, and are
// its addends (sign 1) in the tree of totals; the abridged chart's balance-sheet items name
// the compact form's elements, its income statement the abridged form's, the ordinary chart
// the ordinary form's. Both the shipped release and the sample's.
TEST(TassData, LinksNameTheFormsTreesAndReceivablesSplitByMaturity) {
    const struct {
        QString elements, links;
        QDate release;
    } releases[] = {
        {os::programFile(tassFileName()), os::programFile(defaultLinksFileName()), tassRelease2011()},
        {QStringLiteral(":/ferlano/sample/tasson-2009-02-16.agg"), QStringLiteral(":/ferlano/sample/pdctas-2009-02-16.def"),
         tassRelease2009()},
    };
    const QStringList tails{QStringLiteral("EsigibiliEntroEsercizioSuccessivo"), QStringLiteral("EsigibiliOltreEsercizioSuccessivo")};
    for (const auto& r : releases) {
        QHash<qint32, TassElement> byId;
        QHash<QString, qint32> reported, totals; // tree letters + name -> id
        for (const TassElement& e : LeggTassFile(r.elements, r.release)) {
            byId.insert(e.id, e);
            (e.tipo_tassonomia == QLatin1String("P") ? reported : totals)
                .insert(e.tipo_bilancio + e.tipo_conto + e.descrizione, e.id);
        }
        int split = 0;
        for (const TassLink& l : LeggLinkFile(r.links)) {
            const QString item = QStringLiteral("%1 %2 %3 %4 %5 %6").arg(*l.abbreviato).arg(*l.sezione).arg(*l.titolo)
                                     .arg(*l.sotto_titolo).arg(*l.progressivo).arg(*l.sub_progressivo);
            const TassElement e = byId.value(*l.id_tasson);
            const QString form = *l.abbreviato == QLatin1String("O") ? QStringLiteral("O")
                                 : *l.sezione < 3                     ? QStringLiteral("S")
                                                                      : QStringLiteral("A");
            EXPECT_EQ(e.tipo_tassonomia + e.tipo_bilancio + e.tipo_conto,
                      QStringLiteral("P") + form + (*l.sezione < 3 ? QStringLiteral("P") : QStringLiteral("E")))
                << item.toStdString();
            const bool receivable = (*l.sezione == 1 && *l.titolo == QLatin1String("C") && *l.sotto_titolo == 2) ||
                                    (*l.sezione == 2 && *l.titolo == QLatin1String("D")) ||
                                    (*l.sezione == 1 && *l.titolo == QLatin1String("B") && *l.sotto_titolo == 3 &&
                                     *l.progressivo == (*l.abbreviato == QLatin1String("O") ? 2 : 1));
            // the items themselves, not their groups (C II, D, B III 2 of the ordinary chart)
            const bool item_ = *l.abbreviato == QLatin1String("A") ||
                               (*l.titolo == QLatin1String("B") ? *l.sub_progressivo > 0 : *l.progressivo > 0);
            if (!receivable || !item_) continue;
            ++split;
            const QString tree = e.tipo_bilancio + e.tipo_conto;
            const TassElement header = byId.value(e.id_padre);
            EXPECT_TRUE(e.descrizione == QLatin1String("Totale") + header.descrizione ||
                        e.descrizione.startsWith(header.descrizione + QLatin1String("Totale")))
                << item.toStdString() << " " << e.descrizione.toStdString();
            const qint32 total = totals.value(tree + e.descrizione);
            EXPECT_GT(total, 0) << item.toStdString();
            for (const QString& tail : tails) {
                const TassElement leaf = byId.value(reported.value(tree + header.descrizione + tail));
                EXPECT_EQ(leaf.id_padre, header.id) << item.toStdString() << " " << tail.toStdString();
                const TassElement addend = byId.value(totals.value(tree + header.descrizione + tail));
                EXPECT_EQ(addend.id_padre, total) << item.toStdString() << " " << tail.toStdString();
                EXPECT_EQ(addend.operazione, 1);
            }
        }
        // C II 1-7, D 1-14 and B III 2 a-d of the ordinary chart; C II, D and B III 1 of the abridged.
        EXPECT_EQ(split, 25 + 3);
    }
}

class TassDataDb : public ::testing::TestWithParam<Backend> {};
INSTANTIATE_TEST_SUITE_P(Archivi, TassDataDb, ::testing::Values(Backend::SQLite, Backend::PostgreSQL), backendName);

// Every item of the post-reform charts has its link to an element of the shipped release,
// and the links pass the reader's checks against the chart and the elements.
TEST_P(TassDataDb, DefaultLinksCoverThePostReformCharts) {
    FER_ARCHIVES(a, GetParam());
    sample::writeChart(a.comune());
    insertElements(a.comune(), LeggTassFile(os::programFile(tassFileName())));
    const QVector<TassLink> links = LeggLinkFile(os::programFile(defaultLinksFileName()));
    EXPECT_NO_THROW(CntrLinks(a.comune(), links, defaultLinksFileName()));
    QMap<QString, int> linked;
    for (const TassLink& l : links) {
        EXPECT_EQ(l.data_rilascio, tassRelease2011());
        EXPECT_EQ(l.operazione, QStringLiteral("+"));
        linked[QStringLiteral("%1%2%3%4%5%6%7").arg(*l.anno_pdccee).arg(*l.abbreviato).arg(*l.sezione).arg(*l.titolo)
                   .arg(*l.sotto_titolo).arg(*l.progressivo).arg(*l.sub_progressivo)] += 1;
    }
    db::Recordset rs = a.comune().openRecordset(QStringLiteral(
        "SELECT anno, abbreviato, sezione, titolo, sotto_titolo, progressivo, sub_progressivo FROM pdccee WHERE anno = 9999"));
    EXPECT_EQ(rs.recordCount(), links.size());
    for (; !rs.eof(); rs.moveNext()) {
        const QString k = QStringLiteral("%1%2%3%4%5%6%7").arg(rs.value(0).toInt()).arg(rs.value(1).toString())
                              .arg(rs.value(2).toInt()).arg(rs.value(3).toString()).arg(rs.value(4).toInt())
                              .arg(rs.value(5).toInt()).arg(rs.value(6).toInt());
        EXPECT_EQ(linked.value(k), 1) << k.toStdString();
    }
}

// The sample's common database holds release 2009-02-16 with the links of both
// post-reform charts and of the memorandum accounts.
TEST_P(TassDataDb, SampleCarriesRelease2009) {
    FER_ARCHIVES(a, GetParam());
    sample::writeChart(a.comune());
    a.comune().execute(QStringLiteral("INSERT INTO pdc (numero, codice, descrizione, modifica) VALUES ('1', '900100001', 'x', '0')"));
    sample::writeTaxonomy2009(a.comune());
    db::Recordset rs = a.comune().openRecordset(QStringLiteral(
        "SELECT COUNT(*) FROM pdctas, tasson WHERE pdctas.id_tasson = tasson.id AND tasson.data_rilascio = pdctas.data_rilascio "
        "AND pdctas.data_rilascio = ?"),
        {tassRelease2009()});
    EXPECT_EQ(rs.value(0).toInt(), 222);
    rs = a.comune().openRecordset(QStringLiteral(
        "SELECT COUNT(*) FROM ordtas, tasson WHERE ordtas.id_tasson = tasson.id AND tasson.tipo_tassonomia = 'P' "
        "AND tasson.tipo_bilancio = 'O' AND tasson.tipo_conto = 'O' AND tasson.data_rilascio = ?"),
        {tassRelease2009()});
    EXPECT_EQ(rs.value(0).toInt(), 2);
    EXPECT_NO_THROW(CntrLinks(a.comune(), LeggPdctas(a.comune()), QStringLiteral("pdctas")));
}

// A file from an older installation: the old Windows code page and CR LF line ends.
TEST(TassFiles, OldEncodingAndLineEnds) {
    QTemporaryDir dir;
    const QString agg = writeFile(dir, QStringLiteral("tasson.agg"),
                                  "7,04/01/2011,P,O,P,Attivit\xe0,1,0,1,\r\n8,04/01/2011,P,O,P,Cr\xe9" "diti \x80,2,7,-1,x\r\n");
    const QVector<TassElement> e = LeggTassFile(agg);
    ASSERT_EQ(e.size(), 2);
    EXPECT_EQ(e[0].descrizione, QStringLiteral("Attività"));
    EXPECT_EQ(e[1].descrizione, QStringLiteral("Créditi €"));
    EXPECT_EQ(e[1].id_padre, 7);
    EXPECT_EQ(e[1].operazione, -1);
    // A name longer than 150 characters is kept as its first 150.
    const QByteArray longName = QByteArray("Elemento").append(QByteArray(152, 'x'));
    const QString cut = writeFile(dir, QStringLiteral("lungo.agg"), "9,04/01/2011,P,O,P," + longName + ",1,0,1,\n");
    EXPECT_EQ(LeggTassFile(cut)[0].descrizione, QString::fromLatin1(longName.left(150)));
    const QString def = writeFile(dir, QStringLiteral("pdctas.def"), "04/01/2011,9999,O,1,B,2,1,0,8,+,\r\n");
    EXPECT_EQ(LeggLinkFile(def).size(), 1);
}

// Nulls go to the file as empty fields and come back as nulls; a sign "0" is no sign.
TEST(TassFiles, NullsRoundTrip) {
    TassLink l;
    l.data_rilascio = tassRelease2009();
    l.anno_pdccee = 9999;
    l.abbreviato = QStringLiteral("A");
    l.sezione = 2;
    l.titolo = QStringLiteral("D");
    l.progressivo = 0;
    l.id_tasson = 12;
    EXPECT_EQ(LinkLine(l), QStringLiteral("16/02/2009,9999,A,2,D,,0,,12,,"));
    QTemporaryDir dir;
    WritLinkFiles({dir.filePath(QStringLiteral("a.def")), dir.filePath(QStringLiteral("b.sav"))}, {l, TassLink{}});
    for (const char* name : {"a.def", "b.sav"}) {
        const QVector<TassLink> back = LeggLinkFile(dir.filePath(QString::fromLatin1(name)));
        ASSERT_EQ(back.size(), 2);
        EXPECT_EQ(LinkLine(back[0]), LinkLine(l));
        EXPECT_FALSE(back[0].sotto_titolo.has_value());
        EXPECT_FALSE(back[0].operazione.has_value());
        EXPECT_EQ(LinkLine(back[1]), QStringLiteral(",,,,,,,,,,"));
    }
    const QString zero = writeFile(dir, QStringLiteral("z.def"), "04/01/2011,9999,O,1,B,2,1,0,8,0,\n");
    EXPECT_FALSE(LeggLinkFile(zero)[0].operazione.has_value());
    // No temporary file is left beside them.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);
}

TEST(TassFiles, BadLinesAreNamed) {
    struct Case {
        const char* line; // the second line, after a good first one
        const char* what;
    };
    const Case aggs[] = {
        {"2,04/01/2011,P,O,P,B,2,1,", "ci sono 8 campi invece di 9"},
        {"2,04/01/2011,P,O,P,B,2,1,1,1,", "ci sono 10 campi invece di 9"},
        {"x,04/01/2011,P,O,P,B,2,1,1,", "il campo 1 (id) non è un numero intero"},
        {"2,04/01/2011,P,O,P,B,2,1,1.5,", "il campo 9 (operazione) non è un numero intero"},
        {"2,16/02/2009,P,O,P,B,2,1,1,", "la data di rilascio 16/02/2009 non è quella della versione 2011-01-04"},
        {"2,31/02/2011,P,O,P,B,2,1,1,", "la data di rilascio \"31/02/2011\" non è una data"},
        {"2,,P,O,P,B,2,1,1,", "manca la data di rilascio"},
        {"2,04/01/2011,X,O,P,B,2,1,1,", "il campo 3 (tipo tassonomia) vale \"X\""},
        {"2,04/01/2011,P,O,P, ,2,1,1,", "manca il nome dell'elemento"},
        {"1,04/01/2011,P,O,P,B,2,0,1,", "l'id 1 è ripetuto"},
        {"2,04/01/2011,P,O,P,B,2,5,1,", "l'elemento padre 5 non precede l'elemento 2"},
        {"2,04/01/2011,P,A,P,B,2,1,1,", "l'elemento padre 1 è di un altro albero"},
    };
    QTemporaryDir dir;
    for (const Case& c : aggs) {
        SCOPED_TRACE(c.line);
        const QString path = writeFile(dir, QStringLiteral("tasson.agg"),
                                       QByteArray("1,04/01/2011,P,O,P,A,1,0,1,\n") + c.line + "\n");
        EXPECT_EQ(problem([&] { LeggTassFile(path); }),
                  QStringLiteral("Il file tasson.agg non è valido: alla riga 2 %1.").arg(QString::fromUtf8(c.what)));
    }
    const Case defs[] = {
        {"04/01/2011,9999,O,1,B,2,1,0,8,", "ci sono 9 campi invece di 10"},
        {"04/01/2011,9999,O,1,B,II,1,0,8,+,", "il campo 6 non è un numero intero"},
        {"01/01/2010,9999,O,1,B,2,1,0,8,+,", "la data di rilascio 01/01/2010 non è di una versione della Tassonomia conosciuta"},
        {"04/01/2011,9999,O,1,B,2,1,0,8,*,", "il segno \"*\" non è \"+\" né \"-\""},
    };
    for (const Case& c : defs) {
        SCOPED_TRACE(c.line);
        const QString path = writeFile(dir, QStringLiteral("pdctas.def"),
                                       QByteArray("04/01/2011,9999,O,1,B,2,1,0,8,+,\n\n") + c.line + "\n");
        EXPECT_EQ(problem([&] { LeggLinkFile(path); }),
                  QStringLiteral("Il file pdctas.def non è valido: alla riga 3 %1.").arg(QString::fromUtf8(c.what)));
    }
}

} // namespace
} // namespace fer::test
