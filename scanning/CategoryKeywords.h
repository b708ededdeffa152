#pragma once

#include <initializer_list>

// The file-name keyword table: one row per category, keywords in the order they are tried.
struct KeywordRow {
    const char *category;
    std::initializer_list<const char *> keywords;
};

// Tested in this order; the first row whose keyword matches and whose category exists wins.
inline const KeywordRow categoryKeywordTable[] = {
    {"拟音与动作", {"脚步", "布料", "快门", "footstep", "footsteps", "foley"}},
    {"自然与环境", {"海浪", "雨声", "风声", "鸟鸣", "rain", "ambience", "ambient"}},
    {"提示与数字", {"提示音", "glitch", "notification", "beep"}},
    {"撞击与低频", {"撞击", "击打", "impact", "hit", "boom"}},
    {"上升与反转", {"上升", "反转", "riser", "reverse"}},
    {"转场与掠过", {"转场", "掠过", "whoosh", "swoosh", "transition"}},
    {"氛围与声效设计", {"氛围", "drone", "cinematic"}},
    {"卡通与游戏", {"卡通", "cartoon", "game"}},
};

// Where a sound goes when nothing says where it belongs.
inline const char *const unsortedCategory = "待试听";
