/*
 * Shows one set of taxonomy elements as a tree in a modal dialog and hands the chosen one back
 * through public members. The caller fills the inputs before exec, since the first exec runs the
 * query and later calls show the same tree again. One pass over the rows builds the tree, and this
 * works because they arrive in id order. Confirming and cancelling each set Ok and the two outputs
 * before closing, so the caller reads Ok first.
 */
#include "chart/frmTass.h"

#include "common/RunTime.h"
#include "platform/controls/HelpLabel.h"
#include "platform/controls/Units.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

namespace fer {

using controls::twipsToPx;

namespace {
constexpr int kStripHeight = 795; // twips
constexpr int kKeyRole = Qt::UserRole;
} // namespace

frmTass::frmTass(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmTass"));
    setWindowTitle(QStringLiteral("Tassonomia dei Principi Contabili Italiani"));
    setModal(true);
    // Qt delivers the resize of a hidden widget when it is first shown, so resizeEvent finds the
    // child widgets already created.
    resize(twipsToPx(7485), twipsToPx(4965));

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("tvwTass"));
    m_tree->setHeaderHidden(true);
    m_tree->setColumnCount(1);
    m_tree->setRootIsDecorated(true);

    m_picCntr = new QWidget(this);
    m_picCntr->setObjectName(QStringLiteral("picCntr"));
    m_conf = new QPushButton(QStringLiteral("&Seleziona"), m_picCntr);
    m_conf->setObjectName(QStringLiteral("cmdConf"));
    m_annu = new QPushButton(QStringLiteral("Ann&ulla"), m_picCntr);
    m_annu->setObjectName(QStringLiteral("cmdAnnu"));
    int left = twipsToPx(60);
    for (QPushButton* b : {m_conf, m_annu}) { // 855 twips wide, or as wide as the caption needs
        // In a dialog a push button is otherwise auto-default, and Enter would press it.
        b->setAutoDefault(false);
        b->setGeometry(left, twipsToPx(60), std::max(twipsToPx(855), b->sizeHint().width()), twipsToPx(315));
        left += b->width() + twipsToPx(60);
    }
    m_help = controls::newHelpLabel(m_picCntr);

    connect(m_conf, &QPushButton::clicked, this, &frmTass::cmdConf_Click);
    connect(m_annu, &QPushButton::clicked, this, &frmTass::cmdAnnu_Click);
    // The press that starts the double click makes the item current, which is where cmdConf_Click
    // looks.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem*, int) { cmdConf_Click(); });
}

int frmTass::exec() {
    if (!m_loaded) {
        m_loaded = true;
        LeggNodi();
    }
    return QDialog::exec();
}

void frmTass::LeggNodi() {
    m_tree->clear();
    // The order by id matters: a child read before its parent would not find it in byKey and would
    // end up at the top.
    db::Recordset rs = g_cnComu->openRecordset(
        QStringLiteral("SELECT id, descrizione, id_padre FROM tasson WHERE data_rilascio = ? AND tipo_tassonomia = 'P' "
                       "AND tipo_bilancio = ? AND tipo_conto = ? ORDER BY id"),
        {x_dTas, x_Tipo_Bilancio, x_Tipo_Conto});
    QHash<QString, QTreeWidgetItem*> byKey;
    qint64 lastTop = -1;
    for (; !rs.eof(); rs.moveNext()) {
        const qint64 id = rs.value(0).toLongLong();
        const qint64 parentId = rs.value(2).toLongLong();
        const QString key = QStringLiteral("tass%1").arg(id);
        QTreeWidgetItem* parent = parentId != 0 ? byKey.value(QStringLiteral("tass%1").arg(parentId)) : nullptr;
        // A row whose parent is not in the tree stands at the top rather than being lost.
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
        item->setText(0, rs.value(1).toString().trimmed());
        item->setData(0, kKeyRole, key);
        byKey.insert(key, item);
        // Only top rows are opened, as soon as a first child arrives. With rows 10 (parent 0), 11
        // (parent 10) and 12 (parent 11), row 11 opens 10, while 12 leaves 11 closed because
        // lastTop is still 10.
        if (!parent)
            lastTop = id;
        else if (parentId == lastTop)
            parent->setExpanded(true);
    }
    if (!x_key.isEmpty()) {
        // A key that is not in this tree is passed over without a message.
        if (QTreeWidgetItem* chosen = byKey.value(x_key)) {
            for (QTreeWidgetItem* p = chosen->parent(); p; p = p->parent()) p->setExpanded(true);
            m_tree->setCurrentItem(chosen);
            m_tree->scrollToItem(chosen);
        }
    }
}

void frmTass::cmdConf_Click() {
    QTreeWidgetItem* item = m_tree->currentItem();
    if (!item) return; // nothing chosen yet: the dialog stays
    Ok = true;
    x_key = item->data(0, kKeyRole).toString();
    x_descrizione = item->text(0);
    hide();
    done(Accepted);
}

void frmTass::cmdAnnu_Click() {
    Ok = false;
    x_key.clear();
    x_descrizione.clear();
    done(Rejected);
}

void frmTass::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    const int strip = twipsToPx(kStripHeight);
    m_picCntr->setGeometry(0, height() - strip, width(), strip);
    // The help text takes what the button row leaves: 795 - 435 = 360 twips.
    m_help->setGeometry(0, twipsToPx(60 + 315 + 60), width(), strip - twipsToPx(60 + 315 + 60));
    m_tree->setGeometry(0, 0, width(), std::max(0, height() - strip));
}

void frmTass::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    controls::CenterOnScreen(this);
}

} // namespace fer
