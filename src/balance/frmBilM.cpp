/*
 * Shows one year's balance in three tabs, each drawing its section of bil into the same grid, with
 * results and totals below. The first show runs Form_Load, which takes the year's parameters,
 * builds the grid and reads the balance. A change of tab or year rebuilds the grid with InitGrid
 * before DispBCEE fills it. The archive is written from cmdDett_Click, which opens the detail of
 * the current item, saves it and then replaces bil. m_rileggi records that bil lags behind the
 * archive, so that the next tab change or detail command reads it again.
 */
#include "balance/frmBilM.h"

#include "balance/BalanceWidgets.h"
#include "balance/frmDett.h"
#include "common/Conversions.h"
#include "common/ErrHndl.h"
#include "common/FormRegistry.h"
#include "common/RunTime.h"
#include "common/grdComm.h"
#include "common/prompt/Prompt.h"
#include "platform/controls/FlexGrid.h"
#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"
#include "platform/db/LockWait.h"
#include "shell/frmMain.h"
#include "shell/spNota.h"
#include "types/Product.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>

namespace fer {

using controls::pxToTwips;
using controls::twipsToPx;

namespace {

const QString kModule = QStringLiteral("frmBilM");
// Windows colour values hold red in the lowest byte, so 255 is red and 0xFF0000 is blue.
constexpr qint32 kRed = 255, kBlue = 0xFF0000, kBlack = 0, kWhite = 0xFFFFFF;
// Item i of a section stands in grid row i + 2; the row arithmetic below relies on it.
constexpr int kHeadRows = 2;
constexpr float kDescLeast = 600; // twips: the description column at its narrowest

// Null while there is no main window, so OpenForm and CloseForm can be handed a null item.
QAction* menuItem() {
    return MainForm() ? MainForm()->item(QStringLiteral("mnuBilaEdit")) : nullptr;
}

QString title() {
    return msgTitle(QStringLiteral("Modifica Bilancio CEE."));
}

void setFore(QLabel* l, qint32 colour) {
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, controls::vbColor(colour));
    l->setPalette(p);
}

// A step that may fail without stopping the ones after it (layout).
template <typename F> void passOver(F&& f) {
    // An AppError ends the step quietly; another kind of exception still goes up to the caller.
    try {
        f();
    } catch (const AppError&) {
    }
}

struct Refused {};

} // namespace

// Builds the controls and their connections but reads no data: that waits for Form_Load, and so
// does clsGrid, which stays unset until InitGrid runs.
frmBilM::frmBilM(QWidget* parent) : QWidget(parent) {
    setObjectName(kModule);
    setWindowTitle(msgTitle(QStringLiteral("Modifica Bilancio CEE.")));
    QFont bold = font();
    bold.setBold(true);

    TabBilM = new QTabBar(this);
    TabBilM->setObjectName(QStringLiteral("TabBilM"));
    for (const char* t : {"&Attivo", "&Passivo", "Conto &Economico"})
        TabBilM->addTab(QString::fromLatin1(t));
    TabBilM->setExpanding(false);

    fmeBilm = new QWidget(this);
    fmeBilm->setObjectName(QStringLiteral("fmeBilm"));
    fmeAnnc = new QGroupBox(QStringLiteral("Esercizio"), fmeBilm);
    fmeAnnc->setObjectName(QStringLiteral("fmeAnnc"));
    fmeAnnc->setFont(bold);
    controls::moveWidget(fmeAnnc, 0, 0, 1215, 675);
    txtAnnc = new controls::edtCampo(fmeAnnc);
    txtAnnc->setObjectName(QStringLiteral("txtAnnc"));
    txtAnnc->setInputMask_(QStringLiteral("I"));
    txtAnnc->setinformat(QStringLiteral("####"));
    txtAnnc->setoutformat(QStringLiteral("####"));
    txtAnnc->setMaxLength_(4);
    controls::moveWidget(txtAnnc, 120, 240, 975, 315);
    cmdDett = new QPushButton(QStringLiteral("&Dettaglio Conti"), fmeBilm);
    cmdDett->setObjectName(QStringLiteral("cmdDett"));
    cmdDett->setFont(bold);
    controls::moveWidget(cmdDett, 1260, 240, 1755, 375);
    GRDBilM = new controls::FlexGrid(fmeBilm);
    GRDBilM->setObjectName(QStringLiteral("GRDBilM"));
    controls::moveWidget(GRDBilM, 0, 840, 6495, 3000);
    // Never shown by this window: it holds the amount formats that DispvPar sets, and drawAmount,
    // DispTota and AggiBCEE take the output format from it.
    txtBilM0 = new controls::edtCampo(fmeBilm);
    txtBilM0->setObjectName(QStringLiteral("txtBilM(0)"));
    txtBilM0->setInputMask_(QStringLiteral("N"));
    txtBilM0->setMaxLength_(15);
    txtBilM0->setdatatype(controls::edtCampo::TypeAmount);
    txtBilM0->setoutformat(QStringLiteral("###,###,###,##0"));
    txtBilM0->setinformat(QStringLiteral("##############0"));
    txtBilM0->hide();
    // The figures go in pairs, current year then previous year: 0 and 1 the economic result, 2 and
    // 3 the patrimonial one, 4 and 5 the check, 6 and 7 the totals. Caption n belongs to figures
    // 2n and 2n + 1, an order that DispTota and PosiLabl share.
    for (int i = 0; i < 8; ++i)
        lblBilM[size_t(i)] = figureLabel(fmeBilm, QStringLiteral("lblBilM(%1)").arg(i));
    const char* captions[4] = {"Ris. Econom.:", "Ris. Patrimon.:", "QUADRATURA:", "TOTALI:"};
    for (int i = 0; i < 4; ++i) {
        QLabel* l = new QLabel(QString::fromLatin1(captions[i]), fmeBilm);
        l->setObjectName(QStringLiteral("lbllabels(%1)").arg(i));
        l->setFont(bold);
        l->adjustSize();
        lbllabels[size_t(i)] = l;
    }

    picCntr = new QWidget(this);
    picCntr->setObjectName(QStringLiteral("picCntr"));
    cmdEsci = new QPushButton(QStringLiteral("&Esci"), picCntr);
    cmdEsci->setObjectName(QStringLiteral("cmdEsci"));
    cmdEsci->resize(twipsToPx(855), twipsToPx(375));
    lblHelp = new QLabel(picCntr);
    lblHelp->setObjectName(QStringLiteral("lblHelp"));
    styleHelpLine(lblHelp);
    resize(twipsToPx(6735), twipsToPx(6300));
    // The buttons act without taking the focus from the grid: a grid that loses the focus
    // lets pending events run, which would swallow the button's own click.
    for (QPushButton* b : {cmdDett, cmdEsci})
        b->setFocusPolicy(Qt::TabFocus);

    // Connected after the tabs are added: the first tab added becomes current and emits
    // currentChanged, which would run InitGrid before the other controls exist.
    connect(TabBilM, &QTabBar::currentChanged, this,
            [this] { guarded(kModule, QStringLiteral("TabBilM_Click"), [this] { TabBilM_Click(); }); });
    connect(txtAnnc, &controls::edtCampo::Validate, this, [this](bool& cancel) {
        guarded(kModule, QStringLiteral("txtAnnc_Validate"), [&] { txtAnnc_Validate(cancel); });
    });
    connect(cmdDett, &QPushButton::clicked, this,
            [this] { guarded(kModule, QStringLiteral("cmdDett_Click"), [this] { cmdDett_Click(); }); });
    connect(cmdEsci, &QPushButton::clicked, this, [this] {
        guarded(kModule, QStringLiteral("cmdEsci_Click"), [this] {
            CloseWindow(this);
        });
    });
}

frmBilM::~frmBilM() {
    // Covers a window deleted without a close event; after a normal close m_unloaded makes this
    // call do nothing.
    Form_Unload();
}

void frmBilM::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // A window can be shown many times, and m_loaded lets the load run at the first one.
    if (!m_loaded) guarded(kModule, QStringLiteral("Form_Load"), [this] { Form_Load(); });
}

void frmBilM::closeEvent(QCloseEvent* e) {
    guarded(kModule, QStringLiteral("Form_Unload"), [this] { Form_Unload(); });
    e->accept();
}

void frmBilM::Form_Load() {
    if (m_loaded) return;
    // Set before the work, so that a load that fails part way is not started again at the next
    // show, while Form_Unload still closes what was opened.
    m_loaded = true;
    x_Form = QStringLiteral("0");
    setProperty("x_Form", x_Form);
    OpenForm(this, x_Form, menuItem());
    RiLeNota();
    vPar = ParRunTime();
    // The section and the year are set before the calls that use them: DispvPar builds the grid
    // for nSezi, and LoadYear reads m_shownYear.
    nSezi = 0;
    m_shownYear = g_Annc.toInt();
    txtAnnc->setText(QString::number(m_shownYear));
    DispvPar();
    LoadYear();
}

void frmBilM::Form_Unload() {
    if (!m_loaded || m_unloaded) return;
    m_unloaded = true;
    CloseForm(this, x_Form, menuItem());
}

void frmBilM::LoadYear() {
    Routine r(kModule, QStringLiteral("LeggBCEE"));
    // When the read fails, bil keeps its former content and m_rileggi is not cleared, so a pending
    // read stays pending. DispBCEE then draws what bil holds.
    if (r.step([this] { bil = LeggBCEE(*g_cnDitt, m_shownYear); })) m_rileggi = false;
    DispBCEE();
}

// ---- layout ----------------------------------------------------------------------------

void frmBilM::DispvPar() {
    // The formats depend on the year's parameters, so this runs again at each change of year,
    // before the amounts are drawn.
    txtBilM0->setoutformat(OutFormat(vPar));
    txtBilM0->setinformat(InFormat(vPar));
    InitGrid();
    lblHelp->setText(DefnLine(vPar));
    lblHelp->repaint();
}

// Builds the grid anew for the current section. The Conto Economico has one amount for each year,
// in columns 4 and 5; the other two sections have two for each year, in 4 and 5 for the current
// one and 6 and 7 for the previous one.
void frmBilM::InitGrid() {
    const bool ce = nSezi == SezEconomico;
    const QString fmt = ce ? QStringLiteral("    |>|<|<|>|>") : QStringLiteral("    |>|<|<|>|>|>|>");
    const QStringList head0 = ce ? QStringList{"N.", "Conto", "Descrizione", "IMPORTI", "IMPORTI"}
                                 : QStringList{"N.",
                                               "Conto",
                                               "Descrizione",
                                               "IMPORTI ES. CORRENTE",
                                               "IMPORTI ES. CORRENTE",
                                               "IMPORTI ES. PRECEDENTE",
                                               "IMPORTI ES. PRECEDENTE"};
    const QStringList head1 = ce ? QStringList{"N.", "Conto", "Descrizione", "Es. Corrente", "Es. Precedente"}
                                 : QStringList{"N.",
                                               "Conto",
                                               "Descrizione",
                                               "Entro Es. Succ.",
                                               "Oltre Es. Succ",
                                               "Entro Es. Succ.",
                                               "Oltre Es. Succ"};
    {
        Routine r(kModule, QStringLiteral("InitGrid"));
        GRDBilM->hide();
        // A new controller for each build: deleting the old one also drops its signal connections,
        // so AggiBCEE is not called twice for one event.
        delete clsGrid;
        clsGrid = new grdComm(this);
        r.step([&] {
            clsGrid->InitGrid(GRDBilM, 0, windowTitle(), fmt, 4, qint32(std::lround(pxToTwips(GRDBilM->x()))),
                              qint32(std::lround(pxToTwips(GRDBilM->y()))), 0);
            LayHeadings(clsGrid, head0, head1);
        });
        // Connected after the headings are laid, so the cell moves made by LayHeadings do not
        // reach AggiBCEE.
        connect(clsGrid, &grdComm::LeaveCell, this,
                [this] { guarded(kModule, QStringLiteral("AggiBCEE"), [this] { AggiBCEE(); }); });
        connect(clsGrid, &grdComm::Scroll, this,
                [this] { guarded(kModule, QStringLiteral("AggiBCEE"), [this] { AggiBCEE(); }); });
    }
    const QFontMetrics fm(font());
    auto textW = [&](const char* t) {
        return float(pxToTwips(fm.horizontalAdvance(QString::fromLatin1(t))));
    };
    // Widths are measured from sample texts in the window's font, each in a step of its own, so
    // that one refused width does not stop the next.
    passOver([&] { clsGrid->setColWidth(1, textW(" 00 ")); });
    passOver([&] { clsGrid->setColWidth(2, textW(" A VIII 00 00 ")); });
    passOver([&] {
        // Eight columns in each tab: the Conto Economico gives columns 6 and 7 no width instead of
        // removing them, so loops and positions can count on the same columns.
        clsGrid->setCols(8);
        const float amountW = textW(" 000,000,000.00 ");
        for (int c = 4; c <= 7; ++c)
            clsGrid->setColWidth(c, ce && c > 5 ? 0.f : amountW);
        lbllabels[2]->setVisible(!ce);
        lblBilM[4]->setVisible(!ce);
        lblBilM[5]->setVisible(!ce);
    });
    // Comes after the other widths because the description takes what they leave, and before
    // PosiLabl, which lines the figures up with the final columns.
    ColW3();
    passOver([&] {
        clsGrid->setCanDeleteRow(false);
        clsGrid->setCanInsertRow(false);
    });
    PosiLabl();
    passOver([&] {
        GRDBilM->show();
        grdComm::DrawGuard quiet(clsGrid);
        clsGrid->setRow(kHeadRows);
        clsGrid->setCol(1);
        if (isVisible()) GRDBilM->setFocus();
    });
}

void frmBilM::ColW3() {
    passOver([&] {
        if (!clsGrid) return;
        // Starts from the allowance for the vertical scroll bar. With a grid of 6495 twips and
        // 4500 in the other columns, the description gets 6495 - 4875 = 1620; with 5700 it would
        // get 420 and is held at 600.
        float used = 375;
        for (int c = 0; c < clsGrid->Cols(); ++c)
            if (c != 3) used += clsGrid->ColWidth(c);
        clsGrid->setColWidth(3, std::max(kDescLeast, float(pxToTwips(GRDBilM->width())) - used));
    });
}

QSize frmBilM::minimumSizeHint() const {
    const int m = twipsToPx(120);
    const QFontMetrics fm(font());
    auto textW = [&](const char* t) { return fm.horizontalAdvance(QString::fromLatin1(t)); };
    // As InitGrid lays them out in the Attivo and Passivo tabs (one pixel a column for the
    // rounding through twips), and the allowance of the vertical scroll bar.
    const int columns = GRDBilM->TextWidthPx(QStringLiteral("    ")) + textW(" 00 ") + textW(" A VIII 00 00 ") +
                        twipsToPx(kDescLeast) + 4 * textW(" 000,000,000.00 ") + 8 + twipsToPx(375);
    // The same sum as in resizeEvent, as is the 765 twips of the bottom panel: if one changes, the
    // other must too, or the smallest window no longer fits its rows.
    const int figures = 4 * (lblBilM[0]->height() + 2) + 4;
    const int rows = 5 * twipsToPx(315); // the two headings and three items
    return {2 * m + columns, TabBilM->sizeHint().height() + m / 2 + GRDBilM->y() + rows + figures + m +
                                 twipsToPx(765)};
}

// Puts each pair of figures under the amounts of its year. In the Conto Economico a figure is one
// column wide, at columns 4 and 5; elsewhere it spans two, starting at 4 and 6.
void frmBilM::PosiLabl() {
    if (!clsGrid) return;
    const bool ce = nSezi == SezEconomico;
    passOver([&] {
        grdComm::DrawGuard quiet(clsGrid);
        const int row = GRDBilM->Row(), col = GRDBilM->Col();
        const int w = twipsToPx(clsGrid->ColWidth(4) * (ce ? 1 : 2));
        const int top = GRDBilM->y() + GRDBilM->height() + 2;
        const int h = lblBilM[0]->height();
        const int left0 = GRDBilM->x() + twipsToPx(GRDBilM->ColPos(4));
        const int left1 = GRDBilM->x() + twipsToPx(GRDBilM->ColPos(ce ? 5 : 6));
        // Totals just below the grid, then the results and the check below them.
        const int order[4] = {3, 0, 1, 2}; // TOTALI, Ris. Econom., Ris. Patrimon., QUADRATURA
        for (int k = 0; k < 4; ++k) {
            // For k = 0 the pair is 3, so figures 6 and 7 and the caption TOTALI take the first
            // line; each later line starts h + 2 pixels lower.
            const int pair = order[k];
            const int y = top + k * (h + 2);
            lblBilM[size_t(pair * 2)]->setGeometry(left0, y, w, h);
            lblBilM[size_t(pair * 2 + 1)]->setGeometry(left1, y, w, h);
            lbllabels[size_t(pair)]->move(left0 - lbllabels[size_t(pair)]->width() - 4,
                                          y + (h - lbllabels[size_t(pair)]->height()) / 2);
        }
        GRDBilM->setRow(row);
        GRDBilM->setCol(col);
    });
}

void frmBilM::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    const int m = twipsToPx(120);
    const int helpH = twipsToPx(765);
    passOver([&] {
        // The order matters: the button is placed by the panel's new width, the frame by the
        // height of the tabs, and the grid by the frame's new size. The grid keeps at least 60
        // pixels even when the figures leave it less.
        picCntr->setGeometry(0, height() - helpH, width(), helpH);
        cmdEsci->move(picCntr->width() - cmdEsci->width() - m, m / 2);
        lblHelp->setGeometry(0, cmdEsci->height() + m, picCntr->width(), helpH - cmdEsci->height() - m);
        TabBilM->setGeometry(0, 0, width(), TabBilM->sizeHint().height());
        fmeBilm->setGeometry(m, TabBilM->height() + m / 2, width() - 2 * m,
                             height() - helpH - TabBilM->height() - m);
        const int figures = 4 * (lblBilM[0]->height() + 2) + 4;
        GRDBilM->setGeometry(0, GRDBilM->y(), fmeBilm->width(),
                             std::max(60, fmeBilm->height() - GRDBilM->y() - figures));
    });
    // Both return at once while clsGrid is unset, as in a resize that comes before the load.
    ColW3();
    PosiLabl();
}

// ---- display -----------------------------------------------------------------------------

void frmBilM::drawAmount(int row, int col, const VoceBCEE& v) {
    // Columns 4 to 7 map to amounts 0 to 3. An amount for which ImpoConc is false is drawn in red.
    const Currency a = v.importo[size_t(col - 4)];
    clsGrid->CellFrmt(row, col, Format(a, txtBilM0->outformat()), QString(), controls::flexAlignRightCenter,
                      false, false, false, false, ImpoConc(nSezi, v, col) ? kBlack : kRed, kWhite, QString(),
                      0, 0);
}

void frmBilM::DispBCEE() {
    Routine r(kModule, QStringLiteral("DispBCEE"));
    // nVoci is the index of the last item, not a count: a negative value means an empty section,
    // and a section of three items gives 2. An empty section still shows its totals, but the
    // detail button is disabled.
    if (bil.nVoci(nSezi) < 0) {
        MsgBox(QStringLiteral("Attenzione! Non ho trovato alcun conto."), MsgButtons::OKOnly,
               MsgIcon::Information, title());
        cmdDett->setEnabled(false);
        r.step([this] { DispTota(); });
        return;
    }
    bool red = false;
    r.step([&] {
        grdComm::DrawGuard quiet(clsGrid);
        const int keepRow = clsGrid->Row(), keepCol = clsGrid->Col();
        const int last = nSezi == SezEconomico ? 5 : 7;
        const QVector<VoceBCEE>& voci = bil.Voci[size_t(nSezi)];
        for (int i = 0; i < voci.size(); ++i) {
            const int row = kHeadRows + i;
            // InitGrid leaves one data row, so the first drawing adds the others; a redraw after a
            // detail finds them there and reuses them.
            if (row >= clsGrid->Rows()) clsGrid->AddNewRw();
            clsGrid->setTextMatrix(row, 1, QString::number(i + 1));
            clsGrid->setTextMatrix(row, 2, voci[i].sigla);
            clsGrid->setTextMatrix(row, 3, voci[i].descrizione);
            for (int col = 4; col <= last; ++col) {
                drawAmount(row, col, voci[i]);
                red = red || !ImpoConc(nSezi, voci[i], col);
            }
        }
        // Filling the cells must not move the user's place, since cmdDett_Click takes its item
        // from the current row.
        clsGrid->setRow(std::min(keepRow, clsGrid->Rows() - 1));
        clsGrid->setCol(keepCol);
        clsGrid->setMaxRows(clsGrid->Rows());
    });
    r.step([this] { DispTota(); });
    // Asked after the loop, so that one box speaks for however many red amounts there are, with
    // the totals already set.
    if (red)
        MsgBox(QStringLiteral("Attenzione! Alcuni importi\r\n(evidenziati in rosso)\r\nnon corrispondono ai "
                              "saldi\r\ndei relativi conti."),
               MsgButtons::OKOnly, MsgIcon::Information, title());
    cmdDett->setEnabled(true);
}

// Blue means agreement and red a difference: for each year the economic result is compared with
// the patrimonial one, and the check figure with zero. The first six figures concern the whole
// balance; the last two follow the current tab.
void frmBilM::DispTota() {
    const Coppia q = Quadra(bil);
    const Coppia& ce = bil.Tota[SezEconomico];
    const bool risAtt = EntroUnita(ce.att, bil.RisPat.att), risPre = EntroUnita(ce.pre, bil.RisPat.pre);
    setFore(lblBilM[0], risAtt ? kBlue : kRed);
    setFore(lblBilM[2], risAtt ? kBlue : kRed);
    setFore(lblBilM[1], risPre ? kBlue : kRed);
    setFore(lblBilM[3], risPre ? kBlue : kRed);
    setFore(lblBilM[4], EntroUnita(q.att, Currency()) ? kBlue : kRed);
    setFore(lblBilM[5], EntroUnita(q.pre, Currency()) ? kBlue : kRed);
    const QString f = txtBilM0->outformat();
    const Currency values[8] = {ce.att,
                                ce.pre,
                                bil.RisPat.att,
                                bil.RisPat.pre,
                                q.att,
                                q.pre,
                                bil.Tota[size_t(nSezi)].att,
                                bil.Tota[size_t(nSezi)].pre};
    // The trailing space keeps the right-aligned digits off the frame of the box.
    for (int i = 0; i < 8; ++i)
        lblBilM[size_t(i)]->setText(Format(values[i], f) + QLatin1Char(' '));
    for (QLabel* l : lblBilM)
        l->repaint();
}

// The grid is never edited in place: leaving a cell finds the amount it shows and changes
// nothing; a text that a cell could only have got by typing is taken as that item's amount
// (whole units) or refused when it is no number.
void frmBilM::AggiBCEE() {
    // Returns while the grid is drawing, so that a redraw is not taken for the user leaving a
    // cell.
    if (!clsGrid || clsGrid->drawing()) return;
    const int col = clsGrid->Col();
    if (col < 4) return;
    const int row = clsGrid->Row();
    const int pos = row - kHeadRows;
    const QString text = clsGrid->TextMatrix(row, col);
    // In a defined year the cell gets its amount from bil again, whatever text it holds. The test
    // on pos keeps heading rows and rows past the last item from indexing the section.
    if (vPar.definito() && pos >= 0 && pos <= bil.nVoci(nSezi)) {
        grdComm::DrawGuard quiet(clsGrid);
        drawAmount(row, col, bil.Voci[size_t(nSezi)][pos]);
        return;
    }
    // Works on bil in memory and is given no connection, so nothing is stored from here.
    const EsitoCella e = AggiCella(bil, nSezi, pos, col, text, txtBilM0->outformat());
    if (e == EsitoCella::Invariata) return;
    if (e == EsitoCella::NonNumerica)
        AvviImpoNonNumero(title());
    {
        grdComm::DrawGuard quiet(clsGrid);
        const VoceBCEE& v = bil.Voci[size_t(nSezi)][pos];
        // Outside the Conto Economico both amounts of the year are drawn again: leaving column 7
        // redraws 6 and 7, leaving column 4 redraws 4 and 5.
        const int first = nSezi == SezEconomico ? col : (col <= 5 ? 4 : 6);
        const int last = nSezi == SezEconomico ? col : first + 1;
        for (int c = first; c <= last; ++c)
            drawAmount(row, c, v);
        clsGrid->setRow(row);
        clsGrid->setCol(col);
    }
    DispTota();
}

// ---- commands ----------------------------------------------------------------------------

void frmBilM::TabBilM_Click() {
    // The tab's index serves as the section number, so the order of the tabs in the constructor
    // must match the order of the sections in bil.
    nSezi = TabBilM->currentIndex();
    InitGrid();
    if (m_rileggi)
        LoadYear(); // what the last detail stored, read now
    else
        DispBCEE();
}

void frmBilM::txtAnnc_Validate(bool& cancel) {
    const QString text = txtAnnc->text().trimmed();
    bool ok = false;
    const int anno = text.toInt(&ok);
    // Text that is no whole number fails in toInt; 0 and negative years are caught by the range.
    if (!ok || anno < 1 || anno > 9999) {
        MsgBox(QStringLiteral("Attenzione! Indicare l'anno dell'esercizio."), MsgButtons::OKOnly,
               MsgIcon::Exclamation, windowTitle());
        cancel = true;
        return;
    }
    if (anno == m_shownYear) return;
    // The parameters are read before any member changes, so a year without them leaves vPar,
    // m_shownYear and the grid as they were.
    const std::optional<ParEser> p = LeggvPar(*g_cnDitt, anno, g_Login);
    if (!p) {
        MsgBox(QStringLiteral("Attenzione! Mancano i parametri dell'esercizio indicato."), MsgButtons::OKOnly,
               MsgIcon::Exclamation, windowTitle());
        cancel = true;
        return;
    }
    // Both are set before the two calls: DispvPar takes its formats from vPar and rebuilds the
    // grid, then LoadYear reads the year in m_shownYear and fills it.
    vPar = *p;
    m_shownYear = anno;
    DispvPar();
    LoadYear();
}

// Runs the detail of the current item and stores its result. The item is compared with the archive
// before the user is asked anything and again by the save, and bil is replaced after a successful
// write, so each way out before that leaves the amounts in memory as they were or as read again.
void frmBilM::cmdDett_Click() {
    // What the last detail stored is read first (its item's sums were not read after it).
    if (m_rileggi) {
        LoadYear();
        // Still set means that LoadYear could not read: going on would open the detail on amounts
        // known to be behind the archive.
        if (m_rileggi) return;
    }
    // Row 5 is item 3; a heading row gives a negative number and is turned away by the next line.
    nVoce = clsGrid->Row() - kHeadRows;
    if (nVoce < 0 || nVoce > bil.nVoci(nSezi)) return;
    // Another window's save holds the company connection (and goes on only once this
    // command ends): the detail could not be stored now.
    if (SaveRefused(*g_cnDitt, title())) return;
    // Every statement of the detail, its reads included, names the year's balance while it
    // waits for another station.
    const db::Connection::Awaiting named(*g_cnDitt, BloccoDett(bil.nAnnc).waitText);
    // A copy, so that it stays the item as it was when the detail opened: VoceImmutata compares it
    // later, and VoceDaDett starts from it.
    const VoceBCEE voce = bil.Voci[size_t(nSezi)][nVoce];
    frmDett dlg(this);
    // The year of the balance in hand, not m_shownYear, which has already moved on when the read
    // of a new year fails.
    dlg.x_annc = QString::number(bil.nAnnc);
    dlg.x_Sezi = qint16(nSezi);
    dlg.x_Titl = voce.titolo;
    dlg.x_SubT = voce.sotto_titolo;
    dlg.x_Prog = voce.progressivo;
    dlg.x_SubP = voce.sub_progressivo;
    dlg.exec();
    // A defined year is only shown: the detail cannot be confirmed there, and nothing of it
    // is written here either.
    if (!dlg.Ok || vPar.definito()) return;
    const QString refused = QStringLiteral("Attenzione! La voce non è stata aggiornata:\r\n"
                                           "il Bilancio CEE e il dettaglio dei conti restano come erano.");
    Routine r(kModule, QStringLiteral("WritBCEE"));
    // What another window or station stored meanwhile is found before the user is asked
    // anything: nothing is written, and the balance is shown as stored now.
    const auto changedElsewhere = [&] {
        MsgBox(StoredChangedText(), MsgButtons::OKOnly, MsgIcon::Exclamation,
               msgTitle(QStringLiteral("Aggiornamento Bilancio CEE.")));
        LoadYear();
    };
    bool immutata = false;
    // A failed check is not the same as a changed item: the routine has dealt with the error, so
    // the balance in hand is drawn again without the message about changes.
    if (!r.step([&] { immutata = VoceImmutata(*g_cnDitt, dlg.voce(), dlg.letto(), voce); })) {
        DispBCEE();
        return;
    }
    if (!immutata) {
        changedElsewhere();
        return;
    }
    const bool prec =
        MsgBox(QStringLiteral("Vuoi aggiornare anche gli importi dell'anno precedente?"), MsgButtons::YesNo,
               MsgIcon::Question, msgTitle(QStringLiteral("Aggiornamento Bilancio CEE."))) == AnsYes;
    VoceBCEE nuova;
    // The new amounts are tried on a copy: when one is too large and the calls below throw, bil is
    // untouched and can be drawn again.
    BilCEE next = bil;
    try {
        nuova = VoceDaDett(nSezi, voce, {dlg.x_eAtt, dlg.x_oAtt, dlg.x_ePre, dlg.x_oPre}, prec);
        SostVoce(next, nSezi, nVoce, nuova);
    } catch (const AppError&) {
        MsgBox(QStringLiteral("Attenzione! Importo troppo elevato.\r\n") + refused, MsgButtons::OKOnly,
               MsgIcon::Exclamation, msgTitle(QStringLiteral("Aggiornamento Bilancio CEE.")));
        DispBCEE();
        return;
    }
    // Starts as Failed because a throw in SalvaVoce leaves it unassigned; the tests below then
    // treat the exception as a failed save.
    SaveOutcome esito = SaveOutcome::Failed;
    // A failure that tells what the archive holds (a wait given up or ended, a lost link) is
    // said by the routine's one box; only another failure is followed by the refusal.
    bool told = false;
    r.step([&] {
        try {
            esito = SalvaVoce(*g_cnDitt, dlg.voce(), dlg.plan(), dlg.letto(), nuova, g_Login);
        } catch (const AppError& e) {
            told = db::unitOutcome(e).has_value();
            // Thrown again so that the step still reports it; the catch is here just to note what
            // kind of failure it was.
            throw;
        }
    });
    if (esito == SaveOutcome::Failed && told) {
        DispBCEE();
        return;
    }
    if (esito == SaveOutcome::Changed) {
        // Changed while the user answered: the save compared again under its lock.
        changedElsewhere();
        return;
    }
    // What remains is Busy or a failure not yet explained. Both tell the user that the item was
    // not updated, and Busy puts its reason first.
    if (esito != SaveOutcome::Written) {
        MsgBox(esito == SaveOutcome::Busy ? SaveBusyText() + QStringLiteral("\r\n") + refused : refused,
               MsgButtons::OKOnly, MsgIcon::Exclamation,
               msgTitle(QStringLiteral("Aggiornamento Bilancio CEE.")));
        DispBCEE();
        return;
    }
    next.Voci[size_t(nSezi)][nVoce] = nuova;
    // The accounts behind the item changed with it: their sums are read again. When they
    // cannot be (the routine's one box says that the item is stored), the item shows its
    // amounts as stored, compared with nothing, and the year is read again at the next
    // command.
    VoceBCEE& shown = next.Voci[size_t(nSezi)][nVoce];
    if (!r.step([&] {
            // The sums are looked up by the new item's key, in the year of the balance in hand,
            // and go into next, which is not on display yet.
            const SaldiVoce s = SommaSaldi(*g_cnDitt, bil.nAnnc).value(nuova.key(nSezi));
            shown.saldo_att = s.saldo_att;
            shown.saldo_pre = s.saldo_pre;
        })) {
        shown.saldiLetti = false;
        m_rileggi = true;
    }
    // Replaced in one move after the write, so the balance on display takes the item, its totals
    // and its sums together.
    bil = std::move(next);
    DispBCEE();
}

} // namespace fer
