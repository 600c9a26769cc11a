// MessengerWindow's update channels: the portable packages' version file, the RPM
// install's dnf, and the one router for clicks on tray notices.
#include "shell/messengerwindow.h"

#include "foundation/settings.h"
#include "shell/traynotice.h"
#include "shell/traynotices.h"
#include "update/dnfupdate.h"
#include "update/dnfupdateapplyworker.h"
#include "update/dnfupdatecheckworker.h"
#include "update/updateschedule.h"
#include "update/versioncheckworker.h"

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>

namespace velmo {

namespace {
const char NEW_VERSION_PREFIX[] = "Nouvelle version ";
const char DOWNLOAD_SUFFIX[] = " disponible — clique ici pour la télécharger.";
const char INSTALL_SUFFIX[] = " disponible — clique ici pour l'installer (mot de passe admin demandé).";
constexpr int NEW_VERSION_MS = 10000;
const char INSTALLING_TEXT[] = "Mise à jour en cours...";
constexpr int INSTALLING_MS = 6000;
const char INSTALLED_TEXT[] = "Mise à jour installée — redémarre Velmo Messenger pour l'appliquer.";
const char INSTALL_FAILED_TEXT[] = "Échec de la mise à jour — réessaie avec `sudo dnf upgrade velmo-messenger`.";
constexpr int OUTCOME_MS = 8000;

// Each worker is released once it has finished; its result signal was queued
// before, so the window has it first. The QPointer member then reads null.
template<typename Worker>
Worker *start_worker(Worker *worker)
{
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
    return worker;
}

template<typename Worker>
bool is_running(const QPointer<Worker> &worker)
{
    return worker && worker->isRunning();
}
} // namespace

void MessengerWindow::_setup_update_channel()
{
    // Shared by every kind of install, before a channel is chosen.
    _pending_update_url.clear();
    _pending_dnf_update = false;
    _dnf_apply_worker = nullptr;

    void (MessengerWindow::*check)() = nullptr;
    if (IS_WINDOWS || IS_PORTABLE_BUILD) {
        _version_worker = nullptr;
        check = &MessengerWindow::_check_for_updates;
    } else if (_is_rpm_fedora_install()) {
        _dnf_check_worker = nullptr;
        check = &MessengerWindow::_check_for_dnf_updates;
    } else {
        // No channel: no timer, and clicks on the tray's own messages lead nowhere.
        return;
    }
    connect(_notices, &TrayNotices::clicked, this, &MessengerWindow::_on_tray_message_clicked);
    _update_timer = new QTimer(this);
    connect(_update_timer, &QTimer::timeout, this, check);
    _update_timer->start(UPDATE_SCHEDULE.interval_ms);
    QTimer::singleShot(UPDATE_SCHEDULE.first_check_ms, this, check);
}

void MessengerWindow::_check_for_updates()
{
    // A tick during a check is dropped, not queued: the next tick comes soon enough.
    if (is_running(_version_worker))
        return;
    auto *worker = new VersionCheckWorker(this);
    _version_worker = worker;
    connect(worker, &VersionCheckWorker::updateAvailable, this, &MessengerWindow::_on_update_available);
    start_worker(worker);
}

void MessengerWindow::_on_update_available(const QString &new_version, const QString &url)
{
    _pending_update_url = url;
    show_app_notice(_notices, QString::fromUtf8(NEW_VERSION_PREFIX) + new_version + QString::fromUtf8(DOWNLOAD_SUFFIX),
                    NEW_VERSION_MS, NoticeKind::UpdateOffer);
}

void MessengerWindow::_on_tray_message_clicked()
{
    // A click on any of the tray's own messages counts (the toolkit does not tell which
    // was clicked): they all lead to the pending update. Where the notification server
    // tells, only an update offer leads here (_on_notice_clicked).
    if (_pending_dnf_update) {
        _apply_dnf_update();
        return;
    }
    if (!_pending_update_url.isEmpty())
        QDesktopServices::openUrl(QUrl(_pending_update_url));
}

void MessengerWindow::_check_for_dnf_updates()
{
    if (is_running(_dnf_check_worker))
        return;
    auto *worker = new DnfUpdateCheckWorker(this);
    _dnf_check_worker = worker;
    connect(worker, &DnfUpdateCheckWorker::updateAvailable, this, &MessengerWindow::_on_dnf_update_available);
    start_worker(worker);
}

void MessengerWindow::_on_dnf_update_available(const QString &new_version)
{
    _pending_dnf_update = true;
    show_app_notice(_notices, QString::fromUtf8(NEW_VERSION_PREFIX) + new_version + QString::fromUtf8(INSTALL_SUFFIX),
                    NEW_VERSION_MS, NoticeKind::UpdateOffer);
}

void MessengerWindow::_apply_dnf_update()
{
    if (is_running(_dnf_apply_worker))
        return;
    _pending_dnf_update = false;
    show_app_notice(_notices, QString::fromUtf8(INSTALLING_TEXT), INSTALLING_MS);
    auto *worker = new DnfUpdateApplyWorker(this);
    _dnf_apply_worker = worker;
    connect(worker, &DnfUpdateApplyWorker::finished_ok, this, &MessengerWindow::_on_dnf_update_applied);
    start_worker(worker);
}

void MessengerWindow::_on_dnf_update_applied(bool ok)
{
    show_app_notice(_notices, QString::fromUtf8(ok ? INSTALLED_TEXT : INSTALL_FAILED_TEXT), OUTCOME_MS);
}

} // namespace velmo
