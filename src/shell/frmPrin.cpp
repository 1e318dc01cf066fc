/*
 * Lets the user choose where prints go and hands the choice to setCurrentPrinter. Each row of the
 * list carries a kind and a queue name as item data; the constructor fills them in and the confirm
 * step reads them back, so the visible text is never parsed. The file field matters only for the
 * PDF row and is checked before anything is stored. The queues are read once, when the dialog is
 * built, so a queue added meanwhile appears at the next opening.
 */
#include "shell/frmPrin.h"

#include "common/prompt/Prompt.h"
#include "platform/os/Office.h"
#include "common/spStampa.h"
#include "platform/controls/FileDialogs.h"
#include "types/Product.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace fer {

namespace {

// Both roles start at Qt::UserRole, the range Qt leaves to applications, and must stay different
// or one value would overwrite the other.
constexpr int kKindRole = Qt::UserRole;
constexpr int kNameRole = Qt::UserRole + 1;

// Giving the list to the item's constructor appends the row and makes the list its owner, so the
// returned pointer must not be deleted. The name stays empty except for queues.
QListWidgetItem* addChoice(QListWidget* list, const QString& text, PrinterChoice::Kind kind, const QString& name = {}) {
    auto* item = new QListWidgetItem(text, list);
    item->setData(kKindRole, int(kind));
    item->setData(kNameRole, name);
    return item;
}

} // namespace

frmPrin::frmPrin(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmPrin"));
    setWindowTitle(msgTitle(QStringLiteral("Imposta Stampante.")));
    setModal(true);

    auto* caption = new QLabel(QStringLiteral("Stampa su:"), this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstStampanti"));
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("lblProblema"));
    m_problem->setWordWrap(true);
    auto* fileCaption = new QLabel(QStringLiteral("File PDF:"), this);
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("txtFile"));
    m_browse = new QPushButton(QStringLiteral("&Sfoglia..."), this);
    m_browse->setObjectName(QStringLiteral("cmdSfog"));
    auto* conf = new QPushButton(QStringLiteral("Con&ferma"), this);
    conf->setObjectName(QStringLiteral("cmdConf"));
    conf->setDefault(true);
    auto* annu = new QPushButton(QStringLiteral("Ann&ulla"), this);
    annu->setObjectName(QStringLiteral("cmdAnnu"));

    const os::PrintQueues queues = os::printQueues();
    // The default queue's name is only shown in the text. Choosing this row stores the kind
    // Default with an empty name, not the queue that is the default today.
    addChoice(m_list,
              queues.defaultName.isEmpty() ? QStringLiteral("Stampante predefinita del sistema")
                                           : QStringLiteral("Stampante predefinita del sistema (%1)").arg(queues.defaultName),
              PrinterChoice::Default);
    for (const QString& q : queues.names) addChoice(m_list, q, PrinterChoice::Queue, q);
    addChoice(m_list, QStringLiteral("Stampa su file (PDF)"), PrinterChoice::File);
    if (!queues.problem.isEmpty())
        m_problem->setText(QStringLiteral("Nessuna stampante trovata: %1. Si può stampare su un file PDF.").arg(queues.problem));
    m_problem->setVisible(!queues.problem.isEmpty());

    // The current choice is selected; a queue that is gone leaves the default selected.
    const PrinterChoice now = currentPrinter();
    // Row 0 is the fallback, and a match in the loop replaces it. With the rows default, "A", "B"
    // and PDF, a current queue "B" selects row 2. Names are compared for queues only: the PDF row
    // holds no name, while the current choice holds a path there.
    m_list->setCurrentRow(0);
    for (int i = 0; i < m_list->count(); ++i) {
        const QListWidgetItem* it = m_list->item(i);
        if (it->data(kKindRole).toInt() == int(now.kind) &&
            (now.kind != PrinterChoice::Queue || it->data(kNameRole).toString() == now.name))
            m_list->setCurrentRow(i);
    }
    if (now.kind == PrinterChoice::File) m_file->setText(QDir::toNativeSeparators(now.name));

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(fileCaption);
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_browse);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(conf);
    buttons->addWidget(annu);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(caption);
    lay->addWidget(m_list, 1);
    lay->addWidget(m_problem);
    lay->addLayout(fileRow);
    lay->addLayout(buttons);

    connect(m_list, &QListWidget::currentRowChanged, this, [this] { lstStampanti_Changed(); });
    connect(m_browse, &QPushButton::clicked, this, [this] { cmdSfog_Click(); });
    connect(conf, &QPushButton::clicked, this, [this] { cmdConf_Click(); });
    connect(annu, &QPushButton::clicked, this, &QDialog::reject);
    // The selection was made before the signal was connected, so the file field's first enabled
    // state has to be set by hand.
    lstStampanti_Changed();
    resize(420, 320);
}

// False also when no row is current.
bool frmPrin::fileChosen() const {
    const QListWidgetItem* it = m_list->currentItem();
    return it && it->data(kKindRole).toInt() == PrinterChoice::File;
}

// The field is disabled, not cleared, so a path already typed is still there when the user comes
// back to the PDF row.
void frmPrin::lstStampanti_Changed() {
    m_file->setEnabled(fileChosen());
    m_browse->setEnabled(fileChosen());
}

void frmPrin::cmdSfog_Click() {
    const QString start = m_file->text().trimmed().isEmpty() ? QDir::homePath() : m_file->text().trimmed();
    // A file that exists is asked about when a print writes it.
    const QString f = controls::SaveFileName(this, QStringLiteral("Stampa su file (PDF)"), start,
                                             QStringLiteral("Documenti PDF (*.pdf)"));
    // An empty name means the file dialog was cancelled; the text already in the field stays.
    if (!f.isEmpty()) m_file->setText(QDir::toNativeSeparators(f));
}

// Each failed check returns before setCurrentPrinter, so the dialog stays open, the focus goes to
// the file field and the printer in use is unchanged. The extension is added before the folder
// checks, which therefore see the final name.
void frmPrin::cmdConf_Click() {
    const QListWidgetItem* it = m_list->currentItem();
    if (!it) return;
    PrinterChoice c;
    c.kind = PrinterChoice::Kind(it->data(kKindRole).toInt());
    c.name = it->data(kNameRole).toString();
    if (c.kind == PrinterChoice::File) {
        QString path = QDir::fromNativeSeparators(m_file->text().trimmed());
        const QString title = windowTitle();
        if (path.isEmpty()) {
            MsgBox(QStringLiteral("Indicare il nome del file PDF su cui stampare."), MsgButtons::OKOnly,
                   MsgIcon::Exclamation, title);
            m_file->setFocus();
            return;
        }
        // "bilancio" becomes "bilancio.pdf"; a name that already has a suffix, such as
        // "bilancio.txt", is left as typed.
        if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".pdf");
        // An absolute path ignores the home folder given here. Without it, a relative name would
        // depend on the process's working directory.
        const QFileInfo fi(QDir::home(), path); // a relative name stands in the home folder
        // Only the folder has to exist; the file itself may be missing.
        if (!fi.absoluteDir().exists()) {
            MsgBox(QStringLiteral("La cartella %1 non esiste.").arg(QDir::toNativeSeparators(fi.absolutePath())),
                   MsgButtons::OKOnly, MsgIcon::Exclamation, title);
            m_file->setFocus();
            return;
        }
        // Refuses an existing folder whose name matches the completed path, for example one called
        // "stampe.pdf".
        if (fi.isDir()) {
            MsgBox(QStringLiteral("%1 è una cartella: indicare il nome del file PDF.").arg(QDir::toNativeSeparators(fi.absoluteFilePath())),
                   MsgButtons::OKOnly, MsgIcon::Exclamation, title);
            m_file->setFocus();
            return;
        }
        // Replaces the PDF row's empty name with the full path, so later prints do not depend on
        // how it was typed. The constructor shows this value again at the next opening.
        c.name = fi.absoluteFilePath();
    }
    setCurrentPrinter(c);
    accept();
}

} // namespace fer
