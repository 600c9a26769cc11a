#include "shell/pagezoom.h"

#include "shell/logging.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <iterator>

namespace velmo {

namespace {
// The levels browsers step through, in percent.
constexpr int LEVELS[] = {25, 33, 50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300};
constexpr int DEFAULT_LEVEL = 100;
const char ZOOM_KEY[] = "zoom";
constexpr int WHEEL_NOTCH = 120;

bool is_level(int percent)
{
    return std::find(std::begin(LEVELS), std::end(LEVELS), percent) != std::end(LEVELS);
}
} // namespace

PageZoom::PageZoom(QWidget *window, QWebEnginePage *page, QObject *parent)
    : QObject(parent)
    , _window(window)
    , _page(page)
    , _percent(read_level(settings_path()))
{
    _apply();
    // The engine may go back to its default level when the page loads anew.
    connect(_page, &QWebEnginePage::loadFinished, this, &PageZoom::_apply);
    // Keys and wheel go to the page's own widgets inside the view; they are taken
    // before the page sees them, as a browser does.
    qApp->installEventFilter(this);
}

QString PageZoom::settings_path()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
            .filePath(QStringLiteral("settings.ini"));
}

int PageZoom::read_level(const QString &path)
{
    const QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        qCDebug(lc_zoom) << "cannot read" << path << "- status" << settings.status();
        return DEFAULT_LEVEL;
    }
    bool ok = false;
    const int percent = settings.value(QLatin1String(ZOOM_KEY)).toString().trimmed().toInt(&ok);
    return ok && is_level(percent) ? percent : DEFAULT_LEVEL;
}

bool PageZoom::write_level(const QString &path, int percent)
{
    {
        QSettings settings(path, QSettings::IniFormat);
        // Sections are parsed when first needed, and a fault found then would count
        // against the write: all of them now.
        settings.allKeys();
        if (settings.status() == QSettings::NoError) {
            // QSettings writes a new file and renames it over the old one: a crash
            // midway leaves the previous file whole.
            settings.setAtomicSyncRequired(true);
            settings.setValue(QLatin1String(ZOOM_KEY), percent);
            settings.sync();
            return settings.status() == QSettings::NoError;
        }
    }
    // A file QSettings could not read holds nothing to keep, and its status would stay
    // that reading error whether the write worked or not: the file is replaced whole.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(QByteArrayLiteral("[General]\n") + ZOOM_KEY + '=' + QByteArray::number(percent) + '\n');
    return file.commit();
}

int PageZoom::step_level(int percent, int steps)
{
    const int count = int(std::size(LEVELS));
    int index = int(std::lower_bound(std::begin(LEVELS), std::end(LEVELS), percent) - std::begin(LEVELS));
    // Between two levels, a step up goes to the one above, a step down to the one below.
    if (index == count || (LEVELS[index] != percent && steps > 0))
        --index;
    return LEVELS[std::clamp(index + steps, 0, count - 1)];
}

void PageZoom::_set_level(int percent)
{
    if (percent == _percent)
        return;
    _percent = percent;
    _apply();
    if (!write_level(settings_path(), _percent))
        qCDebug(lc_zoom) << "cannot write the zoom level to" << settings_path();
}

void PageZoom::_apply()
{
    const qreal factor = _percent / 100.0;
    if (!qFuzzyCompare(_page->zoomFactor(), factor))
        _page->setZoomFactor(factor);
}

bool PageZoom::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::Wheel)
        return QObject::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != _window)
        return QObject::eventFilter(watched, event);

    if (type == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
        if (mods != Qt::ControlModifier)
            return QObject::eventFilter(watched, event);
        switch (key->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            _set_level(step_level(_percent, 1));
            return true;
        case Qt::Key_Minus:
            _set_level(step_level(_percent, -1));
            return true;
        case Qt::Key_0:
        case Qt::Key_Agrave: // the 0 key of French keyboards, unshifted
            _set_level(DEFAULT_LEVEL);
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }

    auto *wheel = static_cast<QWheelEvent *>(event);
    if ((wheel->modifiers() & ~Qt::ShiftModifier) != Qt::ControlModifier)
        return QObject::eventFilter(watched, event);
    // Qt 5's view hands a wheel event on to its inner widgets as copies: a notch is
    // counted once, from the window system.
    if (!wheel->spontaneous())
        return true;
    _wheel_delta += wheel->angleDelta().y();
    const int notches = _wheel_delta / WHEEL_NOTCH;
    if (notches != 0) {
        _wheel_delta -= notches * WHEEL_NOTCH;
        _set_level(step_level(_percent, notches));
    }
    return true;
}

} // namespace velmo
