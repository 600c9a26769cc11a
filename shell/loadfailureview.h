#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace velmo {

class PendingWindowDrag;

// What the window shows instead of the web engine's own error page while the
// messenger page cannot be loaded: a French message, one button, and a title area of
// its own, since the window has no frame and the page that normally draws the title
// bar is not there. The message is the label named "message", the button "action".
class LoadFailureView : public QWidget
{
    Q_OBJECT

public:
    explicit LoadFailureView(QWidget *parent = nullptr);

    // "Connexion impossible — nouvel essai dans N s", with "Réessayer".
    void show_countdown(int seconds);
    // A load is under way: the message says so and the button waits.
    void show_connecting();
    // The page's renderer keeps ending: no more automatic reloads, "Recharger".
    void show_stopped();

Q_SIGNALS:
    void retryRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _set_texts(const QString &message, const QString &action, bool action_enabled);

    QWidget *_title_bar = nullptr;
    QLabel *_message = nullptr;
    QPushButton *_action = nullptr;
    QPointer<PendingWindowDrag> _drag;
};

} // namespace velmo
