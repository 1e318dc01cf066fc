/*
 * Gives a run callbacks that share one window holder: start replaces the window, step moves the
 * bar and answers whether to go on, end destroys it.
 */
#include "notes_docs/ProsProgress.h"

#include "shell/frmProg.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

#include <memory>

namespace fer {

ProsRunHooks ProsProgressHooks(QWidget* parent) {
    // The lambdas' copies keep this holder alive after the return; the QPointer inside reads null
    // once the window is destroyed.
    auto win = std::make_shared<QPointer<frmProg>>();
    ProsRunHooks h;
    h.progressStart = [win, parent](const QString& caption, int maximum) {
        delete win->data();
        auto* f = new frmProg(parent);
        *win = f;
        f->lblProg()->setText(caption);
        f->prbProg()->setRange(0, maximum);
        f->prbProg()->setValue(0);
        f->setCancelable(true);
        f->show();
        f->raise();
        QApplication::processEvents();
    };
    h.progressStep = [win](int value) {
        frmProg* f = win->data();
        // With no window nothing can be cancelled: the run goes on.
        if (!f) return true;
        f->prbProg()->setValue(value);
        QApplication::processEvents();
        return !f->cancelled();
    };
    h.progressEnd = [win] {
        delete win->data();
        *win = nullptr;
    };
    return h;
}

} // namespace fer
