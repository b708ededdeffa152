#pragma once

#include "ClipExport.h"

#include <QMimeData>
#include <future>

// The drag item of a clip that may still be being written: it offers a text/uri-list from the
// start, and only when a drop target asks for the list does it wait for the export, so the file
// it names is always complete. An export that failed gives no data.
class ClipMimeData : public QMimeData {
    Q_OBJECT

public:
    explicit ClipMimeData(std::shared_future<ClipResult> clip);

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;
    // Waits for the export.
    ClipResult result() const;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    std::shared_future<ClipResult> m_clip;
};
