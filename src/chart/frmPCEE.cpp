/*
 * Builds the window that edits the pdccee items of one anno and abbreviato, and hands RecordForm
 * the queries, fields and positions it works with. An item's key is a chain of levels (sezione,
 * titolo, sotto_titolo, progressivo, sub_progressivo) held in m_key and mirrored in the boxes:
 * display fills both from the row, typing passes through txtFlds_Validate and readKey, and saving
 * through checkRecord and writeRecord. The taxonomy panel keeps the linked element in m_elementId
 * for the release in m_release, and a choice made there stays in memory until writeRecord passes
 * it to WritTass. The link is looked up by m_key, so the key must be filled first.
 */
#include "chart/frmPCEE.h"

#include "chart/frmTass.h"
#include "chart/spCOmBil.h"
#include "chart/spStamArch.h"
#include "common/Conversions.h"
#include "common/EditModes.h"
#include "common/ErrHndl.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "navbar/ctlVarco.h"
#include "platform/controls/OptionFrame.h"
#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"
#include "types/Product.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace fer {

using controls::edtCampo;
using controls::moveWidget;
using controls::OptionFrame;
using controls::widgetHeight;
using controls::widgetLeft;
using controls::widgetTop;
using controls::widgetWidth;

namespace {
const QString kModule = QStringLiteral("frmPCEE");
QString crlf() { return QStringLiteral("\r\n"); }

// Positions and sizes are in twips, as everywhere in this window; moveWidget does the conversion.
// The label belongs to its Qt parent, so the returned pointer must not be deleted by the caller.
QLabel* label(QWidget* parent, const QString& name, const QString& text, double l, double t, double w, double h) {
    auto* lbl = new QLabel(text, parent);
    lbl->setObjectName(name);
    moveWidget(lbl, l, t, w, h);
    return lbl;
}

// A picture of the panel's buttons: an open folder ("SFOGLIA") or a cross ("CANCELLA").
QIcon tassIcon(int index) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    if (index == 0) {
        p.setBrush(QColor(230, 190, 60));
        p.setPen(QColor(120, 90, 0));
        p.drawRect(1, 4, 13, 9);
        p.drawRect(1, 2, 5, 2);
    } else {
        QPen pen(QColor(200, 0, 0), 2);
        p.setPen(pen);
        p.drawLine(3, 3, 12, 12);
        p.drawLine(12, 3, 3, 12);
    }
    return QIcon(pm);
}

} // namespace

// The order matters here: first the controls, then their registration with RecordForm, then the
// release, and Load last, because the display callbacks use all of them.
frmPCEE::frmPCEE(const QString& xForm, int xAnno, const QString& xfAbb, QAction* menuItem, QWidget* parent)
    : QWidget(parent), x_Form(xForm), x_Anno(qint16(xAnno)), x_fAbb(xfAbb) {
    setObjectName(QStringLiteral("frmPCEE"));
    // The window deletes itself when it is closed, so it has to be created on the heap, and a
    // plain pointer to it dangles after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(controls::twipsToPx(9285), controls::twipsToPx(7725));
    m_fields = new QWidget(this);
    m_fields->setObjectName(QStringLiteral("picFlds"));
    m_fields->setMinimumSize(controls::twipsToPx(8100), controls::twipsToPx(4600));

    // captions
    const struct {
        int index;
        const char* text;
        double top;
    } captions[] = {{3, "Sezione:", 120},        {4, "Titolo:", 480},       {5, "Sotto Titolo:", 840},
                    {6, "Progressivo:", 1200},   {8, "Sub Progressivo:", 1560}, {9, "Descrizione:", 1920},
                    {10, "Sub-Totale:", 2280}};
    // The captions as wide as the widest needs ("Sub Progressivo:"); the boxes after them.
    double captionWidth = 1195;
    // 1195 is the designed width, and a wider font pushes it up. If the widest caption needs 1395
    // twips, dx becomes 200 and the boxes start at 1520 instead of 1320. That keeps the 5 twips
    // between a caption's right edge (120 + 1395 = 1515) and its box.
    for (const auto& c : captions)
        captionWidth = std::max(captionWidth, controls::pxToTwips(m_fields->fontMetrics().horizontalAdvance(
                                                  QString::fromUtf8(c.text)) + 4));
    const double dx = captionWidth - 1195; // the boxes' shift from their designed place
    for (const auto& c : captions)
        m_lblLabels[c.index] = label(m_fields, QStringLiteral("lblLabels(%1)").arg(c.index), QString::fromUtf8(c.text),
                                     120, c.top, captionWidth, 255);
    m_lblLabels[9]->hide();

    // option groups
    const struct {
        const char* text;
        const char* tag;
        int opt;
    } sections[] = {{"&Attivo", "1", 0}, {"&Passivo", "2", 1}, {"&Conto Economico", "3", 2}};
    // The section tags are the digits stored in pdccee.sezione. dispField selects an option by
    // writing the number as text and readKey turns the tag back into a number, so a tag that is
    // not a number would break both directions.
    m_fme[0] = new OptionFrame(m_fields);
    m_fme[0]->setObjectName(QStringLiteral("fmeFlds(0)"));
    for (const auto& s : sections)
        m_fme[0]->addOption(QString::fromLatin1(s.text), QString::fromLatin1(s.tag), QStringLiteral("optFlds(%1)").arg(s.opt));
    moveWidget(m_fme[0], 1320 + dx, 90, 6495, 300);
    m_fme[1] = new OptionFrame(m_fields);
    m_fme[1]->setObjectName(QStringLiteral("fmeFlds(1)"));
    m_fme[1]->addOption(QStringLiteral("&Si"), QStringLiteral("S"), QStringLiteral("optFlds(3)"));
    m_fme[1]->addOption(QStringLiteral("&No"), QStringLiteral("N"), QStringLiteral("optFlds(4)"));
    moveWidget(m_fme[1], 1320 + dx, 2250, 3360, 300);

    // key boxes and description labels
    const struct {
        const char* mask;
        int length;
        const char* query;
        const char* field;
        double top;
    } boxes[5] = {{"L", 1, "A", "pdccee.titolo", 360},
                  {"L", 4, "I", "pdccee.sotto_titolo", 720},
                  {"", 10, "", "pdccee.prog_label", 1080},
                  {"l", 1, "I", "pdccee.sub_progressivo", 1440},
                  {"A", 255, "A", "pdccee.descrizione", 1800}};
    // The box index is also the level index used by path, txtFlds_Validate and the lblFlds titles:
    // 0 titolo, 1 sotto_titolo, 2 prog_label, 3 sub_progressivo. Box 4 is the description, which
    // is wider and has no level of its own.
    for (int i = 0; i < 5; ++i) {
        auto* t = new edtCampo(m_fields);
        t->setObjectName(QStringLiteral("txtFlds(%1)").arg(i));
        t->setInputMask_(QString::fromLatin1(boxes[i].mask));
        t->setMaxLength_(boxes[i].length);
        t->setQueryMask(QString::fromLatin1(boxes[i].query));
        t->setdatafield(QString::fromLatin1(boxes[i].field));
        moveWidget(t, 1320 + dx, boxes[i].top, i == 4 ? 6615 : 1195, 315);
        // cancel is passed by reference through both lambdas, so a refusal set in txtFlds_Validate
        // gets back to the box that raised the signal.
        connect(t, &edtCampo::Validate, this, [this, i](bool& cancel) {
            guarded(kModule, QStringLiteral("txtFlds_Validate"), [&] { txtFlds_Validate(i, cancel); });
        });
        m_txt[i] = t;
    }
    // The description box has no fixed place. It stays hidden until a record, a search, a print or
    // a newly entered level puts it on show.
    m_txt[4]->hide();
    for (int i = 0; i < 4; ++i) {
        m_lblFlds[i] = titleLabel(m_fields, QStringLiteral("lblFlds(%1)").arg(i), 2520 + dx, 360 + 360 * i, 5415, 315);
    }
    // This label stands for the numeric progressivo at position 6, which the user does not type.
    // It shares its place with box 2, and being created later it would cover that box, hence the
    // lower().
    m_lblFlds[4] = label(m_fields, QStringLiteral("lblFlds(4)"), QString(), 1320 + dx, 1080, 1215, 315);
    m_lblFlds[4]->lower();

    // the "Tassonomia" panel
    m_fmeTass = new QGroupBox(QStringLiteral("Tassonomia"), m_fields);
    m_fmeTass->setObjectName(QStringLiteral("fmeTass"));
    QFont bold = m_fmeTass->font();
    bold.setBold(true);
    m_fmeTass->setFont(bold);
    moveWidget(m_fmeTass, 90, 2700, 7845, 1815);
    const struct {
        int index;
        const char* text;
        double top;
    } tassCaptions[] = {{11, "Versione:", 360}, {12, "Descrizione:", 900}, {13, "Operazione:", 1350}};
    // the panel's caption is bold, its controls are not
    QFont plain = m_fmeTass->font();
    // A child without its own font would inherit the group box's bold, so this font is set
    // explicitly on each control of the panel.
    plain.setWeight(QFont::Normal);
    for (const auto& c : tassCaptions) {
        m_lblLabels[c.index] = label(m_fmeTass, QStringLiteral("lblLabels(%1)").arg(c.index), QString::fromLatin1(c.text),
                                     0, c.top - 30, 1110, 255);
        m_lblLabels[c.index]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_lblLabels[c.index]->setFont(plain);
    }
    m_cmbFlds = new QComboBox(m_fmeTass);
    m_cmbFlds->setObjectName(QStringLiteral("cmbFlds(0)"));
    // These texts are parsed as yyyy-MM-dd by cmbFlds_Click and print, so a new release must be
    // added in that form. The starting index and m_release at the end of the constructor have to
    // agree with this list.
    m_cmbFlds->addItems({QStringLiteral("2009-02-16"), QStringLiteral("2011-01-04")});
    m_cmbFlds->setFont(plain);
    moveWidget(m_cmbFlds, 1170, 270, 1905, 315);
    const char* tips[2] = {"SFOGLIA", "CANCELLA"};
    for (int i = 0; i < 2; ++i) {
        m_cmdTass[i] = new QToolButton(m_fmeTass);
        m_cmdTass[i]->setObjectName(QStringLiteral("cmdTass(%1)").arg(i));
        m_cmdTass[i]->setToolTip(QString::fromLatin1(tips[i]));
        m_cmdTass[i]->setIcon(tassIcon(i));
        moveWidget(m_cmdTass[i], 1170, 630 + 360 * i, 315, 315);
        connect(m_cmdTass[i], &QToolButton::clicked, this,
                [this, i] { guarded(kModule, QStringLiteral("cmdTass_Click"), [&] { cmdTass_Click(i); }); });
    }
    m_txt[5] = new edtCampo(m_fmeTass);
    m_txt[5]->setObjectName(QStringLiteral("txtFlds(5)"));
    m_txt[5]->setInputMask_(QStringLiteral("A"));
    m_txt[5]->setMaxLength_(255);
    m_txt[5]->setFont(plain);
    moveWidget(m_txt[5], 1530, 630, 5985, 675);
    m_fme[2] = new OptionFrame(m_fmeTass);
    m_fme[2]->setObjectName(QStringLiteral("fmeFlds(2)"));
    m_fme[2]->setFont(plain);
    m_fme[2]->addOption(QStringLiteral("+ in aumento"), QStringLiteral("+"), QStringLiteral("optFlds(6)"));
    m_fme[2]->addOption(QStringLiteral("- in diminuzione"), QStringLiteral("-"), QStringLiteral("optFlds(5)"));
    moveWidget(m_fme[2], 1170, 1320, 3975, 300);
    // activated is emitted for a choice by the user and not for setCurrentIndex, so selecting the
    // starting release in code does not trigger a read of the link.
    connect(m_cmbFlds, &QComboBox::activated, this,
            [this] { guarded(kModule, QStringLiteral("cmbFlds_Click"), [this] { cmbFlds_Click(); }); });
    m_cmbFlds->installEventFilter(this);

    // clicked comes from the user's action and not from a button being checked in code, so showing
    // a record does not pass through optFlds_Click and is not taken for an edit.
    for (OptionFrame* f : m_fme)
        for (QRadioButton* o : f->options())
            connect(o, &QRadioButton::clicked, this,
                    [this, f] { guarded(kModule, QStringLiteral("optFlds_Click"), [&] { optFlds_Click(f); }); });

    RecordFormConfig cfg;
    cfg.module = kModule;
    // The two placeholders are filled from baseBound in the same order, anno and then abbreviato.
    // Because of SELECT *, the column order of the table decides which value each position holds:
    // dispField reads column 3 for position 3, and so on.
    cfg.baseSelection = QStringLiteral("SELECT * FROM pdccee WHERE anno = ? AND abbreviato = ? ");
    cfg.baseBound = {int(x_Anno), x_fAbb};
    cfg.order = QStringLiteral(" ORDER BY sezione, titolo, sotto_titolo, progressivo, sub_progressivo");
    cfg.keyColumn = QStringLiteral("codice");
    cfg.table = QStringLiteral("pdccee");
    // Positions run from 0 to 12, hence 13. Those registered below start at 3.
    cfg.positions = 13;
    m_form = new RecordForm(this, this, cfg);
    m_form->setField(3, m_fme[0], m_fme[0], m_lblLabels[3]);
    m_form->setField(4, m_txt[0], m_txt[0], m_lblLabels[4]);
    m_form->setField(5, m_txt[1], m_txt[1], m_lblLabels[5]);
    m_form->setField(6, m_lblFlds[4], nullptr);
    m_form->setField(7, m_txt[2], m_txt[2], m_lblLabels[6]);
    m_form->setField(8, m_txt[3], m_txt[3], m_lblLabels[8]);
    m_form->setField(9, m_txt[4], m_txt[4], m_lblLabels[9]);
    m_form->setField(10, m_fme[1], m_fme[1], m_lblLabels[10], QStringLiteral("N"));
    m_form->setField(11, m_txt[5], nullptr);
    m_form->setField(12, m_fme[2], nullptr, nullptr, QStringLiteral("+"));
    // Position 6 is left out of both lists: the user types the label at position 7, and the number
    // behind it is resolved by DescLabe in txtFlds_Validate.
    m_form->setKeyPositions({3, 4, 5, 7, 8});
    m_form->setNewPositions({3, 4, 5, 7, 8, 9, 10, 11, 12});

    m_form->layOut(m_fields);
    // Installed once every control exists, because a resize runs stretchToWidth, which moves the
    // title labels, the description box and the taxonomy panel.
    m_fields->installEventFilter(this);

    m_cmbFlds->setCurrentIndex(1);
    // Must be the date of the item selected just above. Index 1 is 2011-01-04, and since
    // setCurrentIndex does not reach cmbFlds_Click, nothing else would set it before the first
    // record is shown.
    m_release = QDate(2011, 1, 4);
    m_form->Load(xForm, PCEECaption(xForm, x_Anno, x_fAbb), menuItem);
}

frmPCEE::~frmPCEE() = default;

// Both events are only observed: the base class result is returned, so the widgets still handle
// them as usual.
bool frmPCEE::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_fields && e->type() == QEvent::Resize) stretchToWidth();
    if (watched == m_cmbFlds && e->type() == QEvent::KeyRelease)
        guarded(kModule, QStringLiteral("cmbFlds_KeyUp"), [this] { cmbFlds_Click(); });
    return QWidget::eventFilter(watched, e);
}

// ---- helpers ------------------------------------------------------------------------------

void frmPCEE::allOptionsOff() {
    // The empty text matches none of the option tags, so no button stays selected. This covers all
    // three frames, the taxonomy operation included.
    for (OptionFrame* f : m_fme) f->setValue(QString());
}

// The box and the title labels are children of the same widget, so the label's coordinates can be
// used for the box unchanged.
void frmPCEE::placeDescription(QWidget* over) {
    moveWidget(m_txt[4], widgetLeft(over), widgetTop(over), widgetWidth(over), widgetHeight(over));
    m_txt[4]->raise(); // over the title label it replaces: a click goes into the box
}

// The descriptions and the taxonomy panel reach the window's right edge (never narrower
// than designed), so that long descriptions show whole in a wide window.
void frmPCEE::stretchToWidth() {
    // Worked in twips with dx = 0: a 10000 wide area gives right = 9880, so a title label at 2520
    // becomes 7360 wide and the panel at 90 becomes 9790 wide. In a narrow area the designed
    // widths win and the content keeps its size.
    const double right = widgetWidth(m_fields) - 120;
    const auto stretch = [right](QWidget* w, double least) {
        moveWidget(w, widgetLeft(w), widgetTop(w), std::max(least, right - widgetLeft(w)), widgetHeight(w));
    };
    for (int i = 0; i < 4; ++i) stretch(m_lblFlds[i], 5415);
    stretch(m_txt[4], 6615);
    stretch(m_fmeTass, 7845);
    // Measured against the panel and not the window, so the panel must be stretched first. With a
    // 9790 wide panel and the box at 1530, the box gets 9790 - 1530 - 240 = 8020.
    moveWidget(m_txt[5], widgetLeft(m_txt[5]), widgetTop(m_txt[5]),
               std::max(5985.0, widgetWidth(m_fmeTass) - widgetLeft(m_txt[5]) - 240), widgetHeight(m_txt[5]));
}

// Clearing a level clears every level below it: titolo calls PuliSott, which calls PuliProg, which
// calls PuliSubP. A lower level has no meaning without the ones above it, so a stale one must not
// remain in m_key. An absent titolo is a single space here, not an empty text.
void frmPCEE::PuliTito() {
    m_key.titolo = QStringLiteral(" ");
    clearLevel(m_txt[0], m_lblFlds[0]);
    PuliSott();
}

void frmPCEE::PuliSott() {
    m_key.sotto_titolo = 0;
    clearLevel(m_txt[1], m_lblFlds[1]);
    PuliProg();
}

// The number and its label describe the same level and are reset together; a number left behind
// would go on being used, since readKey does not refresh it.
void frmPCEE::PuliProg() {
    m_key.progressivo = 0;
    m_key.prog_label.clear();
    clearLevel(m_txt[2], m_lblFlds[2]);
    PuliSubP();
}

void frmPCEE::PuliSubP() {
    m_key.sub_progressivo = 0;
    clearLevel(m_txt[3], m_lblFlds[3]);
}

// Compares with the last section seen, so clicking the section already selected keeps the levels
// typed so far. dispField updates m_lastSection too, which stops a record's own section from
// counting as a change.
void frmPCEE::CntrSezi() {
    const QString tag = m_fme[0]->Value();
    if (tag == m_lastSection) return;
    m_lastSection = tag;
    PuliTito();
}

// Serves all three frames. In modes S and R a click neither clears the key nor changes the mode;
// otherwise it counts as an edit, whichever frame it came from.
void frmPCEE::optFlds_Click(OptionFrame* frame) {
    Q_UNUSED(frame);
    const QString mode = m_form->mode();
    if (mode == QLatin1String("S") || mode == QLatin1String("R")) return;
    CntrSezi();
    m_form->initOper(QStringLiteral("M"));
}


// Rebuilds m_key from the boxes, except for progressivo, which has no box: its value comes from
// dispField or from the label check in txtFlds_Validate and must survive this call.
void frmPCEE::readKey() {
    m_key.sezione = CintText(m_fme[0]->Value());
    m_key.titolo = m_txt[0]->Text();
    m_key.sotto_titolo = m_txt[1]->Text().isEmpty() ? qint16(0) : qint16(RomToNum(m_txt[1]->Text()));
    m_key.prog_label = m_txt[2]->Text().trimmed();
    const QString sub = m_txt[3]->Text();
    // The letter becomes its place in the alphabet: 'c' is 99, so 99 - 96 = 3. An empty box gives
    // 0, meaning that the item has no such level. dispField does the reverse.
    m_key.sub_progressivo = sub.isEmpty() ? qint16(0) : qint16(sub.at(0).unicode() - 96);
}

QString frmPCEE::path(int index) const {
    // The levels typed down to the box's (the progressivo level by its label).
    const auto upTo = [&](int level) { return index >= level ? m_txt[level]->Text() : QString(); };
    // Levels below the box in question are passed as empty texts. For index 1 the text is built
    // from section, titolo and sotto_titolo, even if something is typed further down.
    return PCEEKeyText(qint16(CintText(m_fme[0]->Value())), m_txt[0]->Text(), upTo(1), upTo(2), upTo(3));
}

// ---- display ----------------------------------------------------------------------------

qint64 frmPCEE::recordKey(const db::Recordset& rs) { return rs.value(QStringLiteral("codice")).toLongLong(); }

// Clears what the previous record left, then decides where the description box goes. All optional
// controls are hidden first, so each branch below has to show only what it needs.
void frmPCEE::dispPrepare() {
    PuliTito();
    allOptionsOff();
    m_key = CeeKey{};
    m_lblLabels[10]->hide();
    m_fme[1]->hide();
    m_lblLabels[9]->hide();
    if (!m_form->hasRecord()) return;
    db::Recordset& rs = m_form->recordset();
    const int sotto = rs.value(5).toInt();
    const int prog = rs.value(6).toInt();
    const int sub = rs.value(8).toInt();
    const bool titled = !rs.value(4).toString().trimmed().isEmpty();
    // The deepest filled level decides, so the tests run from the bottom up. With sotto_titolo 2,
    // progressivo 3 and sub_progressivo 0, the description covers the progressivo's title and the
    // Sub-Totale choice appears. Testing sotto_titolo first would put it one level too high.
    if (sub > 0) {
        placeDescription(m_lblFlds[3]);
    } else if (prog > 0) {
        placeDescription(m_lblFlds[2]);
        m_lblLabels[10]->show();
        m_fme[1]->show();
    } else if (sotto > 0) {
        placeDescription(m_lblFlds[1]);
    } else if (titled) {
        placeDescription(m_lblFlds[0]);
    } else {
        // An item with no level below the section has no title label to cover, so the description
        // gets its own caption and sits beside it.
        m_lblLabels[9]->show();
        moveWidget(m_txt[4], widgetWidth(m_lblLabels[9]), widgetTop(m_lblLabels[9]), widgetWidth(m_txt[4]),
                   widgetHeight(m_txt[4]));
    }
    // The box has just taken its width from another control, or kept that of its earlier place, so
    // it is fitted again to the right edge.
    stretchToWidth();
}

// Returns true for the positions filled here and false for the others, such as 9, 10 and 12. The
// positions must arrive in ascending order: each title is looked up with the levels already stored
// in m_key, and position 7, for instance, needs the progressivo set by position 6.
bool frmPCEE::dispField(int pos, const db::Recordset& rs) {
    const auto show = [this](int upTo) {
        // Shows the titles of the level and of all its parents, so that the item's whole path can
        // be read.
        for (int i = 0; i <= upTo; ++i) m_lblFlds[i]->show();
    };
    switch (pos) {
    case 3:
        m_key.sezione = qint16(rs.value(3).toInt());
        m_fme[0]->setValue(QString::number(m_key.sezione));
        m_lastSection = m_fme[0]->Value();
        return true;
    case 4: {
        const QString t = rs.value(4).toString();
        m_key.titolo = t.trimmed().isEmpty() ? QStringLiteral(" ") : t.trimmed();
        if (t.trimmed().isEmpty()) {
            m_txt[0]->setText(QString());
            return true;
        }
        m_txt[0]->setText(m_key.titolo);
        m_lblFlds[0]->setText(DescTito(x_Anno, x_fAbb, m_key.sezione, m_key.titolo));
        show(0);
        return true;
    }
    case 5:
        m_key.sotto_titolo = qint16(rs.value(5).toInt());
        if (m_key.sotto_titolo == 0) {
            m_txt[1]->setText(QString());
            return true;
        }
        // The number is stored and the numeral is shown; readKey converts it back with RomToNum.
        // Zero means no sotto_titolo and leaves the box empty.
        m_txt[1]->setText(NumToRom(m_key.sotto_titolo));
        m_lblFlds[1]->setText(DescSott(x_Anno, x_fAbb, m_key.sezione, m_key.titolo, m_key.sotto_titolo));
        show(1);
        return true;
    case 6:
        m_key.progressivo = qint16(rs.value(6).toInt());
        return true;
    case 11: // the link panel's, filled once the fields are shown
        return true;
    case 7:
        m_key.prog_label = rs.value(7).toString().trimmed();
        if (m_key.prog_label.isEmpty()) {
            m_txt[2]->setText(QString());
            return true;
        }
        m_txt[2]->setText(m_key.prog_label);
        m_lblFlds[2]->setText(
            DescProg(x_Anno, x_fAbb, m_key.sezione, m_key.titolo, m_key.sotto_titolo, m_key.progressivo));
        show(2);
        return true;
    case 8:
        m_key.sub_progressivo = qint16(rs.value(8).toInt());
        if (m_key.sub_progressivo <= 0) {
            m_txt[3]->setText(QString());
            return true;
        }
        // The number becomes a lowercase letter: 2 gives 96 + 2 = 98, which is 'b'.
        m_txt[3]->setText(QString(QChar(96 + m_key.sub_progressivo)));
        m_lblFlds[3]->setText(DescSubP(x_Anno, x_fAbb, m_key.sezione, m_key.titolo, m_key.sotto_titolo,
                                       m_key.progressivo, m_key.sub_progressivo));
        show(3);
        return true;
    default:
        return false;
    }
}

// Runs the link lookup last, when m_key holds the shown record's levels. The panel is emptied
// beforehand, so without a record no element of the previous one is left behind for a later save.
void frmPCEE::dispDone(bool hasRecord) {
    m_fmeTass->show();
    PuliTass();
    m_linkRead = ReadSet();
    if (!hasRecord) {
        m_txt[4]->hide();
        EnblTass(false);
        return;
    }
    m_txt[4]->show();
    m_txt[4]->setFocus();
    // A description longer than its box shows from its beginning (the box would otherwise
    // keep its end in view, where the text was set).
    m_txt[4]->setCursorPosition(0);
    EnblTass(true);
    LeggTass_();
}

// ---- new item, search, print ---------------------------------------------------------------

void frmPCEE::newPrepare() {
    // A new item starts with no section, no key and no linked element. The description box stays
    // hidden until txtFlds_Validate accepts a level that does not exist yet and places the box
    // over that level's title.
    allOptionsOff();
    m_txt[4]->setText(QString());
    m_txt[4]->hide();
    m_lblLabels[10]->hide();
    m_fme[1]->hide();
    m_lblLabels[9]->hide();
    m_key = CeeKey{};
    PuliTass();
    for (int i = 0; i < 4; ++i) m_lblFlds[i]->hide();
}

void frmPCEE::newDone() {
    m_form->navBar()->Caption(QStringLiteral("Inserimento nuovo conto"));
    EnblTass(true);
    m_fme[0]->options().first()->setFocus();
}

// The title labels make way for the description box, which gets a row of its own as a search
// field. The taxonomy panel is hidden; dispDone shows it again with the next display.
void frmPCEE::searchPrepare() {
    for (int i = 0; i < 4; ++i) m_lblFlds[i]->hide();
    m_lblLabels[8]->show();
    m_txt[3]->show();
    m_form->navBar()->Caption(QStringLiteral("Ricerca conti"));
    allOptionsOff();
    m_fmeTass->hide();
    m_lblLabels[9]->show();
    // At the designed positions this gives top 1920 - 120 = 1800 and width 1195 + 5415 = 6610,
    // which stretchToWidth then brings to at least 6615.
    moveWidget(m_txt[4], widgetLeft(m_txt[3]), widgetTop(m_lblLabels[9]) - 120,
               widgetWidth(m_txt[3]) + widgetWidth(m_lblFlds[1]), widgetHeight(m_txt[3]));
    stretchToWidth();
    m_txt[4]->show();
    m_lblLabels[10]->show();
    m_fme[1]->show();
}

void frmPCEE::searchDone() { m_txt[0]->setFocus(); }

void frmPCEE::printPrepare() {
    for (int i = 0; i < 5; ++i) m_lblFlds[i]->hide();
    m_txt[2]->show();
    m_fmeTass->hide();
    m_lblLabels[9]->show();
    m_txt[4]->show();
    m_lblLabels[10]->show();
    m_fme[1]->show();
}

void frmPCEE::printDone() { allOptionsOff(); }

// The releases are taken from the combo's items, so a release added there is printed too. They are
// collected once, before printMatching calls the lambda with the selection and the folder.
void frmPCEE::print() {
    // The links of every release the panel offers.
    QList<QDate> releases;
    for (int i = 0; i < m_cmbFlds->count(); ++i)
        releases << QDate::fromString(m_cmbFlds->itemText(i), QStringLiteral("yyyy-MM-dd"));
    m_form->printMatching([&](const ArchiveSelection& s, const QString& folder) {
        return StamPCEE(x_Anno, x_fAbb, releases, s, folder);
    });
}

// ---- key checks --------------------------------------------------------------------------

void frmPCEE::txtFlds_Validate(int index, bool& cancel) {
    // Checks one level when its box is left. An empty box passes, as does one that is disabled or
    // not updatable. A level that exists gets its title shown; one that does not may be created
    // after a confirmation; a refusal clears the level and sets cancel. Level 3 differs, as an
    // existing one is refused.
    const QString mode = m_form->mode();
    if (mode == QLatin1String("S") || mode == QLatin1String("R")) return;
    edtCampo* box = m_txt[index];
    if (!box->isEnabled() || !box->Updatable() || box->Text().trimmed().isEmpty()) return;
    readKey();
    const QString caption = m_form->caption();
    // Taken before any of the Puli methods run: they empty the boxes, and the messages must still
    // quote what the user typed.
    const QString p = path(index);
    const auto ask = [&](const QString& what, const QString& verb) {
        return MsgBox(what + QStringLiteral(" '") + p + QStringLiteral("' non è stato trovato.") + crlf() + verb,
                      MsgButtons::YesNo, MsgIcon::Question, caption) == AnsYes;
    };
    // Brings the description box over the title of the level being created and moves the focus
    // there, since the description is the next thing to enter.
    const auto showDescription = [this](QWidget* over) {
        placeDescription(over);
        m_txt[4]->show();
        m_txt[4]->setFocus();
    };
    switch (index) {
    case 0: {
        const QString t = box->Text();
        if (t > QLatin1String("Z") || t < QLatin1String("A")) {
            PuliSott();
            MsgBox(QStringLiteral("Titolo ") + p + QStringLiteral(" errato!"), MsgButtons::OKOnly, MsgIcon::Exclamation,
                   caption);
            PuliTito();
            cancel = true;
            return;
        }
        m_lblFlds[0]->setText(DescTito(x_Anno, x_fAbb, m_key.sezione, m_key.titolo));
        if (!m_lblFlds[0]->text().isEmpty()) {
            m_lblFlds[0]->show();
            EnblFlds(m_txt[1], true);
            EnblFlds(m_txt[3], true);
            return;
        }
        // Clears the levels below but keeps the titolo itself, which the question and a possible
        // insertion still need. It goes too only if the user answers no.
        PuliSott();
        if (!ask(QStringLiteral("Il Titolo"), QStringLiteral("Vuoi Inserirlo?"))) {
            PuliTito();
            cancel = true;
            return;
        }
        // A titolo that does not exist yet has no children, so the sotto_titolo and
        // sub_progressivo boxes are closed while it is being created. Finding an existing titolo
        // opens them again.
        EnblFlds(m_txt[1], false);
        EnblFlds(m_txt[3], false);
        showDescription(m_lblFlds[0]);
        return;
    }
    case 1: {
        if (!CntrNRom(box->Text())) {
            PuliProg();
            MsgBox(QStringLiteral("Sotto Titolo ") + p + QStringLiteral(" errato!"), MsgButtons::OKOnly,
                   MsgIcon::Exclamation, caption);
            PuliSott();
            cancel = true;
            return;
        }
        m_lblFlds[1]->setText(DescSott(x_Anno, x_fAbb, m_key.sezione, m_key.titolo, m_key.sotto_titolo));
        if (!m_lblFlds[1]->text().isEmpty()) {
            m_lblFlds[1]->show();
            EnblFlds(m_txt[3], true);
            return;
        }
        PuliProg();
        if (!ask(QStringLiteral("Il Sotto Titolo"), QStringLiteral("Vuoi Inserirlo?"))) {
            PuliSott();
            cancel = true;
            return;
        }
        // The parent titolo is locked while its new sotto_titolo is described, so the new level
        // cannot end up under a different parent.
        EnblFlds(m_txt[0], false);
        EnblFlds(m_txt[3], false);
        showDescription(m_lblFlds[1]);
        return;
    }
    case 2: {
        // DescLabe works on a local number that is copied back afterwards, so whatever it leaves
        // there for the typed label becomes m_key.progressivo. This is the one place where a typed
        // label affects the number later used for the insertion.
        qint16 prog = m_key.progressivo;
        m_lblFlds[2]->setText(
            DescLabe(x_Anno, x_fAbb, m_key.sezione, m_key.titolo, m_key.sotto_titolo, prog, box->Text().trimmed()));
        m_key.progressivo = prog;
        if (!m_lblFlds[2]->text().isEmpty()) {
            m_lblFlds[2]->show();
            return;
        }
        PuliSubP();
        if (!ask(QStringLiteral("Il Progressivo"), QStringLiteral("Vuoi Inserirlo?"))) {
            PuliProg();
            cancel = true;
            return;
        }
        EnblFlds(m_txt[0], false);
        EnblFlds(m_txt[1], false);
        EnblFlds(m_txt[3], false);
        // The Sub-Totale choice belongs to items whose deepest level is the progressivo;
        // dispPrepare shows it under the same condition.
        m_lblLabels[10]->show();
        m_fme[1]->show();
        showDescription(m_lblFlds[2]);
        return;
    }
    case 3: {
        const QString t = box->Text();
        if (t > QLatin1String("z") || t < QLatin1String("a")) {
            MsgBox(QStringLiteral("Sub Progressivo ") + p + QStringLiteral(" errato!"), MsgButtons::OKOnly,
                   MsgIcon::Exclamation, caption);
            PuliSubP();
            cancel = true;
            return;
        }
        m_lblFlds[3]->setText(DescSubP(x_Anno, x_fAbb, m_key.sezione, m_key.titolo, m_key.sotto_titolo,
                                       m_key.progressivo, m_key.sub_progressivo));
        // This is the last level of the key, so a title found here means that the item already
        // exists. On the upper levels a match is only a parent to go on from.
        if (!m_lblFlds[3]->text().isEmpty()) {
            MsgBox(QStringLiteral("Il Sub Progressivo '") + p + QStringLiteral("' è stato già inserito."),
                   MsgButtons::OKOnly, MsgIcon::None, productName());
            PuliSubP();
            cancel = true;
            return;
        }
        if (!ask(QStringLiteral("Il Sub Progressivo"), QStringLiteral("Vuoi Inserirlo?"))) {
            PuliSubP();
            cancel = true;
            return;
        }
        showDescription(m_lblFlds[3]);
        return;
    }
    default:
        return;
    }
}

// ---- save and delete ----------------------------------------------------------------------

bool frmPCEE::checkRecord(const QString& mode) {
    // Refreshes m_key from the boxes, so the checks and the save work on the current contents and
    // not on those of the last validation. A description is required in every mode, while the
    // numeral is checked only for an insertion, the one case in which writeRecord stores the typed
    // levels as a new item.
    readKey();
    if (m_txt[4]->Text().isEmpty()) {
        MsgBox(QStringLiteral("La descrizione è obbligatoria!"), MsgButtons::OKOnly, MsgIcon::Information,
               msgTitle(QStringLiteral("Aggiornamento Conto CEE.")));
        return false;
    }
    if (mode != QLatin1String("I")) return true;
    // a sotto_titolo left as a text that is no numeral I to XII is refused, not guessed
    if (!m_txt[1]->Text().isEmpty() && !CntrNRom(m_txt[1]->Text())) {
        MsgBox(QStringLiteral("Sotto Titolo ") + path(1) + QStringLiteral(" errato!"), MsgButtons::OKOnly,
               MsgIcon::Exclamation, m_form->caption());
        return false;
    }
    return true;
}

// Looks up by m_key, so the key must already be current when this is called.
ReadSet frmPCEE::storedKey() const { return PCEEStoredItem(x_Anno, x_fAbb, m_key); }

void frmPCEE::keyStored() {
    MsgBox(QStringLiteral("Conto già inserito!"), MsgButtons::OKOnly, MsgIcon::Information,
           msgTitle(QStringLiteral("Inserimento Conto CEE.")));
}

// Returns the key of the written row: the one PCEEInsert hands back in mode I, otherwise the
// current row's. An update passes no levels, only the description and the Sub-Totale. The link is
// written after the item, for the release now selected in the panel and with m_elementId 0 when no
// element is linked.
qint64 frmPCEE::writeRecord(const QString& mode) {
    const QString subTotale = m_fme[1]->Value();
    qint64 codice = m_form->rowKey();
    if (mode == QLatin1String("I"))
        codice = PCEEInsert(x_Anno, x_fAbb, m_key, m_txt[4]->Text(), subTotale, g_Login);
    else
        PCEEUpdate(x_Anno, x_fAbb, codice, m_txt[4]->Text(), subTotale, g_Login);
    WritTass(m_release, x_Anno, x_fAbb, m_key, m_elementId, m_fme[2]->Value());
    return codice;
}

QString frmPCEE::deleteQuestion() const { return QStringLiteral("Sei sicuro di voler cancellare questo conto?"); }

QString frmPCEE::deleteRefusal(qint64 key) { return PCEEDeleteRefusal(x_Anno, x_fAbb, key); }

void frmPCEE::deleteRecord(qint64 key) { PCEEDelete(x_Anno, x_fAbb, key); }

// ---- the "Tassonomia" panel ----------------------------------------------------------------

void frmPCEE::PuliTass() {
    // Zero stands for no linked element throughout the panel. This changes only the window; the
    // stored link is not touched until a save.
    m_elementId = 0;
    // Keeps the box from announcing a text set by code, so nothing connected to its signals takes
    // the change for typing.
    const QSignalBlocker quiet(m_txt[5]);
    m_txt[5]->setText(QString());
    m_fme[2]->setValue(QString());
}

// Reads the link of the item in m_key for the selected release. An id of 0 means that there is
// none, and the panel is emptied so that the previous item's element does not stay.
void frmPCEE::LeggTass_() {
    const CeeLink link = LeggTass(m_release, x_Anno, x_fAbb, m_key, &m_linkRead);
    if (link.id == 0) {
        PuliTass();
        return;
    }
    m_elementId = link.id;
    const QSignalBlocker quiet(m_txt[5]);
    m_txt[5]->setText(link.descrizione);
    m_fme[2]->setValue(link.operazione);
}

void frmPCEE::EnblTass(bool on) {
    for (QToolButton* b : m_cmdTass) b->setEnabled(on);
    EnblFlds(m_fme[2], on, m_fme[2]->options());
}

// Switching release keeps the item and replaces the panel's contents with that item's link in the
// new release. A text that is no valid date leaves m_release as it was.
void frmPCEE::cmbFlds_Click() {
    const QDate d = QDate::fromString(m_cmbFlds->currentText(), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid()) return;
    m_release = d;
    LeggTass_();
}

void frmPCEE::cmdTass_Click(int index) {
    // Removing the link only empties the panel and marks the record as changed; the 0 left in
    // m_elementId reaches WritTass with the next save.
    if (index == 1) {
        PuliTass();
        m_form->initOper(QStringLiteral("M"));
        return;
    }
    const QString kind = PickerKind(m_fme[0]->Value());
    frmTass picker(this);
    // The picker opens on the linked element or, if there is none, on the one chosen last, which
    // helps when neighbouring items are linked one after the other. Element 152 becomes the key
    // "tass152".
    picker.x_key = m_elementId != 0 ? QStringLiteral("tass") + QString::number(m_elementId) : m_lastPickerKey;
    picker.x_Tipo_Bilancio = PickerForm(x_fAbb, g_Forma, kind);
    picker.x_Tipo_Conto = kind;
    picker.x_dTas = m_release;
    picker.exec();
    if (!picker.Ok) return;
    {
        const QSignalBlocker quiet(m_txt[5]);
        m_txt[5]->setText(picker.x_descrizione);
    }
    // Drops the four letters of "tass", so "tass152" gives 152. The prefix must stay the one used
    // to build the key above; a rest that is not a number would give 0, which means no link.
    m_elementId = picker.x_key.mid(4).toInt();
    m_lastPickerKey = picker.x_key;
    m_form->initOper(QStringLiteral("M"));
}

} // namespace fer
