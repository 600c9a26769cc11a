#pragma once

#include <QUrl>
#include <QWebEnginePage>

namespace velmo {

// Same scheme, host and port, a missing port counting as the scheme's default;
// two file: addresses are the same origin only when they name the same file.
bool same_origin(const QUrl &a, const QUrl &b);

// An origin as the engine reports it (a frame's, a request's) is the messenger's own.
bool is_messenger_origin(const QUrl &origin, const QUrl &social);

// Microphone, or microphone with camera, for the messenger's own origin; nothing else.
bool permission_granted(const QUrl &origin, QWebEnginePage::Feature feature, const QUrl &social);

// Pop-ups go to the desktop's handler only for web and mail addresses: a page-chosen
// file: or custom-scheme address handed to the desktop can start programs.
bool may_open_externally(const QUrl &url);

} // namespace velmo
