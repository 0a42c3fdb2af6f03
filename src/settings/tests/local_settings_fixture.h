#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>

#include <cstdlib>
#include <memory>
#include <utility>

#include "qt_printers.h"
#include "settings/config.h"

// Points the default QSettings (INI, user scope) at a fresh folder, as the service's start-up does
// with its settings folder option, so every test works on a file of its own.
class LocalSettingsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QCoreApplication::setOrganizationName(QString::fromUtf8(Config::Ui::appName()));
        QCoreApplication::setApplicationName(QString::fromUtf8(Config::Ui::appName()));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    }

    QString settingsFile() const
    {
        const QString name = QString::fromUtf8(Config::Ui::appName());
        return folder().path() + QStringLiteral("/") + name + QStringLiteral("/") + name + QStringLiteral(".ini");
    }

    // Qt keeps the values this process wrote instead of parsing the file again; a copy of the file
    // in a new folder is read the way the next start of the service reads it.
    void simulateRestart()
    {
        const QString written = settingsFile();
        auto previous = std::exchange(m_restartDir, std::make_unique<QTemporaryDir>());
        ASSERT_TRUE(m_restartDir->isValid());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsFile()).path()));
        ASSERT_TRUE(QFile::copy(written, settingsFile()));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_restartDir->path());
    }

    static QString dataFile(const char* name)
    {
        const char* folder = std::getenv("RUDIV_TEST_DATA");
        if (folder == nullptr || *folder == '\0') {
            folder = SETTINGS_TEST_DATA_DIR;
        }
        return QString::fromUtf8(folder) + QStringLiteral("/") + QString::fromUtf8(name);
    }

    // Puts a hand-written settings file in place before the store is made.
    void installFixture(const char* name)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settingsFile()).path()));
        ASSERT_TRUE(QFile::copy(dataFile(name), settingsFile())) << name;
        QFile::setPermissions(settingsFile(), QFile::ReadOwner | QFile::WriteOwner);
    }

    QByteArray fileBytes() const
    {
        QFile file(settingsFile());
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return file.readAll();
    }

    // What a fresh reader of the file sees under "section/key".
    QVariant storedValue(const QString& key) const { return QSettings(settingsFile(), QSettings::IniFormat).value(key); }

    const QTemporaryDir& folder() const { return m_restartDir ? *m_restartDir : m_dir; }

    QTemporaryDir m_dir;
    std::unique_ptr<QTemporaryDir> m_restartDir;
};
