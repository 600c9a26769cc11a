#pragma once

#include <QByteArray>

namespace velmo {

// Before QApplication exists: the web engine reads QTWEBENGINE_CHROMIUM_FLAGS once,
// when it starts. A variable already present, even empty, is the user's choice.
void apply_webengine_flags_default();

// True when /etc/os-release holds a line starting with "VELMOOS_VERSION=".
// Read afresh at every call; never cached.
bool _is_velmoos();

// The rule of _is_velmoos over a release file's bytes.
bool os_release_marks_velmoos(const QByteArray &text);

} // namespace velmo
