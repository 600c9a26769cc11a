#include "platform/desktopnotifier.h"

#include "platform/unix/notificationsinterface.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantMap>

namespace velmo {

namespace {
const char SERVICE[] = "org.freedesktop.Notifications";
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

// Everything D-Bus: the server's interface, the ids it gave us and whether it reads
// markup. Connections use the public object as their context, so nothing arrives once
// it is gone.
class DesktopNotifier::Private
{
public:
    Private(DesktopNotifier *q, const QString &app_name, const QString &desktop_entry);

    void notify(const QString &title, const QString &text, int ms, int tag);

    bool present = false;

private:
    void _send(const QString &title, const QString &text, int ms, int tag);
    void _ask_capabilities();
    void _forget_capabilities();
    void _on_notify_answered(QDBusPendingCallWatcher *call, int tag);
    void _on_action_invoked(uint id, const QString &action_key);
    void _on_activation_token(uint id, const QString &token);
    void _on_notification_closed(uint id);
    void _on_owner_changed(const QString &new_owner);

    DesktopNotifier *_q;
    QString _app_name;
    QString _desktop_entry;
    NotificationsInterface *_server = nullptr;
    // Ids of our notices still on screen (or in the server's history), with their tags.
    QHash<uint, int> _sent_ids;
    // The token a server handed over for the click on one of them, until the click.
    QHash<uint, QByteArray> _tokens;
    bool _activatable = false;

    // Whether the server reads notice bodies as markup: asked once per server, and
    // notices wait for the answer so that none goes out in the wrong form.
    enum class Markup { Unknown, Asking, Plain, Rendered };
    Markup _markup = Markup::Unknown;
    uint _server_generation = 0;
    struct WaitingNotice {
        QString title;
        QString text;
        int ms;
        int tag;
    };
    QList<WaitingNotice> _waiting;
};

DesktopNotifier::DesktopNotifier(const QString &app_name, const QString &desktop_entry, QObject *parent)
    : QObject(parent)
    , _d(std::make_unique<Private>(this, app_name, desktop_entry))
{
}

DesktopNotifier::~DesktopNotifier() = default;

bool DesktopNotifier::is_present() const
{
    return _d->present;
}

void DesktopNotifier::notify(const QString &title, const QString &text, int ms, int tag)
{
    _d->notify(title, text, ms, tag);
}

DesktopNotifier::Private::Private(DesktopNotifier *q, const QString &app_name, const QString &desktop_entry)
    : _q(q)
    , _app_name(app_name)
    , _desktop_entry(desktop_entry)
    , _server(new NotificationsInterface(QDBusConnection::sessionBus(), q))
{
    QObject::connect(_server, &NotificationsInterface::ActionInvoked, q,
                     [this](uint id, const QString &action_key) { _on_action_invoked(id, action_key); });
    QObject::connect(_server, &NotificationsInterface::ActivationToken, q,
                     [this](uint id, const QString &token) { _on_activation_token(id, token); });
    QObject::connect(_server, &NotificationsInterface::NotificationClosed, q,
                     [this](uint id, uint) { _on_notification_closed(id); });
    // A restarted server (a desktop shell crashing and coming back) numbers its notices
    // from 1 again: ids the old one gave us would match other programs' notices.
    auto *owner = new QDBusServiceWatcher(QString::fromLatin1(SERVICE), QDBusConnection::sessionBus(),
                                          QDBusServiceWatcher::WatchForOwnerChange, q);
    QObject::connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, q, [this] {
        _sent_ids.clear();
        _tokens.clear();
    });
    QObject::connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, q, [this] { _forget_capabilities(); });
    // At login the server may come after us, and a desktop shell that restarts takes it
    // away for a while: each notice goes where it can be seen at that moment. Asked
    // synchronously once (local round trips), after the watcher is in place so that no
    // change is missed.
    QObject::connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, q,
                     [this](const QString &, const QString &, const QString &new_owner) { _on_owner_changed(new_owner); });
    if (QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface()) {
        const QString service = QString::fromLatin1(SERVICE);
        _activatable = bus->activatableServiceNames().value().contains(service);
        present = _activatable || bus->isServiceRegistered(service).value();
    }
}

void DesktopNotifier::Private::_on_owner_changed(const QString &new_owner)
{
    // A server the bus starts on demand may leave when idle: it comes back with the next notice.
    const bool now_present = _activatable || !new_owner.isEmpty();
    if (now_present == present)
        return;
    present = now_present;
    Q_EMIT _q->presenceChanged(now_present);
}

void DesktopNotifier::Private::notify(const QString &title, const QString &text, int ms, int tag)
{
    if (_markup == Markup::Plain || _markup == Markup::Rendered) {
        _send(title, text, ms, tag);
        return;
    }
    _waiting.append({title, text, ms, tag});
    if (_markup == Markup::Unknown)
        _ask_capabilities();
}

void DesktopNotifier::Private::_ask_capabilities()
{
    _markup = Markup::Asking;
    const uint generation = _server_generation;
    auto *watcher = new QDBusPendingCallWatcher(_server->asyncCall(QStringLiteral("GetCapabilities")), _q);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, _q, [this, generation](QDBusPendingCallWatcher *call) {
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

void DesktopNotifier::Private::_forget_capabilities()
{
    ++_server_generation;
    _markup = Markup::Unknown;
    if (!_waiting.isEmpty())
        _ask_capabilities();
}

void DesktopNotifier::Private::_send(const QString &title, const QString &text, int ms, int tag)
{
    const QString body = _markup == Markup::Rendered ? _escape_markup(text) : text;
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(URGENCY_NORMAL));
    hints.insert(QStringLiteral("desktop-entry"), _desktop_entry);
    const QStringList actions{QString::fromLatin1(DEFAULT_ACTION), QString::fromUtf8(DEFAULT_ACTION_LABEL)};
    // The installed icon shares the desktop entry's name.
    const QList<QVariant> args{_app_name, uint(0), _desktop_entry,
                               title, body, actions, hints, ms};
    const QDBusPendingCall call = _server->asyncCallWithArgumentList(QStringLiteral("Notify"), args);
    auto *watcher = new QDBusPendingCallWatcher(call, _q);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, _q,
            [this, tag](QDBusPendingCallWatcher *answer) { _on_notify_answered(answer, tag); });
}

void DesktopNotifier::Private::_on_notify_answered(QDBusPendingCallWatcher *call, int tag)
{
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isValid())
        _sent_ids.insert(reply.value(), tag);
    call->deleteLater();
}

void DesktopNotifier::Private::_on_action_invoked(uint id, const QString &action_key)
{
    // The server announces every program's clicks to every listener: only a click on
    // a notice it gave us the id of is ours.
    const QByteArray token = _tokens.take(id);
    if (action_key == QLatin1String(DEFAULT_ACTION) && _sent_ids.contains(id))
        Q_EMIT _q->clicked(_sent_ids.value(id), token);
}

void DesktopNotifier::Private::_on_activation_token(uint id, const QString &token)
{
    if (_sent_ids.contains(id))
        _tokens.insert(id, token.toUtf8());
}

void DesktopNotifier::Private::_on_notification_closed(uint id)
{
    _sent_ids.remove(id);
    _tokens.remove(id);
}

} // namespace velmo
