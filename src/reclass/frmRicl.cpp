/*
 * Edits one stored row of tempcee2 at a time in boxes laid out from a single table of
 * specifications. The constructor builds the boxes, registers each with a RecordForm at its column
 * position and loads only then; after that the RecordForm works through the overridden methods
 * here to check, write and delete. The same table decides how a text is converted on writing, so
 * box order, column order and positions must stay in step. Activating the window while nothing is
 * being edited queues a warning, and a refusal closes the window.
 */
#include "reclass/frmRicl.h"
#include "common/FormRegistry.h"

#include "common/Conversions.h"
#include "common/EditModes.h"
#include "common/ErrHndl.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"
#include "reclass/frmRiclGrid.h"
#include "reclass/spRicl.h"
#include "types/Product.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QVBoxLayout>

namespace fer {

using controls::edtCampo;
using controls::moveWidget;

namespace {
const QString kModule = QStringLiteral("frmRicl");
constexpr int kPositions = 29; // the 28 columns of the table and the row key

// The columns of the selection in the table's order, then the row key.
const char* const kColumns[28] = {"anno",         "numero",       "conto",        "saldoi_att",     "progdare_att",
                                  "progavere_att", "imp1_att",    "imp2_att",     "imp3_att",       "saldoi_bck",
                                  "progdare_bck", "progavere_bck", "imp1_pre",    "imp2_pre",       "saldo_finale_pre",
                                  "sezione",      "titolo",       "sotto_titolo", "progressivo",    "sub_progressivo",
                                  "descrizione",  "segno",        "quadro",       "prospetto",      "des_prospetto",
                                  "riga",         "des_riga",     "utente"};

enum Kind { Text, Amount, Whole };
// Places are in twips, measured inside the frame with that index. The kind settles both the data
// type on screen and the conversion in writeRecord. The display format is applied to Amount and
// Whole boxes only; the length limits what can be typed and is also handed to StoredText for Text
// boxes.
struct BoxSpec {
    int frame; // -1 on the window
    const char* label;
    double left, top, width;
    const char* mask;
    const char* query;
    const char* display;
    int length;
    Kind kind;
};
// Boxes txtFlds(0..24), position k + 2.
const BoxSpec kBoxes[25] = {
    {-1, "Conto:", 1560, 0, 1335, "I", "I", "", 9, Text}, // nine digits in sight
    {1, "Saldo Iniziale:", 1560, 240, 1695, "N", "I", "###,###,###,##0.00", 18, Amount},
    {1, "Progressivo Dare:", 1560, 600, 1695, "N", "I", "###,###,###,##0.00", 18, Amount},
    {1, "Progressivo Avere:", 1560, 960, 1695, "N", "I", "###,###,###,##0.00", 18, Amount},
    {2, "Entro Es. Succ.:", 1560, 240, 1695, "N", "N", "###,###,###,##0.00", 18, Amount},
    {2, "Oltre Es. Succ.:", 1560, 600, 1695, "N", "N", "###,###,###,##0.00", 18, Amount},
    {2, "Oltre 5 Anni", 1560, 960, 1695, "N", "N", "###,###,###,##0.00", 18, Amount},
    {0, "Saldo Iniziale:", 1560, 240, 1695, "N", "N", "###,###,###,##0.00", 18, Amount},
    {0, "Progressivo Dare:", 1560, 600, 1695, "N", "N", "###,###,###,##0.00", 18, Amount},
    {0, "Progressivo Avere:", 1560, 960, 1695, "N", "N", "###,###,###,##0.00", 18, Amount},
    {3, "Entro Es. Succ.:", 1560, 240, 1695, "N", "N", "###,###,###,##0.00", 18, Amount},
    {3, "Oltre Es. Succ.:", 1560, 600, 1695, "N", "N", "###,###,###,##0.00", 18, Amount},
    {0, "Saldo Precedente:", 4800, 240, 1695, "I", "I", "###,###,###,##0.00", 18, Amount},
    {4, "Sez.:", 600, 240, 375, "I", "I", "00", 2, Whole},
    {4, "Tit.:", 1800, 240, 375, "L", "L", "00", 1, Text},
    {4, "Sub-T:", 2880, 240, 375, "I", "I", "00", 2, Whole},
    {4, "Prog.:", 3960, 240, 375, "I", "I", "00", 2, Whole},
    {4, "Sub-P:", 5040, 240, 375, "I", "I", "00", 2, Whole},
    {4, "Desc.:", 600, 600, 5895, "", "", "", 50, Text},
    {4, "Segno:", 6120, 240, 375, "L", "L", "00", 1, Text},
    {5, "Quadro:", 960, 240, 375, "I", "I", "00", 2, Whole},
    {5, "Prospetto:", 960, 600, 375, "I", "I", "00", 2, Whole},
    {5, "Desc.:", 2040, 600, 4455, "", "", "", 40, Text},
    {5, "Riga:", 960, 960, 375, "I", "I", "00", 2, Whole},
    {5, "Desc.:", 2040, 960, 4455, "", "", "", 40, Text},
};

// The key is appended after the 28 columns, so a record carries it at position 28, where recordKey
// reads it. The question marks are filled from baseBound, year first and chart second.
QString selection() {
    QStringList cols;
    for (const char* c : kColumns)
        cols << QString::fromLatin1(c);
    return QStringLiteral("SELECT ") + cols.join(QStringLiteral(", ")) +
           QStringLiteral(", rowid AS nrow FROM tempcee2 WHERE anno = ? AND numero = ?");
}
} // namespace

frmRicl::frmRicl(const QString& xForm, QAction* menuItem, QWidget* parent) : QWidget(parent), x_Form(xForm) {
    setObjectName(QStringLiteral("frmRicl"));
    resize(controls::twipsToPx(10575), controls::twipsToPx(5925));

    auto* fields = new QWidget(this);
    fields->setObjectName(QStringLiteral("picFlds"));
    fields->setMinimumSize(controls::twipsToPx(10200), controls::twipsToPx(4400));
    const struct {
        const char* caption;
        double left, top, width, height;
    } frames[6] = {{"Dati di Bilancio:", 3480, 360, 6615, 1455},         {"Dati Riclassificati:", 0, 360, 3375, 1455},
                   {"Ripartizione Saldo Attuale:", 0, 1800, 3375, 1455}, {"Ripartizione Saldo Precedente:", 0, 3240, 3375, 1095},
                   {"Conto CEE:", 3480, 1800, 6615, 1095},               {"Prospetto Nota Integrativa:", 3480, 2880, 6615, 1455}};
    QGroupBox* fme[6];
    for (int i = 0; i < 6; ++i) {
        fme[i] = new QGroupBox(QString::fromLatin1(frames[i].caption), fields);
        fme[i]->setObjectName(QStringLiteral("fmeGrup(%1)").arg(i));
        QFont bold = fme[i]->font();
        bold.setBold(true);
        fme[i]->setFont(bold);
        moveWidget(fme[i], frames[i].left, frames[i].top, frames[i].width, frames[i].height);
    }

    RecordFormConfig cfg;
    cfg.module = kModule;
    cfg.connFlag = QStringLiteral("D");
    cfg.baseSelection = selection();
    cfg.baseBound = {g_Annc.toInt(), g_nPdc};
    cfg.order = QStringLiteral(" ORDER BY conto, sezione, titolo, sotto_titolo, progressivo, sub_progressivo");
    cfg.keyColumn = QStringLiteral("rowid");
    cfg.positions = kPositions;
    m_form = new RecordForm(this, this, cfg);

    // Box k belongs to column k + 2, because anno and numero, the first two columns, have no box:
    // box 0 is conto at position 2, box 24 is des_riga at position 26.
    for (int k = 0; k < 25; ++k) {
        const BoxSpec& b = kBoxes[k];
        QWidget* host = b.frame < 0 ? fields : static_cast<QWidget*>(fme[b.frame]);
        auto* label = new QLabel(QString::fromUtf8(b.label), host);
        label->setObjectName(QStringLiteral("lblLabels(%1)").arg(k));
        auto* t = new edtCampo(host);
        t->setObjectName(QStringLiteral("txtFlds(%1)").arg(k));
        t->setInputMask_(QString::fromLatin1(b.mask));
        t->setQueryMask(QString::fromLatin1(b.query));
        t->setMaxLength_(b.length);
        t->setdatafield(QStringLiteral("tempcee2.") + QString::fromLatin1(kColumns[k + 2]));
        if (b.kind == Amount) {
            t->setdatatype(edtCampo::TypeAmount);
            t->setinformat(QStringLiteral("###########0.00"));
            t->setoutformat(QString::fromLatin1(b.display));
        } else if (b.kind == Whole) {
            t->setdatatype(edtCampo::TypeInteger);
            t->setoutformat(QString::fromLatin1(b.display));
        }
        // The caption takes the room between the box before it on its line and its own box,
        // in the normal weight (the frame's bold is its title's), smaller when the room is short.
        double labelLeft = b.frame < 0 ? 240 : 60;
        // The box "Tit.:" at 1800 has "Sez.:" before it on its line, at 600 and 375 wide: its
        // caption starts at 600 + 375 + 60 = 1035 and gets 1800 - 1035 - 30 = 735 twips. A box
        // with nothing before it keeps the starting value, and no caption is wider than 1400.
        for (const BoxSpec& o : kBoxes)
            if (o.frame == b.frame && o.top == b.top && o.left < b.left) labelLeft = std::max(labelLeft, o.left + o.width + 60);
        QFont f = label->font();
        f.setBold(false);
        label->setFont(f);
        t->setFont(f);
        moveWidget(label, labelLeft, b.top + (b.frame < 0 ? 120 : 30), std::min(1400.0, b.left - labelLeft - 30), 255);
        // Only after the move, since the fit is measured against the label's width.
        FitFont(label);
        moveWidget(t, b.left, b.top, b.width, 315);
        m_txt[k] = t;
        m_form->setField(k + 2, t, t, nullptr, b.kind == Amount ? QStringLiteral("0") : QString());
    }
    m_form->setKeyPositions({2});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(fields, 1);
    layout->addWidget(m_form->editPanel());
    layout->addWidget(m_form->printPanel());

    // Loading comes last: by now every box has its position and the key position is set.
    m_form->Load(xForm, productName() + QStringLiteral(": Ricassificazione (tempcee2)."), menuItem);
}

frmRicl::~frmRicl() = default;

// The RecordForm decides first whether the window may go; a refusal ignores the event and leaves
// everything in place. keep starts false, so a question that ends before it is answered does not
// hold the window open. Unload runs only once closing is certain.
void frmRicl::closeEvent(QCloseEvent* e) {
    bool keep = false;
    guarded(kModule, QStringLiteral("Form_QueryUnload"), [&] { keep = !m_form->QueryUnload(); });
    if (keep) {
        e->ignore();
        return;
    }
    m_form->Unload();
    e->accept();
    // Esci closes the window's frame in the main window too.
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    // The frame is closed from the event loop, after this event has been handled, and with sub as
    // context the call is dropped if the frame is destroyed before. When the closing began at the
    // frame, eventFilter has set m_subClosing and no second close is asked.
    if (sub && !m_subClosing) QTimer::singleShot(0, sub, [sub] { sub->close(); });
}

bool frmRicl::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::Close && watched == parentWidget()) m_subClosing = true;
    return QWidget::eventFilter(watched, e);
}

void frmRicl::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (m_shown) return;
    m_shown = true;
    // Coming back from another child window of the main window warns again.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        if (QMdiArea* area = sub->mdiArea())
            connect(area, &QMdiArea::subWindowActivated, this, [this, sub](QMdiSubWindow* s) {
                // The area signals null when no child window is active; null leaves m_lastActive
                // as it was, so a return to this window from that state does not warn.
                if (s == sub && m_lastActive && m_lastActive != sub) requestWarning();
                if (s) m_lastActive = s;
            });
        // This window counts as the last active one from the start, so the activation that goes
        // with its first show does not ask on top of the request below.
        m_lastActive = sub;
        sub->installEventFilter(this);
    }
    requestWarning();
}

// The warning waits for the event loop, so its box does not open inside a show or activation
// event, and requests made before it runs become one. Whether a row is being edited is looked at
// when it runs, not when it was asked for.
void frmRicl::requestWarning() {
    if (m_warnQueued) return;
    m_warnQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_warnQueued = false;
        if (!m_form->mode().isEmpty()) return;
        if (Warn()) return;
        CloseWindow(this);
    });
}

bool frmRicl::Warn() {
    const QString crlf = QStringLiteral("\r\n");
    const QString text = QStringList{QStringLiteral("A T T E N Z I O N E ! ! !"),
                                     QString(),
                                     QStringLiteral("Questo archivio è generato in modo automatico"),
                                     QStringLiteral("dal programma ORVE."),
                                     QString(),
                                     QStringLiteral("Il programma non è in condizione di verificare"),
                                     QStringLiteral("la correttezza e la congruenza di eventuali"),
                                     QStringLiteral("modifiche apportate."),
                                     QString(),
                                     QStringLiteral("Sei sicuro di voler continuare?")}
                             .join(crlf);
    // Yes alone goes on; No and Cancel both count as a refusal.
    return MsgBox(text, MsgButtons::YesNoCancel, MsgIcon::Question, m_form->caption()) == AnsYes;
}

qint64 frmRicl::recordKey(const db::Recordset& rs) { return rs.value(kPositions - 1).toLongLong(); }

void frmRicl::dispDone(bool hasRecord) {
    // Without a row nothing can be typed; a row shown keeps its account.
    for (int k = 0; k < 25; ++k)
        EnblFlds(m_txt[k], hasRecord && k > 0);
}

SaveLock frmRicl::saveLock() const {
    return RiclLock();
}

void frmRicl::newDone() { m_txt[0]->setFocus(); }

void frmRicl::searchDone() { m_txt[0]->setFocus(); }

bool frmRicl::checkRecord(const QString&) {
    if (!m_txt[0]->Text().trimmed().isEmpty()) return true;
    MsgBox(QStringLiteral("Il Conto è obbligatorio!"), MsgButtons::OKOnly, MsgIcon::Information,
           msgTitle(QStringLiteral("Aggiornamento Conto CEE.")));
    return false;
}

// names and values grow side by side and serve both statements, so a column added to one must be
// added to the other at the same place. Anno, numero and utente come from the session, the other
// 25 from the boxes. The texts are converted before the first statement, so an amount that
// CCurText rejects by throwing leaves the table untouched.
qint64 frmRicl::writeRecord(const QString& mode) {
    db::Connection& cn = connByFlag(QStringLiteral("D"));
    QStringList names{QStringLiteral("anno"), QStringLiteral("numero"), QStringLiteral("utente")};
    QVariantList values{g_Annc.toInt(), StoredText(g_nPdc, 1), StoredText(g_Login, 10)};
    for (int k = 0; k < 25; ++k) {
        const QString text = m_txt[k]->Text();
        names << QString::fromLatin1(kColumns[k + 2]);
        switch (kBoxes[k].kind) {
        case Amount: values << QVariant::fromValue(CCurText(text)); break;
        case Whole: values << int(CintText(text)); break;
        case Text: values << StoredText(text, kBoxes[k].length); break;
        }
    }
    qint64 key = m_form->rowKey();
    if (mode == QLatin1String("I")) {
        cn.execute(QStringLiteral("INSERT INTO tempcee2 (") + names.join(u',') + QStringLiteral(") VALUES (") +
                       QStringList(names.size(), QStringLiteral("?")).join(u',') + QLatin1Char(')'),
                   values);
        // Taken at once: the mark row inserted further down would replace it as the last inserted
        // id.
        key = cn.lastInsertId();
    } else {
        QStringList sets;
        for (const QString& n : names)
            sets << n + QStringLiteral(" = ?");
        cn.execute(QStringLiteral("UPDATE tempcee2 SET ") + sets.join(QStringLiteral(", ")) +
                       QStringLiteral(" WHERE rowid = ?"),
                   values + QVariantList{key});
        // No row has this key any more, so the record was deleted or replaced elsewhere; throwing
        // also skips the mark below.
        if (cn.rowsAffected() == 0) throw StoredChanged{};
    }
    // The manual-change mark of the work date and the login, once a day for each login.
    const QString day = g_dOggi.date().toString(QStringLiteral("dd/MM/yy"));
    const QString user = StoredText(g_Login, 10);
    // The mark is a row of the same table with 'V' in numero and the day's text in conto. It is
    // looked for before it is inserted, so a second save on the same day by the same login adds
    // nothing.
    db::Recordset mark = cn.openRecordset(
        QStringLiteral("SELECT rowid FROM tempcee2 WHERE anno = ? AND numero = 'V' AND conto = ? AND utente = ?"),
        {g_Annc.toInt(), day, user});
    if (mark.eof())
        cn.execute(QStringLiteral("INSERT INTO tempcee2 (anno, numero, conto, utente) VALUES (?, 'V', ?, ?)"),
                   {g_Annc.toInt(), day, user});
    return key;
}

QString frmRicl::deleteQuestion() const { return QStringLiteral("Sei sicuro di voler cancellare questo conto?"); }

// Goes by the row key alone; when no row is removed it was already gone, and StoredChanged is
// thrown as for a change.
void frmRicl::deleteRecord(qint64 key) {
    db::Connection& cn = connByFlag(QStringLiteral("D"));
    cn.execute(QStringLiteral("DELETE FROM tempcee2 WHERE rowid = ?"), {key});
    if (cn.rowsAffected() == 0) throw StoredChanged{};
}

} // namespace fer
