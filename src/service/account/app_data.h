#pragma once

#include <QString>

// The folder in which the calls SDK keeps its own files. Set once by the start-up, on the main
// thread, before anything reads it.
namespace AppData {

// An empty path falls back to the platform's location again.
void setPathToAppData(const QString& path);
// The path set by the start-up, else the platform's writable application data location.
QString getPathToAppData();

} // namespace AppData
