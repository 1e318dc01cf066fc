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
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(twipsToPx(8520), twipsToPx(4275));

    m_lbl = new QLabel(this);
    m_lbl->setObjectName(QStringLiteral("lblSlct"));
    m_lbl->setGeometry(twipsToPx(120), twipsToPx(240), twipsToPx(1215), twipsToPx(255));
    m_txt = new controls::edtCampo(this);
    m_txt->setObjectName(QStringLiteral("txtSlct"));
    m_txt->setGeometry(twipsToPx(1440), twipsToPx(120), twipsToPx(1335), twipsToPx(315));
    m_lst = new QListWidget(this);
    m_lst->setObjectName(QStringLiteral("lstSlct"));
    m_lst->move(twipsToPx(1440), twipsToPx(480));

    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("picCntr"));
    m_conf = new QPushButton(QStringLiteral("&Seleziona"), m_bar);
    m_conf->setObjectName(QStringLiteral("cmdConf"));
    m_conf->setGeometry(0, 0, twipsToPx(855), twipsToPx(315));
    m_annu = new QPushButton(QStringLiteral("Ann&ulla"), m_bar);
    m_annu->setObjectName(QStringLiteral("cmdAnnu"));
    m_annu->setGeometry(twipsToPx(960), 0, twipsToPx(855), twipsToPx(315));
    m_help = new QLabel(m_bar);
    m_help->setObjectName(QStringLiteral("lblHelp"));
    m_help->setGeometry(0, twipsToPx(360), twipsToPx(7575), twipsToPx(435));
    m_help->setAutoFillBackground(true);
    QPalette pal = m_help->palette();
    pal.setColor(QPalette::Window, controls::vbColor(controls::vbInfoBackground));
    m_help->setPalette(pal);
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPointSizeF(9.75);
    f.setBold(true);
    m_help->setFont(f);
    for (QPushButton* b : {m_conf, m_annu}) b->setAutoDefault(false);

    connect(m_lst, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { m_txt->setText(it->text()); });
    connect(m_lst, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) {
        m_txt->setText(it->text());
        Ok = true;
        hide();
        done(Accepted);
    });
    connect(m_conf, &QPushButton::clicked, this, [this] {
        Ok = true;
        done(Accepted);
    });
    connect(m_annu, &QPushButton::clicked, this, [this] {
        Ok = false;
        done(Rejected);
    });
    if (const QScreen* sc = screen()) move(sc->availableGeometry().center() - rect().center());
}

void frmSlct::prepara(const SlctRequest& r) {
    setWindowTitle(r.caption);
    m_lbl->setText(r.label);
    m_txt->setdatatype(r.datatype);
    m_txt->setMaxLength_(r.maxlength);
    m_txt->setInputMask_(r.inputmask);
    m_txt->setinformat(r.format);
    m_txt->setoutformat(r.format);
    m_txt->setFixedWidth(QFontMetrics(font()).horizontalAdvance(r.widthText) + 8);
    m_lst->clear();
    m_lst->addItems(r.entries);
}

QString frmSlct::text() const { return m_txt->text(); }

void frmSlct::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    const int barH = twipsToPx(795);
    m_bar->setGeometry(0, height() - barH, width(), barH);
    m_help->resize(m_bar->width(), m_help->height());
    // The list fills the space between the field and the bar.
    m_lst->resize(std::max(0, width() - m_lst->x() - m_lbl->x()), std::max(0, m_bar->y() - m_lst->y() - m_txt->y()));
}

std::optional<QString> ScegliSlct(const SlctRequest& request) {
    frmSlct dlg;
    dlg.prepara(request);
    dlg.exec();
    if (!dlg.Ok) return std::nullopt;
    return dlg.text();
}

} // namespace fer
