#pragma once

#include "InterfaceTheme.h"

#include <QColor>

// A named colour with a light and a dark value, resolved for the theme it is drawn in.
struct PaletteColor {
    QRgb light;
    QRgb dark;

    QColor resolve(InterfaceTheme theme) const
    {
        return QColor::fromRgb(theme == InterfaceTheme::dark ? dark : light);
    }
};

// The application's fixed colours. Resolve each one for the theme of the widget being painted.
namespace Palette {
inline constexpr PaletteColor canvas{0xFFF5F6FA, 0xFF171922};
inline constexpr PaletteColor paper{0xFFFFFFFF, 0xFF222530};
inline constexpr PaletteColor well{0xFFEFF1F8, 0xFF191C27};
inline constexpr PaletteColor border{0xFFE0E3ED, 0xFF343949};
inline constexpr PaletteColor accent{0xFF465BB5, 0xFFA9B8FF};
inline constexpr PaletteColor selection{0xFFE8EDFF, 0xFF333D62};
inline constexpr PaletteColor hover{0xFFF0F2FA, 0xFF2B2F3E};
inline constexpr PaletteColor unplayed{0xFF8E9BD0, 0xFF697BAA};
inline constexpr PaletteColor favorite{0xFF806122, 0xFFEFCD83};
inline constexpr PaletteColor secondary{0xFF565B69, 0xFFB9BECD};
inline constexpr PaletteColor selectedFill{0xFFDDE6FF, 0xFF303A60};
inline constexpr PaletteColor selectedOutline{0xFF586CB3, 0xFF91A4EF};
inline constexpr PaletteColor unfocusedFill{0xFFEDF1F9, 0xFF2A303F};
inline constexpr PaletteColor unfocusedOutline{0xFF7181A7, 0xFF7D8EAF};
inline constexpr PaletteColor selectedTitle{0xFF18244B, 0xFFF4F6FF};
inline constexpr PaletteColor selectedDetail{0xFF3C4C70, 0xFFD5DFF8};
inline constexpr PaletteColor selectedSymbol{0xFF354893, 0xFFC3D0FF};
inline constexpr PaletteColor selectedFavorite{0xFF71521A, 0xFFFFD88A};
inline constexpr PaletteColor searchSelectionFill{0xFF26449C, 0xFFA8BAFF};
inline constexpr PaletteColor searchSelectionText{0xFFFFFFFF, 0xFF172454};
} // namespace Palette
