#pragma once

// How the browser window arranges itself at a given width.
enum class LayoutMode {
    wide,      // sidebar beside the list, every column
    compact,   // no sidebar: the logo moves into the header and a pop-up picks the section
    narrow,    // compact, and the category and source columns give way to a detail line
};

// The window's layout as a pure function of its width in pixels.
namespace LayoutBreakpoints {

// Below this width the window is compact.
inline constexpr int compactBelow = 795;
// Below this width the window is narrow (and so compact as well).
inline constexpr int narrowBelow = 575;

// From this width on, the wide layout also shows the duration and location columns: below it
// the list has no room for them beside the name column's minimum.
inline constexpr int fileColumnsFrom = 1000;

LayoutMode mode(int width);

// True in the wide layout from fileColumnsFrom on.
bool showsFileColumns(int width);

// True in the compact and the narrow layouts: both hide the sidebar.
bool compact(int width);
// True in the narrow layout only.
bool narrow(int width);

} // namespace LayoutBreakpoints
