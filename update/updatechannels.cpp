/*
 * Chooses one update channel at construction and drives its check from a repeating timer and a
 * one-shot first call. Each check starts a worker unless the last one of its kind still runs. A
 * worker's signal records the pending offer here and emits noticeRequested, and offer_clicked
 * later consumes that offer.
 */
#include "update/updatechannels.h"

#include "foundation/settings.h"
#include "foundation/workers.h"
#include "update/dnfupdate.h"
#include "update/dnfupdateapplyworker.h"
#include "update/dnfupdatecheckworker.h"
#include "update/logging.h"
#include "update/versioncheckworker.h"

#include <QDesktopServices>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace velmo {

namespace {
// How long each notice stays up, in milliseconds: the offer, the in-progress message and the
// outcome.
constexpr int NEW_VERSION_MS = 10000;
constexpr int INSTALLING_MS = 6000;
constexpr int OUTCOME_MS = 8000;

// A null QPointer, meaning the worker is gone, counts as not running.
template<typename Worker>
bool is_running(const QPointer<Worker> &worker)
{
    return worker && worker->isRunning();
}
} // namespace

UpdateChannels::UpdateChannels(QObject *parent, const UpdateSchedule &schedule)
    : QObject(parent)
{
    // The timer and the first one-shot call both call this one member, so the channel stays fixed
    // for the object's life.
    void (UpdateChannels::*check)() = nullptr;
    if (IS_WINDOWS || IS_PORTABLE_BUILD) {
        qCDebug(lc_update) << "channel: the version file at" << VERSION_CHECK_URL();
        check = &UpdateChannels::_check_version_file;
    } else if (is_rpm_fedora_install()) {
        qCDebug(lc_update) << "channel: dnf";
        check = &UpdateChannels::_check_dnf;
    } else {
        qCDebug(lc_update) << "no update channel for this install";
        // Returning before the timer is created leaves _timer null, and has_channel reports that.
        return;
    }
    _timer = new QTimer(this);
    connect(_timer, &QTimer::timeout, this, check);
    _timer->start(schedule.interval_ms);
    QTimer::singleShot(schedule.first_check_ms, this, check);
}

UpdateChannels::~UpdateChannels()
{
    stop_workers(this);
}

void UpdateChannels::_check_version_file()
{
    // A tick during a check is dropped, not queued: the next tick comes soon enough.
    if (is_running(_version_worker))
        return;
    auto *worker = new VersionCheckWorker(this);
    _version_worker = worker;
    connect(worker, &VersionCheckWorker::updateAvailable, this, &UpdateChannels::_on_version_offered);
    start_worker(worker);
}

void UpdateChannels::_on_version_offered(const QString &new_version, const QString &url)
{
    // Only the address is kept. A later offer replaces it, and the dnf flag is never set on this
    // channel.
    _pending_url = url;
    Q_EMIT noticeRequested(tr("Nouvelle version %1 disponible — clique ici pour la télécharger.").arg(new_version),
                           NEW_VERSION_MS, true);
}

void UpdateChannels::offer_clicked()
{
    // Only one channel's checks run in an object, so at most one kind of offer is ever pending.
    if (_pending_dnf_update) {
        _apply_dnf_update();
        return;
    }
    if (!_pending_url.isEmpty())
        QDesktopServices::openUrl(QUrl(_pending_url));
}

void UpdateChannels::_check_dnf()
{
    if (is_running(_dnf_check_worker))
        return;
    auto *worker = new DnfUpdateCheckWorker(this);
    _dnf_check_worker = worker;
    connect(worker, &DnfUpdateCheckWorker::updateAvailable, this, &UpdateChannels::_on_dnf_offered);
    start_worker(worker);
}

void UpdateChannels::_on_dnf_offered(const QString &new_version)
{
    _pending_dnf_update = true;
    Q_EMIT noticeRequested(
            tr("Nouvelle version %1 disponible — clique ici pour l'installer (mot de passe admin demandé).")
                    .arg(new_version),
            NEW_VERSION_MS, true);
}

void UpdateChannels::_apply_dnf_update()
{
    if (is_running(_dnf_apply_worker))
        return;
    // The flag is cleared before the upgrade starts. A click during or after it then does nothing,
    // and after a failure the flag stays clear until dnf offers again.
    _pending_dnf_update = false;
    Q_EMIT noticeRequested(tr("Mise à jour en cours..."), INSTALLING_MS, false);
    auto *worker = new DnfUpdateApplyWorker(this);
    _dnf_apply_worker = worker;
    connect(worker, &DnfUpdateApplyWorker::finished_ok, this, &UpdateChannels::_on_dnf_update_applied);
    start_worker(worker);
}

void UpdateChannels::_on_dnf_update_applied(bool ok)
{
    Q_EMIT noticeRequested(ok ? tr("Mise à jour installée — redémarre Velmo Messenger pour l'appliquer.")
                              : tr("Échec de la mise à jour — réessaie avec `sudo dnf upgrade velmo-messenger`."),
                           OUTCOME_MS, false);
}

} // namespace velmo
