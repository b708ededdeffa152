#pragma once

#include "Sound.h"

#include <QList>

// Gives every sound whose id an earlier sound already has a fresh random id, so that two sounds of a
// hand-edited file are never taken for one: the scan pass and the windows find sounds by id.
// The first keeps its id, and with it its favourite mark.
void separateDuplicateIds(QList<Sound> &items);
