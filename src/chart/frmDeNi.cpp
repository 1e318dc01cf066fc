/*
 * Supplies the boxes, the SQL and the checks for a record form over table desni, whose titles are
 * identified by three nested numbers: quadro, prospetto and riga. The constructor builds the boxes
 * and hands them with the query to a RecordForm, which works through the RecordFormHost methods
 * implemented here. A title belongs to the deepest level whose number is above 0, and one
 * description box is moved over the label of that level. The field check walks down the levels,
 * offering to add a quadro, prospetto or riga that has no title yet, and writeRecord turns the
 * boxes into an insert or an update.
 */
#include "chart/frmDeNi.h"

#include "chart/spDeNi.h"
#include "chart/spStamArch.h"
#include "common/Conversions.h"
#include "common/EditModes.h"
#include "common/ErrHndl.h"
#include "common/FormRegistry.h"
#include "common/RunTime.h"
#include "common/lbComSql.h"
#include "common/prompt/Prompt.h"
#include "platform/controls/DoEvents.h"
#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"
#include "types/Product.h"

#include <QCloseEvent>
#include <QLabel>

namespace fer {

using controls::edtCampo;
using controls::moveWidget;
using controls::widgetHeight;
using controls::widgetLeft;
using controls::widgetTop;
using controls::widgetWidth;

namespace {
const QString kDeNiModule = QStringLiteral("frmDeNi");
// Must stay equal to the alias given to rowid in the base selection, because recordKey reads the
// column by this name.
const QString kRowKey = QStringLiteral("nrow");

QString lineEnd() {
    return QStringLiteral("\r\n");
}
} // namespace

// Any mode other than "2" gets the edit item, so an unknown mode string is treated as edit mode.
QString frmDeNi::menuItemName(const QString& xForm) {
    return xForm == QLatin1String("2") ? QStringLiteral("mnuArchStamDeNI") : QStringLiteral("mnuArchDeNI");
}

// The boxes are built before the RecordForm, which receives pointers to them, and Load comes last
// because the host methods reach the form through m_form.
frmDeNi::frmDeNi(const QString& xForm, QAction* menuItem, QWidget* parent) : QWidget(parent), x_Form(xForm) {
    setObjectName(QStringLiteral("frmDeNi"));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(controls::twipsToPx(8880), controls::twipsToPx(5925));

    m_fields = new QWidget(this);
    m_fields->setObjectName(QStringLiteral("picFlds"));
    m_fields->setMinimumSize(controls::twipsToPx(8000), controls::twipsToPx(2300));
    // Five captions serve six boxes: "Gruppo:" stands before both the group box (4) and the
    // sub-group box (5), which share one line.
    const char* captions[5] = {"Quadro:", "Prospetto:", "Riga:", "Descrizione", "Gruppo:"};
    const double captionTops[5] = {480, 840, 1200, 1560, 1920};
    for (int i = 0; i < 5; ++i) {
        m_lblLabels[i] = new QLabel(QString::fromLatin1(captions[i]), m_fields);
        m_lblLabels[i]->setObjectName(QStringLiteral("lblLabels(%1)").arg(i));
        moveWidget(m_lblLabels[i], 120, captionTops[i] - 60, 1150, 255);
    }
    // The description normally lies over a title label and needs no caption; searchPrepare and
    // printPrepare show this one when the box gets a line of its own.
    m_lblLabels[3]->hide();
    struct Box {
        const char* mask;
        int length;
        int datatype;
        const char* query;
        const char* field;
        double left, top, width;
    } boxes[6] = {
        {"II", 2, edtCampo::TypeInteger, "I", "desni.quadro", 1320, 360, 735},
        {"I", 1, edtCampo::TypeInteger, "I", "desni.prospetto", 1320, 720, 735},
        {"II", 2, edtCampo::TypeInteger, "I", "desni.riga", 1320, 1080, 735},
        {"A", 255, edtCampo::TypeText, "A", "desni.descrizione", 1320, 1440, 6615},
        {"II", 2, edtCampo::TypeInteger, "I", "desni.gruppo", 1320, 1800, 735},
        {"I", 1, edtCampo::TypeInteger, "I", "desni.sottogruppo", 2040, 1800, 735},
    };
    // The index of a box is its identity throughout: 0 to 2 are the key numbers, 3 the
    // description, 4 and 5 the two parts of the group. Boxes 0 to 4 also match the column
    // positions of the base selection, so the order of this table can't change alone.
    for (int i = 0; i < 6; ++i) {
        auto* t = new edtCampo(m_fields);
        t->setObjectName(QStringLiteral("txtFlds(%1)").arg(i));
        t->setInputMask_(QString::fromLatin1(boxes[i].mask));
        t->setMaxLength_(boxes[i].length);
        t->setdatatype(boxes[i].datatype);
        t->setQueryMask(QString::fromLatin1(boxes[i].query));
        t->setdatafield(QString::fromLatin1(boxes[i].field));
        moveWidget(t, boxes[i].left, boxes[i].top, boxes[i].width, 315);
        // The index is captured by value because the connection outlives the loop, while cancel
        // stays a reference so that the check can hold the focus in the box.
        connect(t, &edtCampo::Validate, this, [this, i](bool& cancel) {
            guarded(kDeNiModule, QStringLiteral("txtFlds_Validate"), [&] { txtFlds_Validate(i, cancel); });
        });
        m_txt[i] = t;
    }
    // Both wait for a state that needs them: dispDone shows them for a record, newPrepare shows
    // the sub-group, and the field check shows the description once its level is known.
    m_txt[3]->hide();
    m_txt[5]->hide();
    // The tops come out as 360, 720 and 1080, the lines of the first three boxes. Left 2040 plus
    // width 5895 ends at 7935, as does the description box with 1320 plus 6615.
    for (int i = 0; i < 3; ++i) {
        m_lblFlds[i] = titleLabel(m_fields, QStringLiteral("lblFlds(%1)").arg(i), 2040, 360 + 360 * i, 5895, 315);
    }

    RecordFormConfig cfg;
    cfg.module = kDeNiModule;
    // Column order is a contract: dispField, dispPrepare and writeRecord address the columns by
    // position, with descrizione at 3 and gruppo at 4. The seven columns are the seven positions
    // set below.
    cfg.baseSelection = QStringLiteral("SELECT quadro, prospetto, riga, descrizione, gruppo, utente, rowid AS nrow FROM desni");
    cfg.order = QStringLiteral(" ORDER BY quadro, prospetto, riga");
    cfg.keyColumn = QStringLiteral("rowid");
    cfg.table = QStringLiteral("desni");
    cfg.positions = 7;
    m_form = new RecordForm(this, this, cfg);
    for (int i = 0; i < 5; ++i) m_form->setField(i, m_txt[i], m_txt[i], m_lblLabels[i]);
    // The same three numbers form the key in storedKey; a duplicate is looked up by them and not
    // by rowid.
    m_form->setKeyPositions({0, 1, 2});
    m_form->setNewPositions({0, 1, 2, 3, 4});
    // Box 5 is not given to setField, as it shares column gruppo with box 4, so its edits have to
    // be reported to the form by hand.
    connect(m_txt[5], &QLineEdit::textChanged, m_form, [this] { m_form->fieldChanged(); });

    m_form->layOut(m_fields);

    const bool print = xForm == QLatin1String("2");
    m_form->Load(xForm,
                 productName() + (print ? QStringLiteral(": Stampa Descrizioni Nota Integrativa.")
                                        : QStringLiteral(": Descrizioni Nota Integrativa.")),
                 menuItem);
}

frmDeNi::~frmDeNi() = default;

// Callers read 0 as "this level is not given", which is how the level of a title is decided.
int frmDeNi::number(int box) const { return CintText(m_txt[box]->Text()); }

// The three Puli methods treat one level each, its number box together with its title label. They
// don't cascade, so a caller that rejects a quadro has to clear prospetto and riga itself.
void frmDeNi::PuliQuad() { clearLevel(m_txt[0], m_lblFlds[0]); }

void frmDeNi::PuliPros() { clearLevel(m_txt[1], m_lblFlds[1]); }

void frmDeNi::PuliRiga() { clearLevel(m_txt[2], m_lblFlds[2]); }

// Takes over the geometry of the label, so the description is edited exactly where the title of
// that level would be read.
void frmDeNi::placeDescription(QWidget* over) {
    moveWidget(m_txt[3], widgetLeft(over), widgetTop(over), widgetWidth(over), widgetHeight(over));
    m_txt[3]->raise(); // over the title label it replaces: a click goes into the box
}

// For search and print criteria no level is known yet, so the box gets its own line. With the
// constructor's geometry it starts at 1320, is 735 + 5895 = 6630 wide and has its top at 1500 -
// 120 = 1380 twips.
void frmDeNi::placeSearchDescription() {
    moveWidget(m_txt[3], widgetLeft(m_txt[2]), widgetTop(m_lblLabels[3]) - 120,
               widgetWidth(m_txt[2]) + widgetWidth(m_lblFlds[2]), widgetHeight(m_txt[2]));
}

// ---- display ----------------------------------------------------------------------------

qint64 frmDeNi::recordKey(const db::Recordset& rs) { return rs.value(kRowKey).toLongLong(); }

// Clears the three levels first, because dispField skips numbers that are 0 and the previous
// record's would otherwise stay on screen.
void frmDeNi::dispPrepare() {
    PuliQuad();
    PuliPros();
    PuliRiga();
    m_lblLabels[3]->hide();
    db::Recordset& rs = m_form->recordset();
    // Without a record there are no values to read, and the levels stay cleared.
    if (!m_form->hasRecord()) return;
    const int q = rs.value(0).toInt();
    const int p = rs.value(1).toInt();
    const int r = rs.value(2).toInt();
    // Tested from the deepest level up, since a riga title has the two upper numbers as well: 5,
    // 2, 0 puts the box over the prospetto label, and 5, 2, 1 over the riga label.
    if (r > 0) placeDescription(m_lblFlds[2]);
    else if (p > 0) placeDescription(m_lblFlds[1]);
    else if (q > 0) placeDescription(m_lblFlds[0]);
}

// Returns true for the positions shown here, and false for the others, such as the description, to
// tell the caller that this method did nothing for them.
bool frmDeNi::dispField(int pos, const db::Recordset& rs) {
    const int q = rs.value(0).toInt();
    const int p = rs.value(1).toInt();
    const int r = rs.value(2).toInt();
    switch (pos) {
    case 0:
        DispFlds(rs.field(0), m_txt[0]);
        m_lblFlds[0]->setText(shownText(DescQuad(q)));
        m_lblFlds[0]->show();
        return true;
    case 1:
        // A 0 is left out of the box, which dispPrepare has cleared: it marks a title of a higher
        // level and is no number to read.
        if (p > 0) DispFlds(rs.field(1), m_txt[1]);
        m_lblFlds[1]->setText(shownText(DescPros(q, p)));
        m_lblFlds[0]->show();
        m_lblFlds[1]->show();
        return true;
    case 2: {
        if (r > 0) DispFlds(rs.field(2), m_txt[2]);
        QString t;
        DescRiga(q, p, r, t);
        m_lblFlds[2]->setText(shownText(t));
        for (QLabel* l : m_lblFlds) l->show();
        return true;
    }
    // One stored column feeds two boxes; writeRecord joins them again with GruppoText.
    case 4: {
        QString group, sub;
        GruppoSplit(FldText(rs.field(4)), group, sub);
        m_txt[4]->setText(group);
        m_txt[5]->setText(sub);
        return true;
    }
    default:
        return false;
    }
}

// The description is shown and focused only after dispPrepare has chosen its place, and not at all
// without a record.
void frmDeNi::dispDone(bool hasRecord) {
    m_txt[5]->show();
    // With no title shown there is nothing to group: the group boxes wait for "&Nuovo".
    EnblFlds(m_txt[4], hasRecord);
    EnblFlds(m_txt[5], hasRecord);
    if (!hasRecord) {
        m_txt[5]->setText(QString());
        m_txt[3]->hide();
        return;
    }
    m_txt[3]->show();
    m_txt[3]->setFocus();
}

// ---- new title, search, print -------------------------------------------------------------

void frmDeNi::newPrepare() {
    // The box stays hidden because the level of the new title is unknown until its numbers are
    // typed; txtFlds_Validate then places and shows it.
    m_txt[3]->setText(QString());
    m_txt[3]->hide();
    for (QLabel* l : m_lblFlds) l->hide();
    m_txt[5]->show();
    m_txt[5]->setText(QString()); // a new title starts without the shown title's sub-group
    EnblFlds(m_txt[5], true);
}

void frmDeNi::newDone() { m_txt[0]->setFocus(); }

void frmDeNi::searchPrepare() {
    for (QLabel* l : m_lblFlds) l->hide();
    // The sub-group has no column position of its own in the form, so it is put away while
    // criteria are typed.
    m_txt[5]->hide();
    m_lblLabels[3]->show();
    placeSearchDescription();
    m_txt[3]->show();
}

void frmDeNi::searchDone() { m_txt[3]->setFocus(); }

void frmDeNi::printPrepare() {
    for (QLabel* l : m_lblFlds) l->hide();
    m_lblLabels[3]->show();
    placeSearchDescription();
    m_txt[3]->show();
    m_txt[5]->hide();
}

void frmDeNi::printDone() { m_txt[3]->show(); }

void frmDeNi::print() {
    // Printed, the window closes (its frame in the main window with it); with nothing
    // printed it stays, with the criteria typed.
    if (m_form->printMatching([](const ArchiveSelection& s, const QString& folder) { return StamDeNi(s, folder); }))
        CloseWindow(this);
}

// ---- field checks -------------------------------------------------------------------------

void frmDeNi::txtFlds_Validate(int index, bool& cancel) {
    // In these two modes the numbers are not checked at all, so values without a stored title
    // raise no question.
    const QString mode = m_form->mode();
    if (mode == QLatin1String("R") || mode == QLatin1String("S")) return;
    edtCampo* box = m_txt[index];
    // A box that can't be edited must not hold the focus with an error the user has no way to
    // correct.
    if (!box->isEnabled() || !box->Updatable()) return;
    const int q = number(0);
    const int p = number(1);
    const int r = number(2);
    const QString caption = m_form->caption();
    // Checked whichever box is being left, so no other box can be completed before the quadro.
    if (q == 0) {
        MsgBox(QStringLiteral("L'Immissione del Quadro è obbligatoria."), MsgButtons::OKOnly, MsgIcon::Information,
               caption);
        cancel = true;
        return;
    }
    // Levels can't be skipped: quadro 5, prospetto 0, riga 3 is refused.
    if (r > 0 && p == 0) {
        MsgBox(QStringLiteral("Prima di immettere la riga") + lineEnd() +
                   QStringLiteral("è necessario indicare ik prospetto."),
               MsgButtons::OKOnly, MsgIcon::Information, caption);
        cancel = true;
        return;
    }
    // An empty prospetto or riga is valid and means a title of a higher level, so the lookups
    // below are for filled boxes.
    if (box->Text().trimmed().isEmpty()) return;
    const QString qs = QString::number(q);
    const QString ps = QString::number(p);
    const QString rs = QString::number(r);
    switch (index) {
    case 0: {
        // Both ends are accepted: 2 and 14 pass, 1 and 15 are refused. The lower levels are
        // cleared too, as they would belong to a quadro that no longer stands.
        if (q < 2 || q > 14) {
            PuliPros();
            PuliRiga();
            MsgBox(QStringLiteral("Quadro ") + qs + QStringLiteral(" errato!"), MsgButtons::OKOnly, MsgIcon::Exclamation,
                   caption);
            PuliQuad();
            cancel = true;
            return;
        }
        // A quadro that has a title is a valid parent, so the two lower boxes are opened for the
        // next number.
        m_lblFlds[0]->setText(shownText(DescQuad(q)));
        if (!m_lblFlds[0]->text().isEmpty()) {
            m_lblFlds[0]->show();
            EnblFlds(m_txt[1], true);
            EnblFlds(m_txt[2], true);
            return;
        }
        PuliPros();
        PuliRiga();
        if (MsgBox(QStringLiteral("Il QUadro '") + qs + QStringLiteral("' non è stato trovato.") + lineEnd() +
                       QStringLiteral("Vuoi Inserirlo?"),
                   MsgButtons::YesNo, MsgIcon::Question, caption) != AnsYes) {
            PuliQuad();
            cancel = true;
            return;
        }
        // The quadro itself is the new title, so the lower numbers are locked and the description
        // is typed over the first label.
        EnblFlds(m_txt[1], false);
        EnblFlds(m_txt[2], false);
        placeDescription(m_lblFlds[0]);
        m_txt[3]->show();
        m_txt[3]->setFocus();
        return;
    }
    case 1: {
        // The title is looked up by both numbers, because the same prospetto number can occur
        // under different quadri.
        m_lblFlds[1]->setText(shownText(DescPros(q, p)));
        if (!m_lblFlds[1]->text().isEmpty()) {
            m_lblFlds[1]->show();
            EnblFlds(m_txt[2], true);
            return;
        }
        PuliRiga();
        if (MsgBox(QStringLiteral("Il prospetto '") + qs + QStringLiteral(" - ") + ps +
                       QStringLiteral("' non è stato trovato.") + lineEnd() +
                       QStringLiteral("Vuoi Inserirlo?"),
                   MsgButtons::YesNo, MsgIcon::Question, caption) != AnsYes) {
            PuliPros();
            cancel = true;
            return;
        }
        // The quadro is locked as well: the answer given was for this pair of numbers, and
        // changing the quadro would make it another title.
        EnblFlds(m_txt[0], false);
        EnblFlds(m_txt[2], false);
        placeDescription(m_lblFlds[1]);
        m_txt[3]->show();
        m_txt[3]->setFocus();
        return;
    }
    // Here a title that exists is an error, unlike in the two cases above: nothing lies below a
    // riga, so a found one can't be a parent and must be a duplicate.
    case 2: {
        QString t;
        DescRiga(q, p, r, t);
        m_lblFlds[2]->setText(shownText(t));
        const QString path = qs + QStringLiteral(" - ") + ps + QStringLiteral(" - ") + rs;
        if (!t.isEmpty()) {
            MsgBox(QStringLiteral("La Riga '") + path + QStringLiteral("' è stata già inserita."), MsgButtons::OKOnly,
                   MsgIcon::None, productName());
            PuliRiga();
            cancel = true;
            return;
        }
        if (MsgBox(QStringLiteral("La RIga '") + path + QStringLiteral("' non è stata trovata.") + lineEnd() +
                       QStringLiteral("Vuoi Inserirla?"),
                   MsgButtons::YesNo, MsgIcon::Question, caption) != AnsYes) {
            PuliRiga();
            cancel = true;
            return;
        }
        placeDescription(m_lblFlds[2]);
        m_txt[3]->show();
        m_txt[3]->setFocus();
        return;
    }
    default:
        return;
    }
}

// ---- save and delete ------------------------------------------------------------------------

bool frmDeNi::checkRecord(const QString& mode) {
    // The numbers were checked on leaving their boxes, which leaves the description as the one
    // thing tested here.
    if (m_txt[3]->Text().isEmpty()) {
        MsgBox(QStringLiteral("La descrizione è obbligatoria!"), MsgButtons::OKOnly, MsgIcon::Information,
               msgTitle(QStringLiteral("Aggiornamento Descrizione Nota Integrativa.")));
        return false;
    }
    return true;
}

ReadSet frmDeNi::storedKey() const { return DesniStored(number(0), number(1), number(2)); }

void frmDeNi::keyStored() {
    MsgBox(QStringLiteral("Descrizione già inserita!"), MsgButtons::OKOnly, MsgIcon::Information,
           msgTitle(QStringLiteral("Inserimento Descrizione Nota Integrativa.")));
}

// Builds two parallel lists, columns and values, which must grow in the same order and both end in
// a comma. Inserting 5, 2, 1 starts them with "quadro,prospetto,riga," and "5,2,1,". Returns the
// rowid of the written title.
qint64 frmDeNi::writeRecord(const QString& mode) {
    const int q = number(0);
    const int p = number(1);
    const int r = number(2);
    QString columns;
    QString values;
    // The key numbers are written on insert alone; an update leaves a title at its place.
    if (mode == QLatin1String("I")) {
        columns = QStringLiteral("quadro,prospetto,riga,");
        values = QStringLiteral("%1,%2,%3,").arg(q).arg(p).arg(r);
    }
    // The type and size for the literal come from the recordset's description column, position 3
    // of the base selection.
    const db::FieldInfo& desc = m_form->recordset().info(3);
    QString literal;
    // Column and value are added together or not at all, or the two lists would fall out of step.
    if (CtrlToSql(literal, m_txt[3], desc.type, desc.size)) {
        columns += QStringLiteral("descrizione,");
        values += literal + u',';
    }
    columns += QStringLiteral("gruppo,utente,");
    values += SqlValue(GruppoText(number(4), number(5)), db::adChar, 3) + u',' + SqlValue(g_Login, db::adChar, 10) + u',';
    if (mode == QLatin1String("I")) {
        // The insert call hands back no key here, so the new row is found again by its three
        // numbers.
        SqlInse(QStringLiteral("desni"), columns, values, QStringLiteral("C"));
        return DesniKey(q, p, r);
    }
    const QString key = QString::number(m_form->rowKey());
    // Key columns and key values are lists too, with each entry closed by a bar: "rowid|" goes
    // with "42|" for row 42.
    SqlAggi(QStringLiteral("desni"), QStringLiteral("rowid|"), key + u'|', columns, values, QStringLiteral("C"));
    return m_form->rowKey();
}

QString frmDeNi::deleteQuestion() const { return QStringLiteral("Sei sicuro di voler cancellare questa descrizione?"); }

void frmDeNi::deleteRecord(qint64 key) {
    SqlCanc(QStringLiteral("desni"), QStringLiteral("rowid|"), QString::number(key) + u'|', QStringLiteral("C"));
}

} // namespace fer
