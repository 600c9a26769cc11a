/*
 * Starts worker threads that delete themselves once finished, and stops every worker thread an
 * owner holds.
 */
#include "foundation/workers.h"

#include <QList>
#include <QObject>
#include <QThread>

namespace velmo {

void start_worker(QThread *worker)
{
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void stop_workers(QObject *owner)
{
    const QList<QThread *> workers = owner->findChildren<QThread *>();
    // Every worker is asked to stop before any is waited on, so they wind down together rather
    // than one after another.
    for (QThread *worker : workers)
        worker->requestInterruption();
    for (QThread *worker : workers)
        worker->wait();
}

} // namespace velmo
