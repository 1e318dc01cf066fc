/*
 * Lets the user pick the work date on a calendar and writes it to g_dOggi, which the rest of the
 * program shares. The constructor builds the widgets by hand, registers the dialog with OpenForm
 * and starts the calendar on the current date. The buttons and the Escape key all end in done(),
 * which undoes the registration before the dialog closes. Nothing is written to g_dOggi until
 * SetOggi runs, so leaving by any other path keeps the old date.
 */
#include "shell/frmOggi.h"

#include "common/FormRegistry.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "types/Product.h"
#include "platform/controls/Units.h"
#include "shell/frmMain.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace fer {

using controls::twipsToPx;

namespace {
// Null when there is no main window. The item is looked up afresh at each call, so no pointer to
// it is kept between opening and closing.
QAction* dataItem() { return MainForm() ? MainForm()->item(QStringLiteral("mnuFileData")) : nullptr; }
} // namespace

frmOggi::frmOggi(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmOggi"));
    setWindowTitle(msgTitle(QStringLiteral("Imposta Data Lavoro.")));
    setModal(true);

    m_cal = new QCalendarWidget(this);
    m_cal->setObjectName(QStringLiteral("mvwOggi"));
    m_cal->setGridVisible(true);
    m_cal->setLocale(QLocale(QLocale::Italian, QLocale::Italy));
    m_cal->setFirstDayOfWeek(Qt::Monday);

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("picCntr"));
    m_conf = new QPushButton(QStringLiteral("Con&ferma"), m_bar);
    m_conf->setObjectName(QStringLiteral("cmdConf"));
    m_annu = new QPushButton(QStringLiteral("Ann&ulla"), m_bar);
    m_annu->setObjectName(QStringLiteral("cmdAnnu"));
    m_esci = new QPushButton(QStringLiteral("&Esci"), m_bar);
    m_esci->setObjectName(QStringLiteral("cmdEsci"));
    m_help = new QLabel(m_bar);
    m_help->setObjectName(QStringLiteral("lblHelp"));
    m_help->setAutoFillBackground(true);
    // With auto-fill on, the label paints its background in the palette's Window role, so the
    // tooltip colour is copied into that role.
    QPalette pal = m_help->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    m_help->setPalette(pal);
    QFont bold = m_help->font();
    bold.setBold(true);
    m_help->setFont(bold);
    // Push buttons in a QDialog are auto-default unless told otherwise. Switched off here, so
    // Enter in the calendar does not press one of them.
    for (QPushButton* b : {m_conf, m_annu, m_esci}) b->setAutoDefault(false);
    // The buttons' row, then the help band, one line of bold text high.
    m_help->setFixedHeight(QFontMetrics(bold).height() + 4);
    m_bar->setFixedHeight(twipsToPx(600) + m_help->height());

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(m_cal, 1);
    lay->addWidget(m_bar);

    connect(m_conf, &QPushButton::clicked, this, [this] {
        SetOggi();
        done(Accepted);
    });
    connect(m_annu, &QPushButton::clicked, this, [this] { done(Rejected); });
    connect(m_esci, &QPushButton::clicked, this, [this] { cmdEsci_Click(); });

    // Load
    x_Form = QStringLiteral("0");
    setProperty("x_Form", x_Form);
    OpenForm(this, x_Form, dataItem());
    // cmdEsci_Click compares the selection with g_dOggi, so starting on that same date is what
    // makes an untouched calendar close without a question.
    m_cal->setSelectedDate(g_dOggi.date());
}

// Covers a dialog destroyed without done() having run, for instance one that was never shown.
// After a normal close m_unloaded is already true and CloseForm is not called twice.
frmOggi::~frmOggi() {
    if (!m_unloaded) {
        m_unloaded = true;
        CloseForm(this, x_Form, dataItem());
    }
}

// QDialog routes accept, reject and the title bar's close through here, so this is the one place
// that pairs CloseForm with the constructor's OpenForm.
void frmOggi::done(int r) {
    if (!m_unloaded) {
        m_unloaded = true;
        CloseForm(this, x_Form, dataItem());
    }
    QDialog::done(r);
}

void frmOggi::cmdEsci_Click() {
    // Cancel returns with the dialog still open and the new date still selected; No closes and
    // drops it. After Yes the date is applied, yet the result is still Rejected, so the result
    // code does not tell whether the date changed.
    if (m_cal->selectedDate() != g_dOggi.date()) {
        const MsgAnswer a = MsgBox(QStringLiteral("Confermi la nuova data"), MsgButtons::YesNoCancel, MsgIcon::Question,
                                   QStringLiteral("LA DATA E' STATA MODIFICATA"));
        if (a == AnsCancel) return;
        if (a == AnsYes) SetOggi();
    }
    done(Rejected);
}

// With 15 March 2024 selected and g_cDit empty or only spaces, g_Annc becomes "2024"; with a
// company code in g_cDit, only the date and the panel change.
void frmOggi::SetOggi() {
    const QDate d = m_cal->selectedDate();
    g_dOggi = DateValue(d);
    if (MainForm()) MainForm()->setPanelText(8, italianDate(d));
    // The fiscal year follows the work date only while no company year is open: with a
    // year open, its parameters, dates and notes state stay those of that year.
    if (g_cDit.trimmed().isEmpty()) g_Annc = d.toString(QStringLiteral("yyyy"));
}

void frmOggi::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // QDialog's own handling of Escape would reject at once. Going through the button asks
        // about a changed date first.
        m_esci->click();
        return;
    }
    QDialog::keyPressEvent(e);
}

// The bar has no layout, so its children are placed here at each resize. With a bar 60 pixels high
// and a help band of 20, the row is 40; a button 24 high then stands at (40 - 24) / 2 = 8. All
// three buttons take the width of "Con&ferma".
void frmOggi::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    // The help band as wide as the bar under the buttons, "&Esci" 75 twips from its right edge.
    const int w = m_bar->width();
    const int bh = m_conf->sizeHint().height();
    const int row = m_bar->height() - m_help->height();
    const int top = (row - bh) / 2;
    const int bw = m_conf->sizeHint().width();
    m_conf->setGeometry(twipsToPx(75), top, bw, bh);
    m_annu->setGeometry(twipsToPx(75) * 2 + bw, top, bw, bh);
    m_esci->setGeometry(w - twipsToPx(75) - bw, top, bw, bh);
    m_help->setGeometry(0, row, w, m_help->height());
}

void ShowOggi() {
    frmOggi dlg(MainForm());
    dlg.exec();
}

} // namespace fer
