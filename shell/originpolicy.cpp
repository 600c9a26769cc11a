/*
 * Answers origin questions for the shell: same_origin matches scheme, host and port with web
 * defaults filled in, or file: paths; is_messenger_origin and permission_granted build on it so
 * only the messenger's origin gets audio capture; may_open_externally admits web and mail schemes
 * only.
 */
#include "shell/originpolicy.h"

namespace velmo {

namespace {
int default_port(const QString &scheme)
{
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return 80;
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return 443;
    return -1;
}
} // namespace

bool same_origin(const QUrl &a, const QUrl &b)
{
    // Either side empty or invalid never matches, not even two empty addresses.
    if (!a.isValid() || !b.isValid() || a.isEmpty() || b.isEmpty())
        return false;
    const QString scheme = a.scheme().toLower();
    if (scheme != b.scheme().toLower())
        return false;
    if (scheme == QLatin1String("file"))
        return a.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toLocalFile()
                == b.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toLocalFile();
    if (a.host().isEmpty() || a.host().compare(b.host(), Qt::CaseInsensitive) != 0)
        return false;
    const int fallback = default_port(scheme);
    return a.port(fallback) == b.port(fallback);
}

bool is_messenger_origin(const QUrl &origin, const QUrl &social)
{
    // Chromium reports a file page's origin as "file:///"; only the path-less form
    // of the messenger's own file can match it, which is what a local page gets.
    if (origin.scheme() == QLatin1String("file") && social.scheme() == QLatin1String("file"))
        return true;
    return same_origin(origin, social);
}

bool permission_granted(const QUrl &origin, QWebEnginePage::Feature feature, const QUrl &social)
{
    if (feature != QWebEnginePage::MediaAudioCapture && feature != QWebEnginePage::MediaAudioVideoCapture)
        return false;
    return is_messenger_origin(origin, social);
}

bool may_open_externally(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https")
            || scheme == QLatin1String("mailto");
}

} // namespace velmo
