#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

class QTemporaryDir;
class QWebEnginePage;
class QWebEngineProfile;

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
class QWebEngineDownloadRequest;
#else
class QWebEngineDownloadItem;
#endif

namespace velmo {

class TrayNotices;

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using DownloadItem = QWebEngineDownloadRequest;
#else
using DownloadItem = QWebEngineDownloadItem;
#endif

// Files the messenger's page hands over (an attachment, an <a download> link) go to
// the user's download folder. The engine writes each one into a hidden folder of its
// own inside the download folder; only a complete file is moved to its final name,
// beside the user's other files and never over one of them. Nothing downloaded is
// opened or run.
class Downloads : public QObject
{
    Q_OBJECT

public:
    // page: the messenger's page; downloads started by any other page, or by this one
    // once it shows another site, are refused.
    Downloads(QWebEngineProfile *profile, QWebEnginePage *page, TrayNotices *notices, QObject *parent);
    ~Downloads() override;

    // The desktop's download folder (it follows the user-dirs setting on Linux).
    static QString folder();
    // The engine's suggested name as a plain file name of bounded length: no folder
    // parts, no leading dot, no control or reserved characters.
    static QString safe_file_name(const QString &suggested);
    // dir/name, or "nom (1).ext", "nom (2).ext"... for the first that does not exist.
    static QString free_path(const QString &dir, const QString &name);
    // Removes from dir the hidden folders that a run killed mid-download left behind,
    // with their partial files: only folders as the program makes them, never a link.
    static void remove_leftovers(const QString &dir);

    // "Téléchargement : 42 %" while downloads run; empty when none does.
    QString progress_text() const { return _progress_text; }

    // Shows the download folder in the desktop's file manager.
    void open_folder() const;

Q_SIGNALS:
    void progressChanged(const QString &text);

private:
    struct Running
    {
        std::unique_ptr<QTemporaryDir> dir;
        QString name;
    };

    void _on_requested(DownloadItem *item);
    void _start(DownloadItem *item, Running *running);
    void _on_state_changed(DownloadItem *item);
    void _finish(DownloadItem *item, bool complete);
    void _update_progress();
    static QString _failed_text(const QString &name);

    QWebEnginePage *_page = nullptr;
    TrayNotices *_notices = nullptr;
    QHash<DownloadItem *, Running *> _running;
    QString _progress_text;
};

} // namespace velmo
