#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace velmo {

// What one connection to the running instance may say: a single line, nothing else.
// "show" asks for the window; "show TOKEN" too, handing over the activation token the
// desktop gave the new start, without which Wayland compositors neither raise nor
// restore a window; "ping" only asks whether the instance is still serving (a start
// with --minimized). The instance answers either with "ok" and hangs up.
enum class InstanceRequest { Incomplete, Show, Ping, Invalid };
constexpr char SHOW_REQUEST[] = "show\n";
constexpr char PING_REQUEST[] = "ping\n";
constexpr char REQUEST_ANSWER[] = "ok\n";
constexpr int MAX_ACTIVATION_TOKEN_BYTES = 250;
constexpr int MAX_REQUEST_BYTES = 256; // "show ", the longest token, the line end

// Judges what a connection has sent so far; the token of a "show TOKEN" goes to token.
InstanceRequest parse_instance_request(const QByteArray &received, QByteArray *token = nullptr);

// A token is opaque, but it travels in a line and into the environment: visible ASCII
// only, no quote or backslash, at most MAX_ACTIVATION_TOKEN_BYTES.
bool valid_activation_token(const QByteArray &token);

// The token the desktop gave this start: XDG_ACTIVATION_TOKEN (Wayland), else
// DESKTOP_STARTUP_ID (X11); empty when there is none or it is not valid. Read it before
// the application object exists: Qt's X11 support takes DESKTOP_STARTUP_ID away.
QByteArray activation_token_from_environment();

// "velmo-messenger-" and a digest of the data directory: one instance per profile,
// so two users (or two home directories) never meet.
QString instance_key(const QString &data_dir);

// One instance per user. The first start listens on a local socket only its user can
// reach; a later start finds it there, hands its request over and steps aside, before
// it has touched the web profile that the running instance holds.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    // The user's own rendezvous, derived from the data directory.
    SingleInstance();
    SingleInstance(const QString &server_name, const QString &lock_path);
    ~SingleInstance() override;

    // Settles which process runs. Another instance answers: ask it to show its window
    // when ask_to_show, handing over a valid activation_token, then false (this process
    // should exit). Nobody answers: this process becomes the instance and listens, then
    // true. Blocks for at most a few seconds; call it before the event loop runs.
    bool claim(bool ask_to_show, const QByteArray &activation_token = {});

    // This process is the instance and serves later starts.
    bool is_listening() const;

Q_SIGNALS:
    // Empty activation_token: the new start had none.
    void showRequested(const QByteArray &activation_token);

private:
    enum class Answer { Handled, Busy, Absent, Closing };
    Answer _ask(const QByteArray &request) const;
    bool _listen();
    void _on_new_connection();
    void _serve(QLocalSocket *socket);

    QString _server_name;
    QString _lock_path;
    QLocalServer *_server = nullptr;
};

} // namespace velmo
