#pragma once

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class BrowserWindow;

// The selection contrast check (--check-selection): shows the first search result selected in
// five situations (light or dark, list or search field focused, wide or narrow), saves a
// screenshot of each, measures the contrast of the selected row's text and of the search
// field's selected text, then types a query. Writes its report and ends the application.
class SelectionCheck : public QObject {
    Q_OBJECT

public:
    // Starts the check, writing its report to `reportPath` (screenshots go beside it); it lives
    // as a child of the browser window and runs on the main queue.
    static void start(BrowserWindow &browser, const QString &reportPath);

private:
    SelectionCheck(BrowserWindow &browser, const QString &reportPath);
    void begin();
    void capture(int index);
    void measure(int index);
    void typeQuery();
    void finish();

    QPointer<BrowserWindow> m_browser;
    QString m_reportPath;
    QString m_directory;
    std::optional<QString> m_selectedId;
    QJsonArray m_appearances;
};
