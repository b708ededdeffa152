/*
 * Chooses a Chinese locale, loads Qt's qtbase translation for it and installs that on the
 * application.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QLocale qtTranslationLocale(const QLocale &user)
{
    if (user.language() == QLocale::Chinese)
        return user;
    return QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
}

QTranslator *installQtTranslations(QCoreApplication &app)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto *translator = new QTranslator(&app);
    const QLocale locale = qtTranslationLocale(QLocale());
    // A Chinese variant without a loadable translation falls back to Simplified Chinese.
    const bool loaded =
        translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)
        || translator->load(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China),
                            QStringLiteral("qtbase"), QStringLiteral("_"), folder);
    // Deleted now because its parent would otherwise keep the empty translator for as long as the
    // application lives.
    if (!loaded) {
        delete translator;
        return nullptr;
    }
    app.installTranslator(translator);
    return translator;
}
