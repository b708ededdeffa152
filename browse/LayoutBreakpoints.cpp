/*
 * Sorts a window width into a layout by fixed limits, each limit itself belonging to the wider
 * side.
 */
#include "LayoutBreakpoints.h"

namespace LayoutBreakpoints {

LayoutMode mode(int width)
{
    // Narrow is asked first, because a width of 500 is also compact.
    if (narrow(width))
        return LayoutMode::narrow;
    return compact(width) ? LayoutMode::compact : LayoutMode::wide;
}

bool compact(int width)
{
    return width < compactBelow;
}

bool narrow(int width)
{
    return width < narrowBelow;
}

bool showsFileColumns(int width)
{
    return width >= fileColumnsFrom;
}

} // namespace LayoutBreakpoints
