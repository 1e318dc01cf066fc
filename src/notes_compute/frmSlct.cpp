/*
 * Runs one modal question: a request fills the controls, the user types a value or picks a row,
 * and the caller gets back the text with the row it came from, or nothing. prepara() must come
 * before exec(), since the constructor only builds empty controls and wires their signals. Row
 * choices pass through choose(), which writes the field and remembers the row; entry() later
 * checks that memory against the field. arrange() computes the geometry and runs again after each
 * fill or resize.
 */
#include "notes_compute/frmSlct.h"

#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"

#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

namespace fer {

using controls::twipsToPx;

frmSlct::frmSlct(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSlct"));
    setModal(true);
    // With these hints the title bar has no close button. Escape still ends the dialog through
    // QDialog::reject(), which leaves Ok false.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(twipsToPx(8520), twipsToPx(4275));

    m_lbl = new QLabel(this);
    m_lbl->setObjectName(QStringLiteral("lblSlct"));
    m_txt = new controls::edtCampo(this);
    m_txt->setObjectName(QStringLiteral("txtSlct"));
    m_lst = new QListWidget(this);
    m_lst->setObjectName(QStringLiteral("lstSlct"));

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("picCntr"));
    m_conf = new QPushButton(QStringLiteral("&Seleziona"), m_bar);
    m_conf->setObjectName(QStringLiteral("cmdConf"));
    m_annu = new QPushButton(QStringLiteral("Ann&ulla"), m_bar);
    m_annu->setObjectName(QStringLiteral("cmdAnnu"));
    m_help = new QLabel(m_bar);
    m_help->setObjectName(QStringLiteral("lblHelp"));
    // A plain label paints no background, so the palette colour set below shows only with this on.
    m_help->setAutoFillBackground(true);
    m_help->setWordWrap(true);
    m_help->setIndent(4);
    QPalette pal = m_help->palette();
    pal.setColor(QPalette::Window, controls::vbColor(controls::vbInfoBackground));
    m_help->setPalette(pal);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(9.75);
    f.setBold(true);
    m_help->setFont(f);
    // Enter in the field confirms it; the list and the buttons come after it.
    m_annu->setAutoDefault(false);
    m_conf->setDefault(true);
    setTabOrder(m_txt, m_lst);
    setTabOrder(m_lst, m_conf);
    setTabOrder(m_conf, m_annu);

    connect(m_lst, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { choose(m_lst->row(it)); });
    connect(m_lst, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
        choose(m_lst->row(it));
        Ok = true;
        hide();
        done(Accepted);
    });
    connect(m_conf, &QPushButton::clicked, this, [this] {
        // Confirmed from the field (Enter) as when left for the button: a date typed as
        // ddmmyyyy is read as the field shows it.
        m_txt->showByDisplayFormat();
        Ok = true;
        done(Accepted);
    });
    connect(m_annu, &QPushButton::clicked, this, [this] {
        Ok = false;
        done(Rejected);
    });
    arrange();
}

// The field gets its type, length, mask and formats before its text. Forgetting the chosen row
// matters too: a starting text equal to a list entry does not count as a choice until a row is
// clicked.
void frmSlct::prepara(const SlctRequest& r) {
    setWindowTitle(r.caption);
    m_lbl->setText(r.label);
    m_txt->setdatatype(r.datatype);
    m_txt->setMaxLength_(r.maxlength);
    m_txt->setInputMask_(r.inputmask);
    m_txt->setinformat(r.format);
    m_txt->setoutformat(r.format);
    m_fieldWidth = m_txt->fontMetrics().horizontalAdvance(r.widthText) + 8;
    m_lst->clear();
    m_lst->addItems(r.entries);
    m_values = r.values;
    m_entry = -1;
    m_txt->setText(r.text);
    m_help->setText(r.help);
    arrange();
}

// m_values runs parallel to the list but may be shorter: with two values and three entries, row 2
// puts its own list text in the field. The row must exist in the list.
void frmSlct::choose(int row) {
    m_txt->setText(row < m_values.size() ? m_values[row] : m_lst->item(row)->text());
    m_entry = row;
}

QString frmSlct::text() const {
    return m_txt->text();
}

// Compares texts instead of tracking edits, so typing over a choice gives -1 and typing the same
// text again brings the row back.
int frmSlct::entry() const {
    if (m_entry < 0) return -1;
    const QString put = m_entry < m_values.size() ? m_values[m_entry] : m_lst->item(m_entry)->text();
    return m_txt->text() == put ? m_entry : -1;
}

void frmSlct::arrange() {
    const int margin = twipsToPx(120);
    // The label as wide as its caption, the field after it, the window as wide as the field.
    const int labelWidth = std::max(twipsToPx(1215), m_lbl->sizeHint().width());
    m_lbl->setGeometry(margin, twipsToPx(240), labelWidth,
                       std::max(twipsToPx(255), m_lbl->sizeHint().height()));
    // With the narrowest label, 120 + 1215 + 60 = 1395 twips, so the field starts at 1440; a
    // longer caption pushes it right.
    const int fieldX = std::max(twipsToPx(1440), margin + labelWidth + margin / 2);
    const int fieldH = std::max(twipsToPx(315), m_txt->sizeHint().height());
    int wanted = std::max(twipsToPx(8520), fieldX + std::max(m_fieldWidth, twipsToPx(1335)) + margin);
    if (const QScreen* sc = screen()) wanted = std::min(wanted, sc->availableGeometry().width() - 2 * margin);
    // The window only grows here. Resizing brings arrange() back through resizeEvent(), and this
    // test keeps that from repeating once the width is reached.
    if (width() < wanted) resize(wanted, height());
    m_txt->setGeometry(fieldX, twipsToPx(120),
                       std::min(std::max(m_fieldWidth, twipsToPx(1335)), width() - fieldX - margin), fieldH);
    m_lst->move(fieldX, m_txt->y() + fieldH + twipsToPx(45));
    // The buttons as wide as their captions, off the window's edge; the help line under them,
    // as wide as the bar.
    const int buttonW = std::max({twipsToPx(855), m_conf->sizeHint().width(), m_annu->sizeHint().width()});
    const int buttonH = std::max(twipsToPx(315), m_conf->sizeHint().height());
    m_conf->setGeometry(margin, 0, buttonW, buttonH);
    m_annu->setGeometry(margin + buttonW + twipsToPx(105), 0, buttonW, buttonH);
    // The help text wraps, so its height depends on the window's width and must be known before
    // the bar can be placed from the bottom edge.
    const int helpH = std::max(twipsToPx(435), m_help->heightForWidth(width()));
    const int barH = buttonH + twipsToPx(45) + helpH;
    m_bar->setGeometry(0, height() - barH, width(), barH);
    m_help->setGeometry(0, buttonH + twipsToPx(45), m_bar->width(), helpH);
    // The list fills the space between the field and the bar.
    m_lst->resize(std::max(0, width() - m_lst->x() - margin),
                  std::max(0, m_bar->y() - m_lst->y() - twipsToPx(120)));
}

void frmSlct::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    arrange();
}

void frmSlct::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (const QScreen* sc = screen()) move(sc->availableGeometry().center() - rect().center());
    m_txt->setFocus(Qt::OtherFocusReason);
}

std::optional<SlctAnswer> ScegliSlct(const SlctRequest& request) {
    frmSlct dlg;
    dlg.prepara(request);
    dlg.exec();
    // Ok decides, not the result of exec(). The answer is read while the local dialog still
    // exists.
    if (!dlg.Ok) return std::nullopt;
    return SlctAnswer(dlg.text(), dlg.entry());
}

} // namespace fer
