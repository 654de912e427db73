#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A fresh folder per test, removed afterwards: no test touches the user's files.
class TempDirTest : public ::testing::Test
{
protected:
    QTemporaryDir tmp;
    QString path(const QString &name) const { return QDir(tmp.path()).filePath(name); }
};
