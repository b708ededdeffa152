#pragma once

#include <QString>

// Times as the browser writes them: the inspector's readout, the length in the metadata line
// and the results list's duration column.
namespace TimeText {

// Minutes, then seconds with two decimals: "1:15.50". A time the player cannot give (not a
// number, beyond any length) reads as the start.
QString format(double seconds);

} // namespace TimeText
