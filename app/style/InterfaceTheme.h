#pragma once

#include <QString>

// The two looks the windows are drawn in.
enum class InterfaceTheme { light, dark };

inline QString rawValue(InterfaceTheme theme)
{
    return theme == InterfaceTheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// The standard appearance names (the same strings the check reports use).
inline const QString lightAppearanceName = QStringLiteral("NSAppearanceNameAqua");
inline const QString darkAppearanceName = QStringLiteral("NSAppearanceNameDarkAqua");

// The theme of a named appearance: dark only for the dark name; anything else is light.
inline InterfaceTheme themeOfAppearance(const QString &name)
{
    return name == darkAppearanceName ? InterfaceTheme::dark : InterfaceTheme::light;
}
