#pragma once

#include <QString>

class QWebEngineProfile;

namespace velmo {

// The one named, disk-backed profile of the process. The first call creates the
// data directory (with parents) and the profile; later calls return the same one.
// Null when the data directory can't be created; *error then says why.
QWebEngineProfile *get_profile(QString *error = nullptr);

// After the event loop, once every page is gone: deleting the profile is what
// makes the web engine write the page's storage (the user's sign-in) to disk.
void release_profile();

} // namespace velmo
