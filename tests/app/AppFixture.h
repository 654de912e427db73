#pragma once

#include "DialogService.h"
#include "ProgramContext.h"
#include "ScriptedServices.h"
#include "TempDir.h"
#include "UnitController.h"
#include "UnitDataModuleQuillet3.h"
#include "UnitQuillet3.h"
#include "UnitValidateWakeup.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

// A data file with a group and two entries, and with the startup password when one is given.
inline void writeAppData(
    const QString &folder, const QString &startupPassword = {}, const QString &title = QStringLiteral("gen 0"))
{
    TDataModuleQuillet3 dm;
    dm.ClientDataSet2->CreateDataSet();
    dm.ClientDataSet1->CreateDataSet();
    if (!startupPassword.isEmpty()) {
        dm.ClientDataSet1->Insert();
        dm.ClientDataSet1RECID->SetAsInteger(-1);
        dm.ClientDataSet1PASSWORD->SetAsString(dm.pEncryptStr(startupPassword));
        dm.ClientDataSet1->Post();
    }
    for (int i = 1; i <= 3; ++i) {
        dm.ClientDataSet1->Insert();
        dm.ClientDataSet1RECID->SetAsInteger(i);
        dm.ClientDataSet1LEV->SetAsInteger(i == 1 ? 0 : 1);
        dm.ClientDataSet1IDX->SetAsInteger(i == 1 ? 0 : i - 2);
        dm.ClientDataSet1ABSIDX->SetAsInteger(i - 1);
        dm.ClientDataSet1TYPEENTRY->SetAsBoolean(i > 1);
        dm.ClientDataSet1TITLE->SetAsString(title);
        dm.ClientDataSet1->Post();
    }
    dm.ClientDataSet2->SaveToFile(folder + QStringLiteral("/Quillet3List.cds"));
    dm.ClientDataSet1->SaveToFile(folder + QStringLiteral("/Quillet3.cds"));
}

// Answers the startup-password prompt from inside its modal loop. Each answer waits for the prompt
// to show and become active; a text is typed and ＯＫ pressed, nullopt presses キャンセル, and a check runs first when
// one is given. A prompt that shows with no answer left is cancelled and counted as unexpected.
class PromptScript : public QObject
{
public:
    struct Answer
    {
        std::optional<QString> text;
        std::function<void(TFormValidateWakeup *)> check;
    };

    PromptScript()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }

    void type(const QString &text) { m_answers.append({text, {}}); }
    void cancel() { m_answers.append({std::nullopt, {}}); }
    void inside(std::function<void(TFormValidateWakeup *)> check, std::optional<QString> then = std::nullopt)
    {
        m_answers.append({std::move(then), std::move(check)});
    }

    int left() const { return int(m_answers.size()); }
    int unexpected() const { return m_unexpected; }
    // The prompt's status line right after each ＯＫ, "<closed>" when ＯＫ closed it.
    const QStringList &statuses() const { return m_statuses; }

private:
    void tick()
    {
        TFormValidateWakeup *prompt = TFormValidateWakeup::Instance();
        // As a user would: only once the prompt is the active window (its activation empties it).
        if (m_busy || !prompt || !prompt->isVisible() || !prompt->isActiveWindow())
            return;
        m_busy = true;
        if (m_answers.isEmpty()) {
            ++m_unexpected;
            prompt->BtnCancel->click();
        } else {
            const Answer answer = m_answers.takeFirst();
            if (answer.check)
                answer.check(prompt);
            if (answer.text) {
                prompt->edPassword->setText(*answer.text);
                prompt->BtnOK->click();
                m_statuses.append(prompt->isVisible() ? prompt->StatusText() : QStringLiteral("<closed>"));
            } else if (prompt->isVisible()) {
                prompt->BtnCancel->click();
            }
        }
        m_busy = false;
    }

    QTimer m_timer;
    QList<Answer> m_answers;
    QStringList m_statuses;
    int m_unexpected = 0;
    bool m_busy = false;
};

// A program folder of its own per test, scripted dialogs and a controller made on demand.
class ControllerTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        context.appFolder = tmp.path();
        context.trayAvailable = true;
    }
    void TearDown() override
    {
        controller.reset();
        store.reset();
    }

    // Starts the controller as the program does; the prompt, if any, is answered by the script.
    TFormController &start()
    {
        store = std::make_unique<TDataModuleQuillet3>();
        controller = std::make_unique<TFormController>(store.get());
        return *controller;
    }

    TFormQuillet3 *mainForm() const { return controller->MainForm(); }
    static int beeps() { return DialogService::script().beepCount(); }
    static QStringList shownTexts()
    {
        QStringList texts;
        for (const ShownDialog &d : DialogService::script().dialogs())
            texts << d.text;
        return texts;
    }

    ScriptedServices scripted;
    ProgramContext context; // before the controller, so that it outlives it
    std::unique_ptr<TDataModuleQuillet3> store;
    std::unique_ptr<TFormController> controller;
};
