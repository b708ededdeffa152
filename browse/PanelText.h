#pragma once

#include "Category.h"

#include <QList>
#include <QString>

// The computed texts of the management window's scan and rule pages. Pure functions of values.
struct PanelText {
    // "监测已开启" while the watch runs, "监测未连接" when it was asked for but does not run,
    // otherwise "监测关闭".
    static QString watchLabel(bool watching, bool watchOn);
    // The status line: the watch label, "  ·  ", then the library's status.
    static QString statusLine(bool watching, bool watchOn, const QString &status);
    // "可用分类", two spaces, then the category names in order, joined by "、".
    static QString categoryLine(const QList<Category> &categories);
};
