#pragma once

#include "update/updateschedule.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;

namespace velmo {

class DnfUpdateApplyWorker;
class DnfUpdateCheckWorker;
class VersionCheckWorker;

// Where this install learns of updates, and what it does with an offer. The portable
// packages read the version file on the maker's site and offer its download address;
// the RPM install outside VelmoOS asks dnf and installs through pkexec; any other
// install has no channel (its updates come with the system's). Each channel asks for
// a first check a few seconds after start, then at every interval.
//
// The channels decide what to say and ask for it through noticeRequested; whoever
// shows notices tells them, through offer_clicked, when the user clicks one.
class UpdateChannels : public QObject
{
    Q_OBJECT

public:
    // Picks this install's channel and starts its schedule.
    explicit UpdateChannels(QObject *parent, const UpdateSchedule &schedule = UPDATE_SCHEDULE);
    // Waits for the running checks; an upgrade already handed to pkexec runs on.
    ~UpdateChannels() override;

    // False for an install without a channel: no timer runs and nothing is offered.
    bool has_channel() const { return _timer != nullptr; }

    // The user clicked an update offer, or one of the tray's own messages (the toolkit
    // does not tell which: they all lead to the pending offer). Opens the download
    // address, or installs the dnf update; without a pending offer nothing happens.
    void offer_clicked();

Q_SIGNALS:
    // A notice to show, titled with the program's name. offer: a click on it should
    // come back through offer_clicked.
    void noticeRequested(const QString &text, int ms, bool offer);

private:
    void _check_version_file();
    void _on_version_offered(const QString &new_version, const QString &url);
    void _check_dnf();
    void _on_dnf_offered(const QString &new_version);
    void _apply_dnf_update();
    void _on_dnf_update_applied(bool ok);

    QTimer *_timer = nullptr;
    // The pending offer: a download address, or an update for dnf to install.
    QString _pending_url;
    bool _pending_dnf_update = false;
    // Each is null or the latest worker of its kind; finished workers delete
    // themselves, which nulls the pointer.
    QPointer<VersionCheckWorker> _version_worker;
    QPointer<DnfUpdateCheckWorker> _dnf_check_worker;
    QPointer<DnfUpdateApplyWorker> _dnf_apply_worker;
};

} // namespace velmo
