#pragma once

#include <QWebEnginePage>

namespace velmo {

// The messenger page. Every window it opens goes to the system browser: Steam
// refuses its sign-in inside an embedded view.
class MainPage : public QWebEnginePage
{
    Q_OBJECT

public:
    MainPage(QWebEngineProfile *profile, QObject *parent = nullptr);

    // Called on each address change of a pop-up page until it leaves about:blank.
    void _open_externally(QWebEnginePage *popup, const QUrl &url);

Q_SIGNALS:
    void popupOpened();

protected:
    QWebEnginePage *createWindow(QWebEnginePage::WebWindowType type) override;
};

} // namespace velmo
