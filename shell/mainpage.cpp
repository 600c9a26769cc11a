#include "shell/mainpage.h"

#include "shell/originpolicy.h"

#include <QDesktopServices>

namespace velmo {

MainPage::MainPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
}

QWebEnginePage *MainPage::createWindow(QWebEnginePage::WebWindowType)
{
    // Never shown and never attached to a view: it exists only to learn the address.
    auto *popup = new QWebEnginePage(profile(), this);
    connect(popup, &QWebEnginePage::urlChanged, this,
            [this, popup](const QUrl &url) { _open_externally(popup, url); });
    return popup;
}

void MainPage::_open_externally(QWebEnginePage *popup, const QUrl &url)
{
    const QString text = url.toString();
    if (text.isEmpty() || text == QLatin1String("about:blank"))
        return;
    // The first real address settles the pop-up; later changes of a dying page don't count.
    disconnect(popup, &QWebEnginePage::urlChanged, this, nullptr);
    popup->deleteLater();
    if (!may_open_externally(url))
        return;
    QDesktopServices::openUrl(url);
    Q_EMIT popupOpened();
}

} // namespace velmo
