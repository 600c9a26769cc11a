#include "integrations/avatarsync.h"

#include "foundation/settings.h"
#include "foundation/textdecoding.h"
#include "integrations/logging.h"
#include "platform/childprocess.h"
#include "platform/httpget.h"

#include <QDir>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>

namespace velmo {

namespace {

const char GDBUS[] = "gdbus";

// gdbus reads each method argument as GVariant text, and re-reads a bare one: a quoted
// string literal is the only form that reaches the service exactly as given.
QString _gvariant_string_literal(const QString &text)
{
    QString literal = QStringLiteral("'");
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('\''))
            literal += QLatin1Char('\\') + c;
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            literal += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            literal += c;
    }
    return literal + QLatin1Char('\'');
}

QStringList accounts_call(const QString &object_path, const QString &method, const QString &argument)
{
    // "--" ends gdbus's options: text from the page can never be read as one of them.
    return {QStringLiteral("call"), QStringLiteral("--system"),
            QStringLiteral("--dest"), QStringLiteral("org.freedesktop.Accounts"),
            QStringLiteral("--object-path"), object_path,
            QStringLiteral("--method"), method, QStringLiteral("--"), _gvariant_string_literal(argument)};
}

// Written beside the old picture and renamed over it, so a failure while writing
// leaves the previous picture whole.
bool save_picture(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// gdbus argument lists after the program name, one per AccountsService call.
QStringList _find_user_args(const QString &user_name)
{
    return accounts_call(QStringLiteral("/org/freedesktop/Accounts"),
                         QStringLiteral("org.freedesktop.Accounts.FindUserByName"), user_name);
}

QStringList _set_icon_file_args(const QString &object_path, const QString &icon_file)
{
    return accounts_call(object_path, QStringLiteral("org.freedesktop.Accounts.User.SetIconFile"), icon_file);
}

QStringList _set_email_args(const QString &object_path, const QString &email)
{
    return accounts_call(object_path, QStringLiteral("org.freedesktop.Accounts.User.SetEmail"), email);
}

} // namespace

QString object_path_from_gdbus(const QByteArray &output)
{
    QString text;
    if (!decode_utf8_strict(output, &text))
        return {};
    static const QRegularExpression object_path(QStringLiteral("objectpath '([^']+)'"));
    return object_path.match(text).captured(1);
}

KdeAvatarSyncWorker::KdeAvatarSyncWorker(const QString &url, const QString &email, QObject *parent)
    : QThread(parent)
    , _url(url)
    , _email(email)
{
}

void KdeAvatarSyncWorker::run()
{
    const QString dir = data_dir();
    if (!QDir().mkpath(dir)) {
        qCDebug(lc_avatar) << "cannot make the data directory" << dir;
        return;
    }

    const HttpResult picture = http_get(QUrl(_url), http_user_agent(), AVATAR_MAX_BYTES);
    if (!picture.ok) {
        qCDebug(lc_avatar).noquote() << "picture download failed:" << picture.error;
        return;
    }
    if (isInterruptionRequested())
        return;
    const QString icon_file = QDir(dir).filePath(QString::fromLatin1(AVATAR_FILE_NAME));
    if (!save_picture(icon_file, picture.body)) {
        qCDebug(lc_avatar) << "cannot write the picture to" << icon_file;
        return;
    }

    ChildOptions options;
    options.timeout_ms = AVATAR_GDBUS_TIMEOUT_MS;
    const auto gdbus = [&options](const QStringList &args) {
        return run_child(QString::fromLatin1(GDBUS), args, options);
    };
    // gdbus exits with an error for an unknown user and prints no object path then.
    const ChildResult lookup = gdbus(_find_user_args(qEnvironmentVariable("USER")));
    if (!lookup.started || lookup.timed_out || lookup.interrupted) {
        qCDebug(lc_avatar).noquote() << "gdbus FindUserByName:" << describe_child_end(lookup);
        return;
    }
    const QString object_path = object_path_from_gdbus(lookup.out);
    if (object_path.isEmpty()) {
        qCDebug(lc_avatar).noquote() << "AccountsService knows no such user:" << describe_child_end(lookup);
        return;
    }

    // The answer to the picture call does not matter: a refused picture must not cost
    // the user the e-mail address. Only a call that never ended stops here.
    const ChildResult icon = gdbus(_set_icon_file_args(object_path, icon_file));
    if (!icon.succeeded())
        qCDebug(lc_avatar).noquote() << "gdbus SetIconFile:" << describe_child_end(icon);
    if (!icon.started || icon.timed_out || icon.interrupted)
        return;
    if (_email.isEmpty())
        return;
    const ChildResult email = gdbus(_set_email_args(object_path, _email));
    if (!email.succeeded())
        qCDebug(lc_avatar).noquote() << "gdbus SetEmail:" << describe_child_end(email);
}

} // namespace velmo
