// The bridge floor: the bare web view plus a web channel publishing one object
// under the program's name for it, "bridge".
#include "echoobject.h"
#include "floorprofile.h"
#include "platform/quitsignals.h"

#include <QApplication>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const benchfloor::FloorArgs args = benchfloor::parse_args(QApplication::arguments());
    QWebEngineProfile *profile = benchfloor::make_profile(QStringLiteral("bench-echo"));
    velmo::quit_on_termination_signals();

    int code = 0;
    {
        // Declared before the view, so the page goes first.
        EchoObject echo;
        QWebChannel channel;
        channel.registerObject(QStringLiteral("bridge"), &echo);
        QWebEngineView view;
        auto *page = new QWebEnginePage(profile, &view);
        view.setPage(page);
        page->setWebChannel(&channel);
        view.resize(430, 700);
        view.load(QUrl(args.url));
        if (!args.hidden)
            view.show();
        code = QApplication::exec();
    }
    delete profile;
    return code;
}
