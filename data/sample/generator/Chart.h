#pragma once
// The CEE chart (pdccee) in its four variants and the notes titles (desni), as the files
// of data/chart give them; item codes as the definition files write them.
#include <QString>
#include <QVector>

namespace fer::sample {

// One row of pdccee.
struct ChartItem {
    int anno = 0;            // 2003 or 9999
    QString abbreviato;      // "O" or "A"
    int sezione = 0;         // 1 Attivo, 2 Passivo, 3 Conto Economico
    QString titolo;
    int sottoTitolo = 0;
    int progressivo = 0;
    QString progLabel;       // '' above the progressivo level
    int subProgressivo = 0;
    QString descrizione;
    QString subTotale;       // "S" or "N"

    // The item key (without the variant) as one comparable value.
    QString key() const;
};

// One row of desni.
struct NotesTitle {
    int quadro = 0;
    int prospetto = 0;
    int riga = 0;
    QString gruppo;
    QString descrizione;
};

// Every item of the four variants: 2003/O, 2003/A, 9999/O, 9999/A, each in chart order.
const QVector<ChartItem>& chartItems();
// The items of one variant, in chart order.
QVector<const ChartItem*> chartVariant(int anno, const QString& abbreviato);
const QVector<NotesTitle>& notesTitles();

// The chart year key of a fiscal year: 9999 after 2003, else 2003.
inline int chartYear(int fiscalYear) { return fiscalYear > 2003 ? 9999 : 2003; }

// Finds the item written as in the code ("A C II 4-bis", "E B 9 a", "P A IX 90", "P D")
// in a variant: section letter, titolo, Roman sotto_titolo, progressivo label and
// sub-item letter, each level optional below the titolo. Raises AppError when the text
// is malformed or the variant has no such item.
const ChartItem& findItem(int anno, const QString& abbreviato, const QString& code);

} // namespace fer::sample
