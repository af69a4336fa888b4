// A German locale for tests of what must not depend on it. The machine may
// have none installed: localedef makes one in a folder of the test's own,
// which LOCPATH points the C library to.
#pragma once

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace fg::testing {

inline constexpr const char* kGermanLocale = "de_DE.UTF-8";

// The folder for LOCPATH holding de_DE.UTF-8, made once; empty where
// localedef is missing or fails.
inline QString GermanLocaleFolder() {
    static QTemporaryDir folder;
    static const bool made = [] {
        if (!folder.isValid())
            return false;
        QProcess localedef;
        localedef.start("localedef",
                        {"-i", "de_DE", "-f", "UTF-8", folder.filePath(kGermanLocale)});
        localedef.waitForFinished(120000);  // it may warn and still make the locale
        return QFile::exists(folder.filePath(QString(kGermanLocale) + "/LC_NUMERIC"));
    }();
    return made ? folder.path() : QString();
}

}  // namespace fg::testing
