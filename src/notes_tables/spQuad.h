#pragma once
// The notes tables editor without its window: one section (quadro) of the Nota Integrativa
// of the open year g_Annc, its list of tables (the stored ones of notaimp and the ones the
// user fills by hand), the row store of the table shown (RigaQuad 1..150), its cell plan
// (what the grid shows, line by line, with the codes that tie each cell to the store), the
// totals and the checks against the balance, the commits of edited cells, row insert and
// delete, and the save with the write-back of totals to bilcee.
//
// Everything runs on the company connection g_cnDitt. Failures escape as fer::AppError;
// questions go through the prompt service. The save of a table is one transaction.
#include "common/SaveGuard.h"
#include "types/Currency.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <functional>

namespace fer {

struct RigaQuad {
    QString des_riga;            // 40 characters, blank-padded
    std::array<Currency, 7> imp; // imp1..imp7 at 0..6
    QChar segno = QLatin1Char(' ');
    qint16 riga_grid = 0;        // grid line of the entry, 0 when not shown
    QString voce{};              // the balance item the row was built from, kept by a save
};

struct TitoloQuad {
    QString des; // 80 characters
    Currency corr, prec;
};

struct StatQuad {
    QString des_quadro, StaPros, StaComm;
};

struct VoceLista {
    qint16 quadro = 0, prospetto = 0;
    QString des_prospetto;
    qint16 sub_prospetto = 0;
    QString des_subprospetto;
};

// One grid cell of the plan. Editable cells carry the row index (trig) and the column code
// (tcol) by which a commit stores them; read-only cells carry -1 for both.
struct CellaQuad {
    QString testo;
    QString tipo; // "s", "i", "t", "d", "p", "q" or empty
    bool edit = false;
    qint16 trig = -1, tcol = -1;
    bool destra = false;  // right-aligned
    bool grigio = true;   // button-face background (read-only and total cells)
    bool scritta = false; // written by the plan (an unwritten cell stays empty)
};

// What the grid shows of the table: the heading and the lines below the title row.
struct PianoQuad {
    int layout = 0;          // 1..11, 0 for a table without a layout
    QString formato;         // the grid's format string
    int colonne = 0;         // column count (marker column included)
    // Widths of columns 1..: "" the rest, "A" the width of an amount, "2A" twice it, "="
    // an equal share of the grid, any other text the width of that text.
    QStringList larghezze;
    QVector<QVector<CellaQuad>> righe; // grid rows 1.. as righe[0].., each `colonne` cells
    int maxRows = 0;         // row limit (title row counted)
    QString lblPros, lblSubPros, lblHelp;
    const CellaQuad* cella(int gridRow, int col) const;
};

constexpr int kRigheQuad = 150;

// Fixed titles and pure helpers.
QString TitoloQuadro(int quadro);
QString f_tipologia(const QString& code);
QString f_tipologia_help();
QString f_tipologia_help2();
QString f_possibilita(const QString& code);
QString f_possibilita_help();
QString f_possibilita_help2();
QString f_utilizzo(const QString& code);
QString d_ymd(const QString& data);
QString d_dmy(QString& data);
Currency f_calcola_percentuale(Currency base, Currency valore);
// Description and balance area of a table of section 15 (1..12); outputs it does not give
// keep their values.
void f_init_prospetto_economico(int prospetto, QString& des, qint16& sezione, QString& titolo);

class QuadEditor {
public:
    explicit QuadEditor(qint16 quadro);

    // ---- section ----
    // Reads the section state and the lock, computes the section when its table 1 was never
    // stored, builds the list and loads its first table. False when the computation was
    // cancelled by the user (nothing stored; the list as the store has it).
    bool apri();
    // "&Rielabora": computes the section again and reopens it. False when cancelled (nothing
    // written, the table shown and its changes kept). A computation stored whose section
    // cannot be read again (the failure goes on) leaves the table shown as it was, the editor
    // to be read again (daRileggere).
    bool rielabora();
    // Reloads the list of tables and opens its first one (no computation).
    void apriQuadro();
    // The section stored is not the one shown: it is read again (apriQuadro) before anything
    // else is done with it.
    bool daRileggere() const { return m_daRileggere; }
    // Reads it again; a failure leaves the editor as it was, still to be read again.
    void rileggi();

    qint16 quadro() const { return m_quadro; }
    int anno() const { return m_anno; }
    const StatQuad& stato(int q) const { return m_quadri[size_t(q)]; }
    // The one definition lock of the window: the year is defined (its state record or the
    // run-time flag says "S").
    bool bloccato() const { return m_bloccato; }
    bool rielaboraAbilitato() const; // "&Rielabora" for the table shown, lock aside
    // The window's caption: "Ferlano: Nota Integrativa - Quadro n - " and the title.
    QString caption() const;

    // ---- list of tables ----
    const QVector<VoceLista>& lista() const { return m_lista; }
    int posizione() const { return m_pos + 1; } // 1-based, 0 when the list is empty
    bool haTabella() const { return m_pos >= 0 && m_pos < m_lista.size(); }
    const VoceLista& voce() const { return m_lista[m_pos]; }
    // Moves the list (0 first, 1 previous, 2 next, 3 last) and opens the table.
    void vai(int index);
    void apriProspetto();

    // ---- row store of the table shown ----
    qint16 prospetto() const { return m_prospetto; }
    qint16 subProspetto() const { return m_sub; }
    const QString& desProspetto() const { return m_des_prospetto; }
    const QString& desSubProspetto() const { return m_des_subprospetto; }
    std::array<RigaQuad, kRigheQuad + 1> rg{};
    int n_righe = 0;
    Currency arr_imp6, arr_imp7, perc_var, imp_controllo, tot_prospetto;
    std::array<Currency, 4> tot_var{};
    std::array<TitoloQuad, 21> titoli_sub{};

    // Totals, computed rows and checks: the message that forbids saving, or empty.
    QString totali();
    // The grid of the table as it stands (totals as last computed).
    PianoQuad piano();

    // ---- editing ----
    bool modificato() const { return m_modifica; }
    void segnaModifica() { m_modifica = true; }
    // Stores the text of cell (gridRow, col) of the plan into the store and recomputes the
    // totals. A refused value gives the message to show (information icon) and stores
    // nothing; `svuota` tells the window to empty the cell.
    QString commit(int gridRow, int col, const QString& text, bool& svuota);
    // Whether the amounts of a cell carry decimals (the dividend per share, rates).
    bool decimaliCella(int trig, int tcol) const { return decimali(trig, tcol); }
    // Row insert before grid line `gridRow` and delete of that line; false when refused.
    bool puoInserire(int gridRow);
    bool inserisci(int gridRow);
    bool puoCancellare(int gridRow);
    bool rigaVuota(int gridRow);
    bool cancella(int gridRow);
    // "&Azzera": empties the editable cells of the table shown (the stored rows stay until
    // the next save).
    void azzera();

    // ---- save ----
    enum class Esito { Registrato, Controllo, Bloccato, Vuoto, Modificato, Occupato };
    // Checks the totals and saves the table shown in one transaction (rows, rounding row,
    // write-back to the balance when the user agrees, the section's letter), then loads it
    // again from the store. Controllo: `messaggio` holds the check's text; nothing stored.
    // The rows are written only while the stored table is the one loaded: Modificato when
    // another window or station changed it meanwhile (nothing stored, the table loaded
    // again as stored, `messaggio` what to tell); Occupato when another save of this program
    // holds the connection (nothing stored, the changes kept).
    // Throws AppError when the database refuses a statement: nothing stored, the window's
    // rows unchanged.
    Esito registra(QString& messaggio);

private:
    void leggiNotades();
    void initNota();
    bool esisteProspetto(int prospetto);
    void initProspetti();
    int leggiDatiBilancio(); // the equity items into titoli_sub; their number (at most 20)
    // The equity item of the sub-table shown (14.8, 14.9): the item whose key its rows keep,
    // else the item of its number among titoli_sub.
    const TitoloQuad& titoloSub() const;
    void initVar(qint16& prospetto, qint16& sub);
    void initRg();
    void caricaRg();
    // caricaRg in two steps: the table's stored rows read (the set kept in `letto`), then
    // shown (nothing read).
    db::Recordset leggiRg(ReadSet& letto);
    void applicaRg(db::Recordset& r, ReadSet letto);
    void ricontaRg();
    QString totaliVar4();
    void totaliVar3(QString& msg);
    void totaliVarDisplay();
    int cercaRiga(int gridRow) const;
    void inserisciRiga(int k, int gridRow);
    void cancellaRiga(int k);
    bool decimali(int trig, int tcol) const;
    static Currency dataNumero(const QString& text); // a shown date as the number yyyymmdd
    bool colonnaUno(int gridRow) const;               // column 1 of the line is editable
    bool sottoLimite() const;                         // the grid may gain a line

    qint16 m_quadro;
    int m_anno;
    std::array<StatQuad, 21> m_quadri{};
    QString m_flag_defn = QStringLiteral("N");
    bool m_bloccato = false;
    QString m_flag_riporto;
    QVector<VoceLista> m_lista;
    int m_pos = -1;
    qint16 m_prospetto = 0, m_sub = 0;
    QString m_des_prospetto, m_des_subprospetto;
    qint16 m_sezione = 0, m_sottit = 0;
    QString m_titolo;
    QString m_contratto, m_bene; // section 19: the two parts of the sub-table description
    QHash<QString, TitoloQuad> m_vociEquity; // every equity item but the result, by its key
    bool m_modifica = false;
    int m_piano_righe = 0; // grid rows of the last plan, title row included
    int m_piano_max = 0;
    QVector<QVector<CellaQuad>> m_piano; // the last plan's lines
    ReadSet m_letto;                     // the stored rows of the table shown, as loaded
    bool m_daRileggere = false;          // see daRileggere

private:
    // Runs `fn`, which moves the editor to another table or reads its section again: when it
    // fails (a read that cannot be done), the editor is left as it was, on the table it
    // showed, and the failure goes on.
    void keepOnFailure(const std::function<void()>& fn);
};

} // namespace fer
