#include "platform/desktopnotifier.h"

#include "app/settings.h"
#include "platform/unix/notificationsinterface.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QStringList>
#include <QVariantMap>

namespace velmo {

namespace {
const char SERVICE[] = "org.freedesktop.Notifications";
// The installed icon and desktop entry share the program's name.
const char ICON_NAME[] = "velmo-messenger";
const char DESKTOP_ENTRY[] = "velmo-messenger";
// "default" is the action a server runs for a click on the notice itself; the label
// is what servers that show actions as buttons put on it.
const char DEFAULT_ACTION[] = "default";
const char DEFAULT_ACTION_LABEL[] = "Ouvrir";
constexpr uchar URGENCY_NORMAL = 1;

// Servers that render markup read the body as a subset of HTML: the user must see the
// text as given, not a link or an image someone put in it. The summary is plain text.
QString _escape_markup(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}
} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent)
    : QObject(parent)
    , _server(new NotificationsInterface(QDBusConnection::sessionBus(), this))
{
    connect(_server, &NotificationsInterface::ActionInvoked, this, &DesktopNotifier::_on_action_invoked);
    connect(_server, &NotificationsInterface::NotificationClosed, this, &DesktopNotifier::_on_notification_closed);
    // A restarted server (a desktop shell crashing and coming back) numbers its notices
    // from 1 again: ids the old one gave us would match other programs' notices.
    auto *owner = new QDBusServiceWatcher(QString::fromLatin1(SERVICE), QDBusConnection::sessionBus(),
                                          QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { _sent_ids.clear(); });
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this, &DesktopNotifier::_forget_capabilities);
    // At login the server may come after us, and a desktop shell that restarts takes it
    // away for a while: each notice goes where it can be seen at that moment. Asked
    // synchronously once (local round trips), after the watcher is in place so that no
    // change is missed.
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this, &DesktopNotifier::_on_owner_changed);
    if (QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface()) {
        const QString service = QString::fromLatin1(SERVICE);
        _activatable = bus->activatableServiceNames().value().contains(service);
        _present = _activatable || bus->isServiceRegistered(service).value();
    }
}

void DesktopNotifier::_on_owner_changed(const QString &, const QString &, const QString &new_owner)
{
    // A server the bus starts on demand may leave when idle: it comes back with the next notice.
    const bool present = _activatable || !new_owner.isEmpty();
    if (present == _present)
        return;
    _present = present;
    Q_EMIT presenceChanged(present);
}

void DesktopNotifier::notify(const QString &title, const QString &text, int ms, int tag)
{
    if (_markup == Markup::Plain || _markup == Markup::Rendered) {
        _send(title, text, ms, tag);
        return;
    }
    _waiting.append({title, text, ms, tag});
    if (_markup == Markup::Unknown)
        _ask_capabilities();
}

void DesktopNotifier::_ask_capabilities()
{
    _markup = Markup::Asking;
    const uint generation = _server_generation;
    auto *watcher = new QDBusPendingCallWatcher(_server->asyncCall(QStringLiteral("GetCapabilities")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        if (generation != _server_generation)
            return; // another server took the name since: it is asked on its own
        const QDBusPendingReply<QStringList> reply = *call;
        // Without an answer, escape: at worst the user reads an entity, never live markup.
        const bool plain = reply.isValid() && !reply.value().contains(QStringLiteral("body-markup"));
        _markup = plain ? Markup::Plain : Markup::Rendered;
        const QList<WaitingNotice> waiting = _waiting;
        _waiting.clear();
        for (const WaitingNotice &notice : waiting)
            _send(notice.title, notice.text, notice.ms, notice.tag);
    });
}

void DesktopNotifier::_forget_capabilities()
{
    ++_server_generation;
    _markup = Markup::Unknown;
    if (!_waiting.isEmpty())
        _ask_capabilities();
}

void DesktopNotifier::_send(const QString &title, const QString &text, int ms, int tag)
{
    const QString body = _markup == Markup::Rendered ? _escape_markup(text) : text;
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(URGENCY_NORMAL));
    hints.insert(QStringLiteral("desktop-entry"), QString::fromLatin1(DESKTOP_ENTRY));
    const QStringList actions{QString::fromLatin1(DEFAULT_ACTION), QString::fromUtf8(DEFAULT_ACTION_LABEL)};
    const QList<QVariant> args{QString::fromUtf8(APP_NAME), uint(0), QString::fromLatin1(ICON_NAME),
                               title, body, actions, hints, ms};
    const QDBusPendingCall call = _server->asyncCallWithArgumentList(QStringLiteral("Notify"), args);
    auto *watcher = new QDBusPendingCallWatcher(call, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, tag](QDBusPendingCallWatcher *answer) { _on_notify_answered(answer, tag); });
}

void DesktopNotifier::_on_notify_answered(QDBusPendingCallWatcher *call, int tag)
{
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isValid())
        _sent_ids.insert(reply.value(), tag);
    call->deleteLater();
}

void DesktopNotifier::_on_action_invoked(uint id, const QString &action_key)
{
    // The server announces every program's clicks to every listener: only a click on
    // a notice it gave us the id of is ours.
    if (action_key == QLatin1String(DEFAULT_ACTION) && _sent_ids.contains(id))
        Q_EMIT clicked(_sent_ids.value(id));
}

void DesktopNotifier::_on_notification_closed(uint id, uint reason)
{
    Q_UNUSED(reason)
    _sent_ids.remove(id);
}

} // namespace velmo
