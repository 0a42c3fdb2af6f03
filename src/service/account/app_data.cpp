#include "account/app_data.h"

#include <QStandardPaths>

#include "foundation/assert.h"

namespace AppData {

namespace {
QString& storedPath()
{
    static QString path;
    return path;
}
} // namespace

void setPathToAppData(const QString& path) { storedPath() = path; }

QString getPathToAppData()
{
    if (!storedPath().isEmpty()) {
        return storedPath();
    }
    const QString pathToAppData = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    CALLS_ASSERT(!pathToAppData.isEmpty());
    return pathToAppData;
}

} // namespace AppData
