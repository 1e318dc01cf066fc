#pragma once
// The progress window of the table-document runs: frmProg with its caption, bar and an
// "Ann&ulla" button, as hooks for GeneraProspetti and ApriPros.
#include "notes_docs/spProsRun.h"

class QWidget;

namespace fer {

ProsRunHooks ProsProgressHooks(QWidget* parent = nullptr);

} // namespace fer
