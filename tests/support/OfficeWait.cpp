/*
 * Polls a condition while keeping the event loop running, testing it before the limit so that
 * finished work counts even at the last moment.
 */
#include "support/OfficeWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace fer::test {

bool waitForOffice(const std::function<bool()>& done) {
    QDeadlineTimer limit(kOfficeWaitMs);
    for (;;) {
        if (done()) return true;
        if (::testing::Test::HasFailure() || limit.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        // processEvents may leave deleteLater() objects alive here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(10);
    }
}

} // namespace fer::test
