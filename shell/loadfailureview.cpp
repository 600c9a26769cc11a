#include "shell/loadfailureview.h"

#include "foundation/settings.h"
#include "shell/logging.h"
#include "shell/windowdrag.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace velmo {

namespace {
// Dark like the messenger's own title bar, so the switch back to the page is quiet.
const char STYLE[] =
    "velmo--LoadFailureView { background: #1e1f22; }"
    "QWidget#titleBar { background: #2b2d31; }"
    "QLabel { color: #dbdee1; font-size: 14px; }"
    "QLabel#title { color: #b5bac1; font-size: 12px; }"
    "QToolButton { color: #b5bac1; background: transparent; border: none; font-size: 14px;"
    "  min-width: 36px; min-height: 32px; }"
    "QToolButton:hover { background: #3f4147; }"
    "QToolButton#close:hover { background: #da373c; color: white; }"
    "QPushButton { color: white; background: #5865f2; border: none; border-radius: 4px;"
    "  padding: 8px 20px; font-size: 14px; }"
    "QPushButton:hover { background: #4752c4; }"
    "QPushButton:disabled { background: #3f4147; color: #949ba4; }";
} // namespace

LoadFailureView::LoadFailureView(QWidget *parent)
    : QWidget(parent)
{
    // Without this attribute a plain QWidget subclass does not paint the stylesheet's background
    // rule for itself.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QString::fromUtf8(STYLE));

    _title_bar = new QWidget(this);
    _title_bar->setObjectName(QStringLiteral("titleBar"));
    // The view watches its own title strip; eventFilter below handles its presses and double
    // clicks.
    _title_bar->installEventFilter(this);
    auto *title = new QLabel(QString::fromUtf8(APP_NAME), _title_bar);
    title->setObjectName(QStringLiteral("title"));
    // Presses on the label move the window too.
    title->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    auto *minimize = new QToolButton(_title_bar);
    minimize->setText(QStringLiteral("–"));
    minimize->setToolTip(tr("Réduire"));
    minimize->setFocusPolicy(Qt::NoFocus);
    connect(minimize, &QToolButton::clicked, this, [this] { window()->showMinimized(); });
    auto *close = new QToolButton(_title_bar);
    close->setObjectName(QStringLiteral("close"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(tr("Fermer"));
    close->setFocusPolicy(Qt::NoFocus);
    // The window's own close handling hides it to the tray.
    connect(close, &QToolButton::clicked, this, [this] { window()->close(); });
    auto *title_layout = new QHBoxLayout(_title_bar);
    title_layout->setContentsMargins(12, 0, 0, 0);
    title_layout->setSpacing(0);
    title_layout->addWidget(title);
    title_layout->addStretch();
    title_layout->addWidget(minimize);
    title_layout->addWidget(close);

    _message = new QLabel(this);
    _message->setObjectName(QStringLiteral("message"));
    _message->setAlignment(Qt::AlignCenter);
    _message->setWordWrap(true);
    _action = new QPushButton(this);
    _action->setObjectName(QStringLiteral("action"));
    // The button only emits the signal; whether it retries or reloads is decided by the receiver's
    // state, not here.
    connect(_action, &QPushButton::clicked, this, &LoadFailureView::retryRequested);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_title_bar);
    layout->addStretch();
    layout->addWidget(_message);
    layout->addSpacing(16);
    layout->addWidget(_action, 0, Qt::AlignHCenter);
    layout->addStretch();

    // A new view starts in the connecting state, with the button disabled, so it never shows an
    // empty label.
    show_connecting();
}

void LoadFailureView::show_countdown(int seconds)
{
    // The number is shown as given; the caller counts it down once a second.
    _set_texts(tr("Connexion impossible — nouvel essai dans %1 s").arg(seconds), tr("Réessayer"), true);
}

void LoadFailureView::show_connecting()
{
    _set_texts(tr("Connexion en cours..."), tr("Réessayer"), false);
}

void LoadFailureView::show_stopped()
{
    _set_texts(tr("La page s'est arrêtée plusieurs fois de suite."), tr("Recharger"), true);
}

void LoadFailureView::_set_texts(const QString &message, const QString &action, bool action_enabled)
{
    // A repeated state, such as a countdown tick that keeps showing "1 s", changes nothing: no
    // focus change and no log line.
    if (message == _message->text() && action == _action->text() && action_enabled == _action->isEnabled())
        return;
    _message->setText(message);
    _action->setText(action);
    _action->setEnabled(action_enabled);
    // The keyboard reaches the button at once (space or Return presses it).
    if (action_enabled)
        _action->setFocus();
    qCDebug(lc_recovery).noquote() << "view:" << message << "|" << action
                                   << (action_enabled ? "" : "(disabled)");
}

bool LoadFailureView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _title_bar) {
        if (event->type() == QEvent::MouseButtonPress
            && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            // As on the page's title bar: a move once the pointer goes the drag
            // distance, so that the press may still become a double click.
            QWindow *handle = window()->windowHandle();
            // One drag helper is made and then reused; the QPointer turns null if it is destroyed,
            // and the next press makes a new one. Before the window has a native handle nothing is
            // made.
            if (handle && !_drag)
                _drag = new PendingWindowDrag(handle);
            if (_drag)
                _drag->arm();
            // The press is consumed even when no drag could start, so the title strip never
            // handles it itself.
            return true;
        }
        if (event->type() == QEvent::MouseButtonDblClick) {
            // Acts on the top-level window that holds this view, not on the view.
            toggle_maximized(window());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmo
