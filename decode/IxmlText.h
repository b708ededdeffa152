#pragma once

#include <QByteArray>
#include <QString>

// The descriptive text that sound-effect libraries write into the iXML chunk of WAV/BWF files:
// the values of the fields under <USER> (DESCRIPTION, KEYWORDS, CATEGORY, NOTE…) and the
// take's own <NOTE>, in document order, joined by single spaces. The chunk is read as UTF-8
// whatever its declaration says; text after an XML error is ignored and what came before it is
// kept. At most `limit` characters (never half a surrogate pair). Never fails: worst case "".
QString ixmlText(const QByteArray &chunk, qsizetype limit);
