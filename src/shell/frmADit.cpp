#include "shell/frmADit.h"
#include "platform/os/SettingsStore.h"

#include "common/Conversions.h"
#include "common/ErrHndl.h"
#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "types/Product.h"
#include "platform/controls/ListViews.h"
#include "platform/controls/Units.h"
#include "platform/controls/edtCampo.h"
#include "shell/frmProg.h"
#include "shell/spComDit.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <algorithm>

namespace fer {

using controls::moveWidget;
using controls::twipsToPx;

namespace {
const QString kADitModule = QStringLiteral("frmADit");
constexpr int kListTop = 480;
constexpr double kGapTwips = 90; // between neighbouring controls
// The button panel at the bottom: the buttons and the window's margin under them. The
// dialog's help strip never holds a text: it is not shown, and leaves no empty band.
constexpr double kPanelTwips = 60 + 360 + 120;
constexpr int kYearsShown = 5; // the year list shows at least this many years
} // namespace

frmADit::frmADit(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmADit"));
    setWindowTitle(QStringLiteral("Selezione Ditta"));
    setModal(true);

    // The caption as wide as its text, level with the field, which follows it.
    auto* lbl = new QLabel(QStringLiteral("Codice Ditta:"), this);
    lbl->setObjectName(QStringLiteral("lblLabels"));
    m_txtcDit = new controls::edtCampo(this);
    m_txtcDit->setObjectName(QStringLiteral("txtcDit"));
    m_txtcDit->setInputMask_(QStringLiteral("AAA"));
    m_txtcDit->setMaxLength_(3);
    const QSize caption = lbl->sizeHint();
    lbl->setGeometry(twipsToPx(120), twipsToPx(120) + (twipsToPx(315) - caption.height()) / 2, caption.width(),
                     caption.height());
    moveWidget(m_txtcDit, std::max(1080.0, controls::pxToTwips(lbl->geometry().right() + 1) + kGapTwips), 120,
               495, 315);

    m_tdbDItt = new controls::TDBList(this);
    m_tdbDItt->setObjectName(QStringLiteral("tdbDItt"));
    m_tdbEser = new controls::TDBList(this);
    m_tdbEser->setObjectName(QStringLiteral("tdbEser"));
    for (controls::TDBList* l : {m_tdbDItt, m_tdbEser}) {
        l->setColumnHeaders(true);
        l->setEditTriggers(QAbstractItemView::NoEditTriggers);
        l->setSelectionBehavior(QAbstractItemView::SelectRows);
        l->setSelectionMode(QAbstractItemView::SingleSelection);
    }
    // The one column takes the list's width exactly: not stretched from the header's default
    // size, nor held at its least width, which the widest glyph of the font sets.
    m_tdbEser->horizontalHeader()->setStretchLastSection(false);
    m_tdbEser->horizontalHeader()->setMinimumSectionSize(0);
    m_tdbEser->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    m_picCntr = new QWidget(this);
    m_picCntr->setObjectName(QStringLiteral("picCntr"));
    m_conf = new QPushButton(QStringLiteral("Con&ferma"), m_picCntr);
    m_conf->setObjectName(QStringLiteral("cmdConf"));
    m_conf->setDefault(true);
    moveWidget(m_conf, 120, 60, 1140, 360);
    m_annu = new QPushButton(QStringLiteral("A&nnulla"), m_picCntr);
    m_annu->setObjectName(QStringLiteral("cmdAnnu"));
    moveWidget(m_annu, 1380, 60, 1140, 360);
    auto* help = new QLabel(m_picCntr);
    help->setObjectName(QStringLiteral("lblHelp"));
    help->hide();

    connect(m_conf, &QPushButton::clicked, this,
            [this] { guarded(kADitModule, QStringLiteral("cmdConf_Click"), [this] { cmdConf_Click(); }); });
    connect(m_annu, &QPushButton::clicked, this, [this] { cmdAnnu_Click(); });
    connect(m_txtcDit, &controls::edtCampo::Validate, this, [this](bool& cancel) { txtcDit_Validate(cancel); });
    connect(m_tdbDItt, &controls::TDBList::RowChange, this, [this] {
        if (!m_activating) LeggEser();
    });

    Form_Load();
}

frmADit::~frmADit() { Form_Unload(); }

void frmADit::Form_Load() {
    Routine r(kADitModule, QStringLiteral("Form_Load"));
    m_srcDitt = std::make_unique<LstUbnd>();
    m_srcEser = std::make_unique<LstUbnd>();
    LeggDitt();
    r.step([&] {
        m_srcDitt->SetDims(qint32(m_ditt.size()), 2);
        for (int i = 0; i < m_ditt.size(); ++i) {
            m_srcDitt->setValue(i, 0, m_ditt[i].code);
            m_srcDitt->setValue(i, 1, m_ditt[i].name);
        }
        m_srcDitt->Attach(m_tdbDItt);
        m_srcDitt->model()->setHeaderData(0, Qt::Horizontal, QStringLiteral("Codice"));
        m_srcDitt->model()->setHeaderData(1, Qt::Horizontal, QStringLiteral("Denominazione"));
        m_tdbDItt->horizontalHeader()->resizeSection(0, twipsToPx(800));
        // The year list, bound with no rows until a company is highlighted, is as wide as
        // its heading needs (room kept for the scroll bar) and stands beside the companies.
        m_srcEser->SetDims(0, 1);
        m_srcEser->Attach(m_tdbEser);
        m_srcEser->model()->setHeaderData(0, Qt::Horizontal, QStringLiteral("Esercizio"));
        // (The header trims its margins twice before it shortens a heading.)
        const QStyle* st = m_tdbEser->style();
        const int heading = m_tdbEser->horizontalHeader()->sectionSizeHint(0) +
                            2 * st->pixelMetric(QStyle::PM_HeaderMargin, nullptr, m_tdbEser->horizontalHeader()) +
                            2 * m_tdbEser->frameWidth() + st->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_tdbEser);
        m_eserWidth = std::max(1095.0, controls::pxToTwips(heading));
        // The company list as wide as its longest name needs, so that no name is cut.
        int longest = 0;
        for (const ChooserCompany& d : m_ditt) longest = std::max(longest, m_tdbDItt->fontMetrics().horizontalAdvance(d.name));
        const int cellMargins = 2 * (st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_tdbDItt) + 1) + 2;
        const int dittPx = m_tdbDItt->horizontalHeader()->sectionSize(0) + longest + cellMargins +
                           2 * m_tdbDItt->frameWidth() + st->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_tdbDItt);
        m_dittWidth = std::max(4695.0, controls::pxToTwips(dittPx));
        // The lists tall enough for their heading and five years.
        const int listPx = m_tdbEser->horizontalHeader()->sizeHint().height() +
                           kYearsShown * m_tdbEser->verticalHeader()->defaultSectionSize() + 2 * m_tdbEser->frameWidth();
        setMinimumSize(twipsToPx(eserLeft() + m_eserWidth + 120),
                       twipsToPx(kListTop + kGapTwips + kPanelTwips) + listPx);
    });
    // The size kept in the settings store, not below what the lists need.
    r.step([&] {
        QSettings s(productName(), productName());
        s.beginGroup(objectName());
        const int w = s.value(QStringLiteral("MainWidth"), 6500).toInt();
        const int h = s.value(QStringLiteral("MainHeight"), 3500).toInt();
        resize(std::max(minimumWidth(), twipsToPx(w > 0 ? w : 6500)),
               std::max(minimumHeight(), twipsToPx(h > 0 ? h : 3500)));
        placeLists();
    });
}

void frmADit::LeggDitt() {
    Routine r(kADitModule, QStringLiteral("LeggDitt"));
    r.step([&] { m_ditt = ChooserCompanies(connByFlag(QStringLiteral("C"))); });
}

void frmADit::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    CenterOnScreen(this);
    Form_Activate();
    // The code shown is selected, so that a code typed on entry takes its place.
    m_txtcDit->setFocus();
    m_txtcDit->selectAll();
}

void frmADit::Form_Activate() {
    Routine r(kADitModule, QStringLiteral("Form_Activate"));
    m_activating = true;
    r.step([&] {
        m_txtcDit->setText(g_cDit);
        m_srcDitt->Refetch();
        m_tdbDItt->setRow(m_ditt.isEmpty() ? -1 : 0);
    });
    r.step([&] {
        for (int i = int(m_ditt.size()) - 1; i >= 0; --i) {
            if (m_ditt[i].code == g_cDit) {
                m_tdbDItt->setRow(i);
                m_tdbDItt->scrollTo(m_tdbDItt->model()->index(i, 0));
                break;
            }
        }
        m_tdbDItt->viewport()->update();
    });
    m_activating = false;
    LeggEser();
}

int frmADit::companyIndex() const {
    const int row = m_tdbDItt->Row();
    if (row < 0 || !m_srcDitt || !m_srcDitt->model()) return -1;
    const qint32 entry = m_srcDitt->model()->bookmark(row);
    return entry >= 0 && entry < m_ditt.size() ? entry : -1;
}

void frmADit::LeggEser() {
    Routine r(kADitModule, QStringLiteral("LeggEser"));
    QString code;
    r.step([&] {
        m_eser.clear();
        const int entry = companyIndex();
        if (entry < 0) return;
        code = m_ditt[entry].code;
        m_txtcDit->setText(code);
    });
    if (!code.isEmpty()) m_eser = ChooserYears(code);
    r.step([&] {
        m_srcEser->SetDims(qint32(m_eser.size()), 1);
        for (int k = 0; k < m_eser.size(); ++k) m_srcEser->setValue(k, 0, m_eser[k]);
        m_srcEser->Attach(m_tdbEser);
        m_srcEser->Refetch();
        int pick = m_eser.size() >= 2 ? int(m_eser.size()) - 2 : int(m_eser.size()) - 1;
        if (!code.isEmpty() && code == g_cDit) {
            for (int k = int(m_eser.size()) - 1; k >= 0; --k) {
                if (m_eser[k] == g_Annc) {
                    pick = k;
                    break;
                }
            }
        }
        m_tdbEser->setRow(pick);
        m_tdbEser->viewport()->update();
    });
}

void frmADit::txtcDit_Validate(bool& cancel) {
    const QString text = m_txtcDit->text();
    if (text.isEmpty()) return;
    for (int i = 0; i < m_ditt.size(); ++i) {
        if (m_ditt[i].code == text) {
            if (companyIndex() != i) m_tdbDItt->setRow(i); // the years follow the highlight
            m_tdbDItt->viewport()->update();
            return;
        }
    }
    MsgBox(QStringLiteral("Codice Ditta Errato"), MsgButtons::OKOnly, MsgIcon::Exclamation,
           msgTitle(QStringLiteral("Selezione Ditta.")));
    m_txtcDit->clear();
    cancel = true;
}

void frmADit::cmdConf_Click() {
    // Enter in the code field confirms without leaving it: the typed code is checked first,
    // as leaving the field checks it.
    if (!m_txtcDit->text().isEmpty()) {
        const int shown = companyIndex();
        if (shown < 0 || m_ditt[shown].code != m_txtcDit->text()) {
            bool cancel = false;
            txtcDit_Validate(cancel);
            if (cancel) {
                m_txtcDit->setFocus();
                return;
            }
        }
    }
    const int entry = companyIndex();
    const int year = m_tdbEser->Row();
    // Only a listed company with one of its listed years can be confirmed.
    if (entry < 0 || year < 0 || year >= m_eser.size()) {
        MsgBox(QStringLiteral("Attenzione! Selezionare una ditta e uno dei suoi esercizi."), MsgButtons::OKOnly,
               MsgIcon::Exclamation, msgTitle(QStringLiteral("Selezione Ditta.")));
        return;
    }
    n_cDit = m_ditt[entry].code;
    n_eDit = m_ditt[entry].name;
    n_Annc = m_eser[year];
    Ok = true;
    accept();
}

void frmADit::cmdAnnu_Click() {
    Ok = false;
    reject();
}

void frmADit::closeEvent(QCloseEvent* e) {
    Ok = false;
    QDialog::closeEvent(e);
}

void frmADit::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    placeLists();
}

double frmADit::eserLeft() const { return 120 + m_dittWidth + kGapTwips; }

void frmADit::placeLists() {
    const double h = std::max(0.0, controls::widgetHeight(this) - kListTop - kGapTwips - kPanelTwips);
    moveWidget(m_tdbDItt, 120, kListTop, m_dittWidth, h);
    moveWidget(m_tdbEser, eserLeft(), kListTop, m_eserWidth, h);
    moveWidget(m_picCntr, 0, controls::widgetHeight(this) - kPanelTwips, controls::widgetWidth(this), kPanelTwips);
}

void frmADit::Form_Unload() {
    Routine r(kADitModule, QStringLiteral("Form_Unload"));
    r.step([&] {
        if (isMinimized()) return;
        QSettings s(productName(), productName());
        s.beginGroup(objectName());
        os::storeSetting(s, QStringLiteral("MainWidth"), QString::number(qRound(controls::widgetWidth(this))));
        os::storeSetting(s, QStringLiteral("MainHeight"), QString::number(qRound(controls::widgetHeight(this))));
    });
}

} // namespace fer
