#pragma once

#include <QString>

// What the record store needs of the main window. The main window implements it; without a
// main window the store works on its own (no status mark, no detail page to remember).
class IStoreHost
{
public:
    virtual ~IStoreHost() = default;

    // Index of the detail page on show: 0 "基本情報", 1 "記述情報", 2 "リスト項目".
    virtual int ActivePageIndex() const = 0;
    virtual void ShowStatusMsg(const QString &_msg, int _pan) = 0;
    // Shows the current row's remembered page when the option to do so is on.
    virtual void ShowDefaultPage() = 0;
};
