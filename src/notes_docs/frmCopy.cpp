/*
 * Writes a section's comment document from one of four sources; a second dialog picks the company
 * and year for one of them. Each option obtains its source, asks whether the document there may be
 * replaced, then writes through written(). A refusal, an empty choice or a failed write leaves Ok
 * false and the dialog open for another try. m_held and m_notSure collect on the way what the user
 * is told once the document is in place.
 */
#include "notes_docs/frmCopy.h"

#include <QDir>

#include "common/ErrHndl.h"
#include "common/RunTime.h"
#include "common/prompt/Pointer.h"
#include "common/prompt/Prompt.h"
#include "notes_docs/spComm.h"
#include "notes_docs/spNotaWork.h"
#include "platform/controls/FileDialogs.h"
#include "shell/frmADit.h"
#include "shell/spComDit.h"
#include "shell/spNota.h"
#include "types/AppError.h"
#include "types/Product.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <optional>

namespace fer {
namespace {

const QString kCopyModule = QStringLiteral("frmNota");
QString otherTitle() { return msgTitle(QStringLiteral("Copia Commento da altra Ditta/Esercizio.")); }

// The years of a company, read through the open year's connection for the open company and
// through a connection of its own for any other.
QStringList yearsOf(const QString& code) {
    // The comparison ignores case, so the open company is recognised however its code is written
    // and no second connection is opened for it.
    if (code.compare(g_cDit.trimmed(), Qt::CaseInsensitive) == 0 && g_cnDitt) return CompanyYears(*g_cnDitt);
    std::unique_ptr<db::Connection> cn = OpenCompanyDb(code);
    return CompanyYears(*cn);
}

} // namespace

frmCopy::frmCopy(int section, QWidget* parent) : QDialog(parent), x_Nota(section) {
    setObjectName(QStringLiteral("frmCopy"));
    setWindowTitle(msgTitle(QStringLiteral("Commento - Crea Documento.")));
    // The dialog ends by its buttons or Esc; Ok is true only after a confirmation that wrote the
    // document.
    setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint);
    auto* v = new QVBoxLayout(this);
    const char* captions[4] = {"Importa Commento", "Importa Commento da altra Ditta/altro Esercizio", "Copia Documento",
                               "Documento Vuoto"};
    for (int i = 0; i < 4; ++i) {
        auto* o = new QRadioButton(QString::fromLatin1(captions[i]), this);
        o->setObjectName(QStringLiteral("OptComm(%1)").arg(i));
        connect(o, &QRadioButton::toggled, this, [this, i](bool on) {
            // A change of choice fires toggled twice, for the button going off and the one going
            // on; only the latter counts.
            if (on) m_option = i;
        });
        OptComm << o;
        v->addWidget(o);
    }
    auto* picCntr = new QWidget(this);
    picCntr->setObjectName(QStringLiteral("picCntr"));
    auto* h = new QHBoxLayout(picCntr);
    cmdConf = new QPushButton(QStringLiteral("Con&ferma"), picCntr);
    cmdConf->setObjectName(QStringLiteral("cmdConf"));
    cmdAnnu = new QPushButton(QStringLiteral("Ann&ulla"), picCntr);
    cmdAnnu->setObjectName(QStringLiteral("cmdAnnu"));
    lblHelp = new QLabel(picCntr);
    lblHelp->setObjectName(QStringLiteral("lblHelp"));
    h->addWidget(lblHelp, 1);
    h->addWidget(cmdConf);
    h->addWidget(cmdAnnu);
    v->addWidget(picCntr);

    // Without standard lines for the section option 0 cannot be chosen, and the dialog starts on
    // option 1.
    const bool own = EsisteComm(x_Nota);
    OptComm[0]->setEnabled(own);
    OptComm[own ? 0 : 1]->setChecked(true);
    m_option = own ? 0 : 1;

    connect(cmdConf, &QPushButton::clicked, this,
            [this] { guarded(kCopyModule, QStringLiteral("cmdGCom_click"), [this] { cmdConf_Click(); }); });
    connect(cmdAnnu, &QPushButton::clicked, this, [this] {
        Ok = false;
        reject();
    });
}

void frmCopy::cmdConf_Click() {
    // The local struct enables the button again on every way out, exceptions included.
    cmdConf->setEnabled(false);
    struct Enable {
        QPushButton* b;
        ~Enable() { b->setEnabled(true); }
    } enable{cmdConf};
    // Cleared at each confirmation, because the dialog survives a failed try whose notes must not
    // reach the next message.
    Ok = false;
    m_notSure = os::DiskFault();
    m_held = ReplaceConsent();
    switch (m_option) {
    case 0: {
        // Read before the question: a reading that fails goes to guarded without the user having
        // been asked to replace anything.
        const QStringList lines = CommentLines(*g_cnDitt, g_Annc.trimmed().toInt(), x_Nota);
        if (!mayReplace()) break;
        Ok = written([&] { CreaComm(x_Nota, lines, &m_notSure); });
        break;
    }
    case 1: Ok = fromOtherCompany(); break;
    case 2: Ok = copyDocument(); break;
    default:
        if (!mayReplace()) break;
        Ok = written([&] { CreaComm(x_Nota, {}, &m_notSure); });
        break;
    }
    if (!Ok) return;
    // The document is in place: what the disk did not confirm of it is said, and that it was
    // replaced while open in LibreOffice.
    QString told = ReplacedWhileOpen(m_held);
    // Both notes go in one box; the blank line is added only when there is a replacement note to
    // join.
    if (m_notSure)
        told = os::beforeDetail(os::writtenNotSure(QStringLiteral("Il documento ") +
                                                       QDir::toNativeSeparators(commentPath()),
                                                   m_notSure),
                                told.isEmpty() ? QString() : QStringLiteral("\n\n") + told);
    if (!told.isEmpty()) MsgBox(told, MsgButtons::OKOnly, MsgIcon::Exclamation, windowTitle());
    accept();
}

QString frmCopy::commentPath() const { return QDir(g_PthEser).filePath(CommentDocumentName(x_Nota)); }

bool frmCopy::mayReplace() {
    // The whole answer is kept, since cmdConf_Click needs it again after the write.
    m_held = AskReplace({commentPath()}, windowTitle());
    return m_held.go;
}

bool frmCopy::fromOtherCompany() {
    const QVector<ChooserCompany> companies = ChooserCompanies(*g_cnComu);
    // A single company is a source only if it has two years or more: with 2024 alone the search
    // stops here, with 2023 and 2024 it goes on. With two companies or more the years are not read
    // at this point.
    if (companies.size() <= 1 && (companies.isEmpty() || yearsOf(companies[0].code).size() <= 1)) {
        MsgBox(QStringLiteral("Non ci sono altre Ditte e/o Esercizi."), MsgButtons::OKOnly, MsgIcon::Information,
               otherTitle());
        return false;
    }
    frmCommDitt chooser(this);
    if (chooser.exec() != QDialog::Accepted || !chooser.Ok) return false;
    const QStringList lines = OtherCompanyLines(chooser.n_cDit, chooser.n_Annc.toInt(), x_Nota);
    // CreaComm given no lines is how the empty document is made, so an empty result has to stop
    // here.
    if (lines.isEmpty()) {
        MsgBox(QStringLiteral("Commento non presente nella Ditta/Esercizio selezionati."), MsgButtons::OKOnly,
               MsgIcon::Information, otherTitle());
        return false;
    }
    if (!mayReplace()) return false;
    return written([&] { CreaComm(x_Nota, lines, &m_notSure); });
}

bool frmCopy::copyDocument() {
    const QString file = pickFile ? pickFile()
                                  : controls::OpenFileName(this, msgTitle(QStringLiteral("Commento - Copia Documento.")),
                                                           g_PthEser, QStringLiteral("Documenti Word (*.docx)"));
    if (file.isEmpty()) return false;
    // A large document takes a moment to be read through: the wait cursor says so.
    std::optional<BusyPointer> waiting(std::in_place);
    if (const auto why = CopyRefusal(file, x_Nota)) {
        // The optional lets the wait cursor end before the box, not only at the end of the
        // function.
        waiting.reset();
        MsgBox(*why, MsgButtons::OKOnly, MsgIcon::Information, msgTitle(QStringLiteral("Copia Documento.")));
        return false;
    }
    // Ended again for the question mayReplace may ask, then set anew for the copy.
    waiting.reset();
    if (!mayReplace()) return false;
    waiting.emplace();
    return written([&] { CopiaDoc(file, x_Nota, &m_notSure); });
}

// Only an AppError becomes a box and false; any other exception passes on to the guarded call
// around the click.
bool frmCopy::written(const std::function<void()>& write) {
    try {
        write();
        return true;
    } catch (const AppError& e) {
        // The document not written: what failed and why, in the system's words (its own on
        // a detail line), and that the comment there stays as it was.
        MsgBox(e.description(), MsgButtons::OKOnly, MsgIcon::Exclamation, windowTitle());
        return false;
    }
}

frmCommDitt::frmCommDitt(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmCommDitt"));
    setWindowTitle(msgTitle(QStringLiteral("Seleziona Ditta per Copia Commento.")));
    auto* v = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    auto* lstDitt = new QListWidget(this);
    lstDitt->setObjectName(QStringLiteral("lstDitt"));
    auto* lstEser = new QListWidget(this);
    lstEser->setObjectName(QStringLiteral("lstEser"));
    lists->addWidget(lstDitt, 3);
    lists->addWidget(lstEser, 1);
    v->addLayout(lists);
    auto* h = new QHBoxLayout;
    auto* conf = new QPushButton(QStringLiteral("Con&ferma"), this);
    conf->setObjectName(QStringLiteral("cmdConf"));
    auto* annu = new QPushButton(QStringLiteral("A&nnulla"), this);
    annu->setObjectName(QStringLiteral("cmdAnnu"));
    h->addStretch();
    h->addWidget(conf);
    h->addWidget(annu);
    v->addLayout(h);
    const QVector<ChooserCompany> companies = ChooserCompanies(*g_cnComu);
    for (const ChooserCompany& c : companies) {
        auto* item = new QListWidgetItem(c.code + QStringLiteral(" - ") + c.name, lstDitt);
        // The bare code travels with the item, so it never has to be cut out of the displayed
        // text.
        item->setData(Qt::UserRole, c.code);
    }
    // Connected before the first selection below, which relies on it to fill the years.
    connect(lstDitt, &QListWidget::currentRowChanged, this, [this, lstDitt, lstEser](int row) {
        // Emptied first: if the years cannot be read the list stays empty, and confirming then
        // does nothing.
        lstEser->clear();
        if (row < 0) return;
        guarded(QStringLiteral("frmCopy"), QStringLiteral("LeggEser"), [&] {
            lstEser->addItems(yearsOf(lstDitt->item(row)->data(Qt::UserRole).toString()));
        });
        // Starts on the last year listed: of three, row 2.
        if (lstEser->count() > 0) lstEser->setCurrentRow(lstEser->count() - 1);
    });
    for (int i = 0; i < companies.size(); ++i)
        if (companies[i].code.compare(g_cDit.trimmed(), Qt::CaseInsensitive) == 0) lstDitt->setCurrentRow(i);
    // When the open company is not among those listed, the first one is selected.
    if (lstDitt->currentRow() < 0 && lstDitt->count() > 0) lstDitt->setCurrentRow(0);
    connect(conf, &QPushButton::clicked, this, [this, lstDitt, lstEser] {
        // Without both a company and a year the dialog stays open and the results stay unset.
        if (!lstDitt->currentItem() || !lstEser->currentItem()) return;
        n_cDit = lstDitt->currentItem()->data(Qt::UserRole).toString();
        n_Annc = lstEser->currentItem()->text();
        Ok = true;
        accept();
    });
    connect(annu, &QPushButton::clicked, this, [this] {
        Ok = false;
        reject();
    });
}

} // namespace fer
