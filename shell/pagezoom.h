#pragma once

#include <QObject>
#include <QString>

class QWebEnginePage;
class QWidget;

namespace velmo {

// The page's zoom: Ctrl + plus (or =), Ctrl + minus, Ctrl + 0 and Ctrl + wheel over the
// window step through the usual browser levels, and the level is kept across restarts
// in the program's settings file.
class PageZoom : public QObject
{
    Q_OBJECT

public:
    PageZoom(QWidget *window, QWebEnginePage *page, QObject *parent);

    // settings.ini in the user's configuration folder for the program.
    static QString settings_path();
    // The level in percent kept at path: 100 when the file is missing, unreadable, or
    // holds anything but one of the levels.
    static int read_level(const QString &path);
    static bool write_level(const QString &path, int percent);
    // The next level up (steps > 0) or down, within the levels.
    static int step_level(int percent, int steps);

    int level() const { return _percent; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _set_level(int percent);
    void _apply();

    QWidget *_window = nullptr;
    QWebEnginePage *_page = nullptr;
    int _percent = 100;
    // Fine-grained wheels send parts of a notch: a step per whole notch.
    int _wheel_delta = 0;
};

} // namespace velmo
