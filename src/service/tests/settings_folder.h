#pragma once

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

// Points the process's default settings file (INI, as the service uses it) into a temporary folder.
class SettingsFolder {
public:
    SettingsFolder()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("ZIRED"));
        QCoreApplication::setApplicationName(QStringLiteral("ZIRED"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_folder.path());
    }
    QString path() const { return m_folder.path(); }
    static void set(const QString& key, const QVariant& value) { QSettings().setValue(key, value); }

private:
    QTemporaryDir m_folder;
};
