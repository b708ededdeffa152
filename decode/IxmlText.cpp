#include "IxmlText.h"

#include "BoundedText.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// A chunk of iXML holds a few dozen fields; a document with more elements than this is not one
// worth reading further, however small its bytes.
constexpr int kMaxElements = 4096;
// Internal entities of a DTD could make a few bytes expand into megabytes.
constexpr int kEntityExpansionLimit = 64;

} // namespace

QString ixmlText(const QByteArray &chunk, qsizetype limit)
{
    // Writers pad the chunk with NULs (and sometimes spaces) to a fixed size.
    qsizetype end = chunk.size();
    while (end > 0 && (chunk.at(end - 1) == '\0' || chunk.at(end - 1) == ' ' || chunk.at(end - 1) == '\n'
                       || chunk.at(end - 1) == '\r' || chunk.at(end - 1) == '\t'))
        --end;
    if (end == 0 || limit <= 0)
        return {};
    // Given as text, the reader keeps to it and ignores the encoding the declaration names.
    QXmlStreamReader reader(QString::fromUtf8(chunk.constData(), end));
    reader.setNamespaceProcessing(false);
    reader.setEntityExpansionLimit(kEntityExpansionLimit);

    QStringList path;  // names of the open elements, outermost first
    QStringList pieces;
    qsizetype length = 0;
    int elements = 0;
    while (!reader.atEnd() && length < limit) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::EndElement) {
            if (!path.isEmpty())
                path.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (++elements > kMaxElements)
            break;
        const QString name = reader.name().toString().toUpper();
        const QString parent = path.isEmpty() ? QString() : path.last();
        path.append(name);
        const bool wanted = parent == QLatin1String("USER") || (name == QLatin1String("NOTE") && path.size() == 2);
        if (!wanted)
            continue;
        // Reads the element's text and leaves the reader at its end tag; a field with elements
        // inside is not a plain field and gives nothing.
        const QString value = reader.readElementText(QXmlStreamReader::SkipChildElements).simplified();
        path.removeLast();
        if (value.isEmpty())
            continue;
        pieces.append(value);
        length += value.size() + 1;
    }
    return boundedText(pieces.join(QLatin1Char(' ')), limit);
}
