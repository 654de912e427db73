#pragma once

#include "ScriptedServices.h"
#include "TClientDataSet.h"
#include "TDataSource.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

// Every test answers its dialogs from a script and starts with empty records.
class ScriptedTest : public ::testing::Test
{
protected:
    void SetUp() override { QCoreApplication::setApplicationName(QStringLiteral("Quillet v.3.7")); }

    ScriptedServices scripted {ScriptedServices::DialogsAndShell};
};

inline TFieldDef fieldDef(const QString &name, TFieldType type, int size = 0, const QString &label = {})
{
    TFieldDef d;
    d.Name = name;
    d.DataType = type;
    d.Size = size;
    d.DisplayLabel = label;
    return d;
}

// A small open table in insertion order, a source on it and a shown, active window for controls.
class DataWidgetTest : public ScriptedTest
{
protected:
    TClientDataSet table {QStringLiteral("T")};
    TField *id = table.AddField(fieldDef(QStringLiteral("ID"), TFieldType::ftInteger));
    TField *name = table.AddField(fieldDef(QStringLiteral("NAME"), TFieldType::ftString, 20, QStringLiteral("名前")));
    TField *done = table.AddField(fieldDef(QStringLiteral("DONE"), TFieldType::ftBoolean));
    TField *note = table.AddField(fieldDef(QStringLiteral("NOTE"), TFieldType::ftMemo));
    TDataSource source;
    QWidget window;

    void SetUp() override
    {
        ScriptedTest::SetUp();
        table.CreateDataSet();
        addRow(1, QStringLiteral("alpha"), false, QStringLiteral("first"));
        addRow(2, QStringLiteral("beta"), true, QStringLiteral("second"));
        addRow(3, QStringLiteral("gamma"), false, QStringLiteral("third"));
        table.First();
        source.SetDataSet(&table);
        window.resize(400, 300);
    }

    void addRow(int i, const QString &n, bool d, const QString &m)
    {
        table.Last();
        table.Insert();
        id->SetAsInteger(i);
        name->SetAsString(n);
        done->SetAsBoolean(d);
        note->SetAsString(m);
        table.Post();
    }

    void showWindow()
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QString nameAt(int row) const { return table.FieldValueAt(row, name).toString(); }
};

// Types text the way a keyboard would, one character at a time, Japanese included (QTest's
// keyClicks accepts only Latin-1).
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}
