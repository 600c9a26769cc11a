#pragma once

#include <QUrl>

namespace velmo {

// Whether the main frame's page may reach the bridge, from the engine's navigation
// events alone. url() changes only once a new page has been committed, and that page's
// first script must already find the bridge closed: so the gate closes as the main frame
// accepts a navigation to another origin, and opens again only when the messenger's
// origin is committed, or when that same navigation ends without leaving (a download, a
// cancelled navigation). A load that ends before the pending navigation's own load has
// started is an earlier one, and changes nothing.
class OriginGate
{
public:
    explicit OriginGate(const QUrl &home);

    void navigation_accepted(const QUrl &url, bool main_frame);
    void load_started();
    void url_changed(const QUrl &url);
    void load_finished();
    bool is_open() const { return _on_home && !_foreign_pending; }

private:
    QUrl _home;
    // The main frame's committed address is on the messenger's origin (before the first
    // load there is none, and the first load is the messenger's).
    bool _on_home = true;
    // A main-frame navigation to another origin was accepted and has neither committed
    // nor ended.
    bool _foreign_pending = false;
    // Since the latest main-frame navigation was accepted, a load has started.
    bool _load_started = false;
    // A main-frame navigation back to the messenger's origin was accepted after it.
    bool _home_accepted_after = false;
};

} // namespace velmo
