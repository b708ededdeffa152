#pragma once

#include <QString>

// The folder holding catalog.json, BrandMark.png, the icons and symbols/: resources/ beside the
// executable in the build tree, else <prefix>/share/quorl when installed.
QString resourceDirectory();
// Points resourceDirectory() elsewhere (tests run from their own folder).
void setResourceDirectory(const QString &path);
// <resourceDirectory>/catalog.json
QString catalogPath();
