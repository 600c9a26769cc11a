// The floor: a web view on a named disk profile loading the page, and nothing else.
#include "floorprofile.h"
#include "platform/quitsignals.h"

#include <QApplication>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const benchfloor::FloorArgs args = benchfloor::parse_args(QApplication::arguments());
    QWebEngineProfile *profile = benchfloor::make_profile(QStringLiteral("bench-bare"));
    velmo::quit_on_termination_signals();

    int code = 0;
    {
        // The program's window size, so both draw the same number of pixels.
        QWebEngineView view;
        view.setPage(new QWebEnginePage(profile, &view));
        view.resize(430, 700);
        view.load(QUrl(args.url));
        if (!args.hidden)
            view.show();
        code = QApplication::exec();
    }
    delete profile; // after the page, so the storage is written out
    return code;
}
