/*
 * Checks that the newest living ProgramContext is the one current() returns, and that its end
 * makes an earlier one current again. Windows are registered per context and looked up by class,
 * while appFolder carries over from the context before. Scope ends and unique_ptr resets set the
 * order in which contexts end.
 */
#include "ProgramContext.h"

#include <QDialog>
#include <QMainWindow>
#include <gtest/gtest.h>
#include <memory>

// Two kinds of window that exist once, as a run knows them.
using OnceWindow = QMainWindow;
using OnceDialog = QDialog;

TEST(ProgramContext, AContextKnowsOnlyItsOwnWindowsAndTheOneBeforeComesBack)
{
    ProgramContext outer;
    outer.appFolder = QStringLiteral("/program");
    auto window = std::make_unique<OnceWindow>();
    // Registering hands over no ownership: the unique_ptr still deletes the window below, while
    // outer lives on.
    outer.setSingle(window.get());
    {
        ProgramContext inner;
        EXPECT_EQ(&ProgramContext::current(), &inner);
        EXPECT_EQ(inner.single<OnceWindow>(), nullptr) << "a new context starts without windows";
        EXPECT_EQ(inner.appFolder, QStringLiteral("/program")) << "but with the desktop facts before it";
        OnceDialog dialog;
        inner.setSingle(&dialog);
        EXPECT_EQ(ProgramContext::current().single<OnceDialog>(), &dialog);
        EXPECT_EQ(ProgramContext::current().single<OnceWindow>(), nullptr) << "found by its own class only";
    }
    EXPECT_EQ(&ProgramContext::current(), &outer);
    EXPECT_EQ(ProgramContext::current().single<OnceDialog>(), nullptr);
    EXPECT_EQ(ProgramContext::current().single<OnceWindow>(), window.get());
    window.reset();
    EXPECT_EQ(outer.single<OnceWindow>(), nullptr) << "a destroyed window is forgotten";
}

TEST(ProgramContext, AContextThatEndsOutOfOrderLeavesTheChainWhole)
{
    ProgramContext first;
    first.appFolder = QStringLiteral("/first");
    auto second = std::make_unique<ProgramContext>();
    auto third = std::make_unique<ProgramContext>();
    // The middle context ends while third stays current, so third's end must lead to first and not
    // to the deleted second.
    second.reset();
    EXPECT_EQ(&ProgramContext::current(), third.get());
    third.reset();
    EXPECT_EQ(&ProgramContext::current(), &first);
}

TEST(ProgramContext, AWindowWithAMakerIsMadeWhenFirstAskedForAndKept)
{
    ProgramContext context;
    int made = 0;
    OnceDialog *dialog = nullptr;
    // This null must not be remembered, since the same call has to make the dialog once a maker is
    // set.
    EXPECT_EQ(context.made<OnceDialog>(), nullptr) << "no maker: nothing made";
    context.setMaker<OnceDialog>([&] {
        ++made;
        return dialog = new OnceDialog;
    });
    EXPECT_EQ(made, 0);
    EXPECT_EQ(context.made<OnceDialog>(), dialog);
    EXPECT_EQ(context.single<OnceDialog>(), dialog);
    EXPECT_EQ(made, 1);
    // The dialog has no parent, so the test deletes it.
    delete dialog;
}
