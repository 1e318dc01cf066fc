/*
 * Carries a test's six settings to another process as one string and opens the program there with
 * them. The settings go back into the globals before the common connection is made from them, and
 * the main window exists before company and year are chosen. The workbench needs that window, as
 * it is opened from its menu.
 */
#include "ProgramStation.h"

#include "../company/CompanyFixture.h"

#include "app/Program.h"
#include "common/grdComm.h"
#include "notes_docs/frmNota.h"
#include "shell/ConnParams.h"
#include "shell/spComDit.h"

#include <QAction>

namespace fer::test {

QString StationConfig() {
    return QStringList{g_Modo, g_PthLoca, g_PthServ, g_Server, g_Login, g_Password}.join(u'\n');
}

void OpenAsStation(const QString& config, const QString& documents, ScriptedPrompts& prompts, const QString& company,
                   const QString& year) {
    // Empty settings keep their place in the split, so five line breaks give six fields.
    const QStringList cfg = config.split(u'\n');
    ASSERT_EQ(cfg.size(), 6);
    CfgValues v;
    v.Modo = cfg[0];
    v.PthLoca = cfg[1];
    v.PthServ = cfg[2];
    v.Server = cfg[3];
    v.Login = cfg[4];
    v.Password = cfg[5];
    v.PthDocu = documents;
    ApplyCfg(v);
    g_cnComu = OpenCommon(g_Modo, g_PthLoca, g_PthServ, g_Server, g_Login, g_Password);
    RegisterProgram();
    CreateMainForm();
    {
        // Lined up before SeleDitt, which holds this code until its modal window closes.
        ModalDriver driver;
        driver.then(chooseIn(company, year));
        SeleDitt();
    }
    if (g_Annc != year) {
        // What the program told while the company was chosen.
        for (const PromptRequest& r : prompts.requests())
            ADD_FAILURE() << "told while choosing: " << r.title.toStdString() << " | " << r.text.toStdString();
    }
    // Leaves only this function: the caller has to check HasFatalFailure itself.
    ASSERT_EQ(g_Annc, year);
    MainForm()->show();
    prompts.onAsk = [](const PromptRequest& r) -> std::optional<PromptReply> {
        PromptReply a;
        a.answer = (r.buttons == MsgButtons::YesNo || r.buttons == MsgButtons::YesNoCancel) ? AnsNo : AnsOK;
        return a;
    };
}

frmNota* openWorkbench(int row) {
    MainForm()->item(QStringLiteral("mnuNotaEdit"))->trigger();
    frmNota* nota = MainForm()->findChild<frmNota*>();
    if (!nota) return nullptr;
    nota->clsGrid->setRow(row);
    nota->clsGrid->setCol(1);
    return nota;
}

} // namespace fer::test
