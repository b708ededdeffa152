#pragma once

#include <QtGlobal>
#include <functional>

// Sample value of `channel` at `frame`, in -1…1 (values beyond are clipped when stored).
using SampleSignal = std::function<float(int channel, qint64 frame)>;
