#pragma once

class QCoreApplication;
class QLocale;

// Qt's own texts (standard dialogs, the context menus of text fields) speak Chinese like the
// rest of the program: the user's own Chinese variant when the locale is a Chinese one, else
// Simplified Chinese. A window whose labels are Chinese and whose dialogs are English helps
// nobody, so other locales do not pick Qt's language.
class QTranslator;
// Returns the installed translator (owned by `app`), or null when none could be loaded.
QTranslator *installQtTranslations(QCoreApplication &app);

// The locale whose Qt translation is loaded for a user locale.
QLocale qtTranslationLocale(const QLocale &user);
