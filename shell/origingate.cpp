#include "shell/origingate.h"

#include "shell/originpolicy.h"

namespace velmo {

OriginGate::OriginGate(const QUrl &home)
    : _home(home)
{
}

void OriginGate::navigation_accepted(const QUrl &url, bool main_frame)
{
    // A frame inside the page never changes what the main frame's page is.
    if (!main_frame)
        return;
    if (!same_origin(url, _home)) {
        _foreign_pending = true;
        _home_accepted_after = false;
    } else if (_foreign_pending) {
        _home_accepted_after = true;
    } else {
        return;
    }
    _load_started = false;
}

void OriginGate::load_started()
{
    if (_foreign_pending)
        _load_started = true;
}

void OriginGate::url_changed(const QUrl &url)
{
    _on_home = same_origin(url, _home);
    if (!_foreign_pending)
        return;
    // Another origin's address: the navigation committed, and the address keeps the gate
    // closed from here. The messenger's address counts only as the commit of a later
    // navigation back to it; before that it is a move within the page that is leaving.
    if (!_on_home || _home_accepted_after)
        _foreign_pending = false;
}

void OriginGate::load_finished()
{
    // Without a commit, once its own load has started: the navigation ended in place.
    if (_foreign_pending && _load_started)
        _foreign_pending = false;
}

} // namespace velmo
