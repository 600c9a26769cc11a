#pragma once

class QObject;
class QThread;

namespace velmo {

// Starts a worker thread that releases itself once it has finished. Its result
// signals are queued before that, so the owner gets them first; a QPointer to it
// reads null afterwards.
void start_worker(QThread *worker);

// Asks every worker thread under `owner` (at any depth) to stop and waits for each.
// Workers poll for interruption while they wait, so this returns within a fraction
// of a second; a child process that must outlive us (an upgrade) is left running.
void stop_workers(QObject *owner);

} // namespace velmo
