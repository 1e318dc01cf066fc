#include "shell/frmSplash.h"

#include "common/RunTime.h"
#include "common/prompt/Prompt.h"
#include "types/Product.h"
#include "platform/controls/Desktop.h"
#include "platform/controls/Units.h"
#include "shell/CfgFile.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <algorithm>

#ifndef FERLANO_VERSION
#define FERLANO_VERSION "1.0.0"
#endif

namespace fer {

using controls::twipsToPx;

QString ProgramVersion() { return QStringLiteral(FERLANO_VERSION); }
QString ProgramComments() { return QStringLiteral("Bilancio e Nota Integrativa secondo la IV Direttiva CEE"); }


QLabel* frmSplash::label(const QString& name, const QString& text, double points, bool bold, const QString& family) {
    auto* l = new QLabel(text);
    l->setObjectName(name);
    QFont f = l->font();
    if (!family.isEmpty()) f.setFamily(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

frmSplash::frmSplash(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(productName());
    setFixedSize(twipsToPx(5820), twipsToPx(4890));

    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setFrameShape(QFrame::Box);
    auto* grid = new QGridLayout(frame);

    // Texts filled at load are in the highlight colour.
    QPalette hl = palette();
    hl.setColor(QPalette::WindowText, hl.color(QPalette::Highlight));

    auto* pic = new QLabel;
    pic->setObjectName(QStringLiteral("imgLogo"));
    pic->setPixmap(controls::programLogo(twipsToPx(960)));
    QLabel* product = label(QStringLiteral("lblProductName"), productName(), 27.75, true, QStringLiteral("Tahoma"));
    product->setAlignment(Qt::AlignCenter);
    QLabel* comments = label(QStringLiteral("lblComments"), ProgramComments(), 8.25, true, QStringLiteral("Tahoma"));
    comments->setAlignment(Qt::AlignCenter);
    comments->setWordWrap(true);
    QLabel* version = label(QStringLiteral("lblVersion"), QStringLiteral("Versione ") + ProgramVersion(), 8.25, true,
                            QStringLiteral("Tahoma"));
    version->setAlignment(Qt::AlignCenter);
    QLabel* company = label(QStringLiteral("lblCompanyProduct"), MakerName(), 15.75, true, QStringLiteral("Tahoma"));
    QLabel* platform = label(QStringLiteral("lblPlatform"), QStringLiteral("Linux"), 14.25, true, QStringLiteral("Tahoma"));
    platform->setAlignment(Qt::AlignRight);
    QLabel* eper = label(QStringLiteral("lblEper"), g_DittUtil, 12, true, QStringLiteral("Arial"));
    QLabel* citr = label(QStringLiteral("lblCitr"), g_CittUtil, 12, true, QStringLiteral("Arial"));
    for (QLabel* l : {product, comments, version, company, platform, eper, citr}) l->setPalette(hl);
    for (QLabel* l : {eper, citr}) {
        l->setFrameShape(QFrame::Box);
        l->setAutoFillBackground(true);
        QPalette p = l->palette();
        p.setColor(QPalette::Window, Qt::white);
        l->setPalette(p);
    }
    QLabel* notice = label(QStringLiteral("lblWarning"),
                           QStringLiteral("Questo programma è tutelato dalle leggi sul diritto d'autore. La riproduzione "
                                          "o la distribuzione non autorizzata, anche parziale, è vietata."),
                           8.25, false, QStringLiteral("Arial"));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignCenter);

    grid->addWidget(pic, 0, 0, 2, 1);
    grid->addWidget(product, 0, 1, 1, 2);
    grid->addWidget(comments, 1, 1, 1, 2);
    grid->addWidget(version, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Analisi, Progettazione e Sviluppo Software:")), 3, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Per sistemi:")), 3, 2, Qt::AlignRight);
    grid->addWidget(company, 4, 0, 1, 2);
    grid->addWidget(platform, 4, 2);
    grid->addWidget(new QLabel(QStringLiteral("Ditta Utilizzatrice:")), 5, 0, 1, 3);
    grid->addWidget(eper, 6, 0, 1, 3);
    grid->addWidget(citr, 7, 0, 1, 3);
    grid->addWidget(notice, 8, 0, 1, 3);

    auto* sysInfo = new QPushButton(QStringLiteral("&Informazioni sul Sistema"));
    sysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    auto* ok = new QPushButton(QStringLiteral("&Esci"));
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    sysInfo->setVisible(false);
    ok->setVisible(false);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(sysInfo, &QPushButton::clicked, this, [] { StartSysInfo(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(sysInfo);
    buttons->addWidget(ok);
    auto* lay = new QVBoxLayout(this);
    lay->addWidget(frame, 1);
    lay->addLayout(buttons);
}

void frmSplash::showButtons() {
    for (const char* name : {"cmdOK", "cmdSysInfo"})
        if (auto* b = findChild<QPushButton*>(QString::fromLatin1(name))) b->setVisible(true);
}

void StartSysInfo() {
    // The system-information programs of the common Linux desktops, first found first.
    for (const char* name : {"hardinfo2", "hardinfo", "kinfocenter", "gnome-system-monitor"}) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!program.isEmpty() && QProcess::startDetached(program, {})) return;
    }
    MsgBox(QStringLiteral("Informazioni di sistema non disponibili in questo momento"));
}

} // namespace fer
