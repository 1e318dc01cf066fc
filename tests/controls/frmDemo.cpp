/*
 * Builds a small form that joins a grid, one hidden editor per editable column and a grid
 * controller, and keeps a log of the controller's signals. Each cell lives twice: as text in the
 * grid and as a field of the record in aRighe, which is indexed by grid row, fixed rows included.
 * A key press or double click opens an editor, and Commit carries its value into the cell and then
 * into the record. The row handlers keep aRighe in step with the grid as rows come and go.
 * PlanSave reads both sides, with the controller's row keys, to tell what a save would delete,
 * update and insert.
 */
#include "frmDemo.h"

#include "common/ErrHndl.h"
#include "common/prompt/Prompt.h"
#include "platform/controls/Units.h"

namespace fer::test {

using controls::moveWidget;

frmDemo::frmDemo(qint16 maxRows, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmDemo"));
    setWindowTitle(QStringLiteral("Ferlano: Prova griglia."));
    resize(controls::twipsToPx(10500), controls::twipsToPx(5000));

    grdDemo = new controls::FlexGrid(this);
    grdDemo->setObjectName(QStringLiteral("grdDemo"));
    moveWidget(grdDemo, 120, 120, 10200, 4000);

    // The editors: hidden, on the grid's container, named by their kind.
    txtCodi = new controls::edtCampo(this);
    txtCodi->setObjectName(QStringLiteral("txtCodi"));
    txtCodi->setInputMask_(QStringLiteral("L"));
    txtCodi->setMaxLength_(4);
    txtDesc = new controls::edtCampo(this);
    txtDesc->setObjectName(QStringLiteral("txtDesc"));
    txtDesc->setInputMask_(QStringLiteral("a"));
    txtImpo = new controls::edtCampo(this);
    txtImpo->setObjectName(QStringLiteral("txtImpo"));
    txtImpo->setInputMask_(QStringLiteral("N"));
    txtImpo->setdatatype(controls::edtCampo::TypeAmount);
    txtImpo->setinformat(QStringLiteral("##########0"));
    txtImpo->setoutformat(QStringLiteral("###,###,##0"));
    txtImpo->setMaxLength_(15);
    fmeStat = new controls::OptionFrame(this);
    fmeStat->setObjectName(QStringLiteral("fmeStat"));
    optStat << fmeStat->addOption(QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("optStat"))
            << fmeStat->addOption(QStringLiteral("N"), QStringLiteral("N"), QStringLiteral("optStat"));
    fmeStat->adjustSize();
    chkAtti = new QCheckBox(this);
    chkAtti->setObjectName(QStringLiteral("chkAtti"));
    chkAtti->adjustSize();
    cmbTipo = new QComboBox(this);
    cmbTipo->setObjectName(QStringLiteral("cmbTipo"));
    cmbTipo->addItems({QStringLiteral("Attivo"), QStringLiteral("Passivo"), QStringLiteral("Costo"),
                       QStringLiteral("Ricavo")});
    TDBCaus = new controls::TDBCombo(this);
    TDBCaus->setObjectName(QStringLiteral("TDBCaus"));
    causali.setColumnCount(2);
    for (const auto& [code, desc] : {std::pair{"01", "Vendite"}, {"02", "Acquisti"}, {"03", "Resi"}})
        causali.appendRow({new QStandardItem(QString::fromLatin1(code)), new QStandardItem(QString::fromLatin1(desc))});
    TDBCaus->setListModel(&causali);
    TDBCaus->setLimitToList(true);
    // Hidden is the state that means "no edit open": Commit returns at once when the column's
    // editor is hidden.
    for (QWidget* ed : std::initializer_list<QWidget*>{txtCodi, txtDesc, txtImpo, fmeStat, chkAtti, cmbTipo, TDBCaus})
        ed->hide();

    // Indexed by grid column; columns without an editor keep nullptr, so users of the array must
    // test for it.
    aEdit = QVector<QWidget*>(ColCount, nullptr);
    aEdit[ColCodi] = txtCodi;
    aEdit[ColDesc] = txtDesc;
    aEdit[ColImpo] = txtImpo;
    aEdit[ColStat] = fmeStat;
    aEdit[ColAtti] = chkAtti;
    aEdit[ColTipo] = cmbTipo;
    aEdit[ColCaus] = TDBCaus;

    // The controller: bound, columns sized, events handled.
    clsGrid = new grdComm(this);
    // The bars separate nine column headings, and the sign before a heading sets its alignment: <
    // left, ^ centred, > right. Their order must match the Col constants used to read and write
    // cells.
    clsGrid->InitGrid(grdDemo, maxRows, windowTitle(),
                      QStringLiteral("    |>N.|<Codice|<Descrizione          |>Importo|^St.|^Att.|<Tipo|<Causale"),
                      ColCodi, 120, 120, 0);
    clsGrid->setColWidth(ColDesc, 2400);
    clsGrid->setColWidth(ColImpo, 1500);
    clsGrid->setColWidth(ColTipo, 1200);
    clsGrid->setColWidth(ColCaus, 1200);
    for (QWidget* ed : aEdit)
        if (ed) clsGrid->AttachEditor(ed);

    // Makes a slot that appends a fixed name to events. Only the pointer is captured, so the name
    // must outlive the connection, as a string literal does.
    const auto log = [this](const char* name) { return [this, name] { events << QString::fromLatin1(name); }; };
    connect(clsGrid, &grdComm::KeyPress, this, &frmDemo::clsGrid_KeyPress);
    connect(clsGrid, &grdComm::DblClick, this, &frmDemo::clsGrid_DblClick);
    // Connected before the logging slots, and Qt calls slots in connection order, so the edit is
    // already stored when the event is logged. Commit works on the controller's current Row and
    // Col, which must still be those of the edited cell.
    for (auto sig : {&grdComm::LeaveCell, &grdComm::GotFocus, &grdComm::Scroll})
        connect(clsGrid, sig, this, [this] { Commit(); });
    connect(clsGrid, &grdComm::LeaveCell, this, log("LeaveCell"));
    connect(clsGrid, &grdComm::EnterCell, this, log("EnterCell"));
    connect(clsGrid, &grdComm::RowColChange, this, log("RowColChange"));
    connect(clsGrid, &grdComm::Scroll, this, log("Scroll"));
    connect(clsGrid, &grdComm::KeyDown, this, [this](int& code, int&) { events << QStringLiteral("KeyDown %1").arg(code); });

    connect(clsGrid, &grdComm::BeforeDeleteRow, this, [this] {
        events << QStringLiteral("BeforeDeleteRow");
        // Kept for AfterDeleteRow, which needs the index of the deleted row whatever the current
        // row is by then.
        m_savedRow = clsGrid->Row();
        bool ok = !readOnly;
        // A read-only form refuses without asking.
        if (ok)
            ok = MsgBox(QStringLiteral("Confermi la cancellazione della riga?"), MsgButtons::YesNo, MsgIcon::Question,
                        windowTitle()) == AnsYes;
        clsGrid->setCanDeleteRow(ok);
    });
    connect(clsGrid, &grdComm::AfterDeleteRow, this, [this] {
        events << QStringLiteral("AfterDeleteRow");
        // If the grid has lost a row, the record goes too: five records against four rows removes
        // one. If the row count is unchanged, the record is only blanked, so the indexes still
        // match.
        if (aRighe.size() > clsGrid->Rows()) aRighe.remove(m_savedRow);
        else aRighe[m_savedRow] = Riga{};
        DispNume();
        Oper = QStringLiteral("M");
    });
    connect(clsGrid, &grdComm::RowDeleted, this, log("RowDeleted"));
    connect(clsGrid, &grdComm::BeforeInsertRow, this, [this] {
        events << QStringLiteral("BeforeInsertRow");
        m_savedRow = clsGrid->Row();
        clsGrid->setCanInsertRow(!readOnly);
    });
    connect(clsGrid, &grdComm::AfterInsertRow, this, [this] {
        events << QStringLiteral("AfterInsertRow");
        // The blank record goes in at the row noted before the insertion, which moves the later
        // records down with their rows.
        aRighe.insert(m_savedRow, Riga{});
        DispNume();
        Oper = QStringLiteral("M");
    });
    connect(clsGrid, &grdComm::RowInserted, this, log("RowInserted"));
    connect(clsGrid, &grdComm::BeforeAppendRow, this, [this] {
        events << QStringLiteral("BeforeAppendRow");
        clsGrid->setCanAppendRow(!readOnly);
    });
    connect(clsGrid, &grdComm::AfterAppendRow, this, log("AfterAppendRow"));
    connect(clsGrid, &grdComm::RowAppended, this, [this] {
        events << QStringLiteral("RowAppended");
        aRighe.resize(clsGrid->Rows());
        DispNume();
    });
    LoadRows({});
}

// Fills the last row with each record and then adds a new one, so an empty row always remains at
// the end. With one fixed row and two records, the records land in rows 1 and 2 and row 3 stays
// empty.
void frmDemo::LoadRows(const QList<Riga>& rows) {
    clsGrid->setRows(clsGrid->FixedRows() + 1);
    clsGrid->InitBkmk();
    aRighe = QVector<Riga>(clsGrid->Rows());
    for (const Riga& rec : rows) {
        const int r = clsGrid->Rows() - 1;
        clsGrid->setTextMatrix(r, ColCodi, rec.codice);
        clsGrid->setTextMatrix(r, ColDesc, rec.descrizione);
        clsGrid->setTextMatrix(r, ColImpo, rec.importo);
        clsGrid->setTextMatrix(r, ColStat, rec.stato);
        clsGrid->setTextMatrix(r, ColAtti, rec.attivo ? QStringLiteral("S") : QString());
        clsGrid->setTextMatrix(r, ColTipo, rec.tipo);
        clsGrid->setTextMatrix(r, ColCaus, rec.causale);
        clsGrid->setbkmk(r, rec.key);
        aRighe[r] = rec;
        clsGrid->AddNewRw();
        // The new grid row needs its record before the next pass writes to aRighe[r].
        aRighe.resize(clsGrid->Rows());
    }
    DispNume();
}

// Renumbers from 1 below the fixed rows and bars editing of the number cells, which
// clsGrid_KeyPress checks through ni_edt. It must run again whenever rows are added or removed.
void frmDemo::DispNume() {
    for (int r = clsGrid->FixedRows(); r < clsGrid->Rows(); ++r) {
        clsGrid->setTextMatrix(r, ColNume, QString::number(r - clsGrid->FixedRows() + 1));
        clsGrid->setni_edt(r, ColNume, false);
    }
}

void frmDemo::clsGrid_KeyPress(int& KeyAscii) {
    const int row = clsGrid->Row();
    const int col = clsGrid->Col();
    if (readOnly || row < clsGrid->FixedRows() || !clsGrid->ni_edt(row, col)) return;
    if (col == ColCaus) TDBCaus->ReBind();
    clsGrid->GridEdit(editorOf(col), KeyAscii, optStat);
    // Set as soon as an editor is opened, even if the text ends up unchanged.
    Oper = QStringLiteral("M");
}

void frmDemo::clsGrid_DblClick() {
    // A named variable because the handler takes the key by reference; 32 is the space character.
    int key = 32;
    clsGrid_KeyPress(key);
}

// The commit: the visible editor of the current column goes into the cell, then the cell
// into the row's record.
void frmDemo::Commit() {
    QWidget* ed = editorOf(clsGrid->Col());
    // isHidden looks at the editor's own state, so a commit also works while the form itself is
    // not shown.
    if (!ed || ed->isHidden()) return;
    const int row = clsGrid->Row();
    const int col = clsGrid->Col();
    if (ed == chkAtti) { // the controller leaves a check box to its owner
        clsGrid->setText(controls::checkValue(chkAtti) == 1 ? QStringLiteral("S") : QString());
        chkAtti->hide();
    } else {
        clsGrid->AggiGrid(ed);
    }
    // A row with no record keeps its new text in the grid only.
    if (row < 0 || row >= aRighe.size()) return;
    Riga& rec = aRighe[row];
    const QString text = clsGrid->TextMatrix(row, col);
    switch (col) {
    case ColCodi: rec.codice = text; break;
    case ColDesc: rec.descrizione = text; break;
    case ColImpo: rec.importo = text; break;
    case ColStat: rec.stato = text; break;
    // Reverses the mapping in LoadRows, where true is shown as S and false as an empty cell.
    case ColAtti: rec.attivo = text == QLatin1String("S"); break;
    case ColTipo: rec.tipo = text; break;
    case ColCaus: rec.causale = text; break;
    default: break;
    }
}

// Commits the open edit first so that it counts, then only describes the save. With keys 7 and 0
// on two coded rows, updated holds 7 and inserted is 1. A keyed row is listed whether or not it
// changed.
frmDemo::SavePlan frmDemo::PlanSave() {
    Commit();
    SavePlan plan;
    // n_dbmk is the last index, not a count, hence the inclusive bound; entries without a positive
    // key are passed over.
    for (qint32 i = 0; i <= clsGrid->n_dbmk(); ++i)
        if (clsGrid->dBmk(i) > 0) plan.deleted << clsGrid->dBmk(i);
    for (int r = clsGrid->FixedRows(); r < clsGrid->Rows(); ++r) {
        if (aRighe.value(r).codice.isEmpty()) continue; // the empty last row
        if (clsGrid->bkmk(r) != 0) plan.updated << clsGrid->bkmk(r);
        else ++plan.inserted;
    }
    return plan;
}

} // namespace fer::test
