#pragma once

#include <QJsonArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class Controller;

// The selection contrast check (--check-selection): shows the first search result selected in
// five situations (light or dark, list or search field focused, wide or narrow), saves a
// screenshot of each, measures the contrast of the selected row's text and of the search
// field's selected text, then types a query. Writes its report and ends the application.
class SelectionCheck : public QObject {
    Q_OBJECT

public:
    // Starts the check; it lives as a child of the controller and runs on the main queue.
    static void start(Controller &controller);

private:
    explicit SelectionCheck(Controller &controller);
    void begin();
    void capture(int index);
    void measure(int index);
    void typeQuery();
    void finish();

    QPointer<Controller> m_controller;
    QString m_reportPath;
    QString m_directory;
    std::optional<QString> m_selectedId;
    QJsonArray m_appearances;
};
