/*
 * Puts together the management window's text lines from the values passed in, keeping no state.
 */
#include "PanelText.h"

#include <QStringList>

QString PanelText::watchLabel(bool watching, bool watchOn)
{
    // A running watch decides the label alone; watchOn matters only when watching is false.
    if (watching)
        return QStringLiteral("监测已开启");
    return watchOn ? QStringLiteral("监测未连接") : QStringLiteral("监测关闭");
}

QString PanelText::statusLine(bool watching, bool watchOn, const QString &status)
{
    return watchLabel(watching, watchOn) + QStringLiteral("  ·  ") + status;
}

QString PanelText::categoryLine(const QList<Category> &categories)
{
    QStringList names;
    for (const Category &category : categories)
        names << category.name;
    return QStringLiteral("可用分类  ") + names.join(QStringLiteral("、"));
}
