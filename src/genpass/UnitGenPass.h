#pragma once

#include <QDialog>
#include <QPointer>
#include <array>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRandomGenerator;
class QToolButton;
class TUpDown;

// The password generator: a modal dialog that builds a random password from rules per character
// position (first, middle, last) and hands it back. The rules live in the dialog's controls for
// the whole run and can be saved to and restored from the settings file (section "PWRULES").
class TFormGenPass : public QDialog
{
    Q_OBJECT

public:
    // Character classes, by the digit that names their check boxes.
    enum TCharClass
    {
        ccUpper = 1,
        ccLower = 2,
        ccDigit = 3,
        ccSymbolsA = 5,
        ccSymbolsB = 6,
    };
    // Positions, by the digit that names their column of check boxes.
    enum TPosition
    {
        cpFirst = 0,
        cpMiddle = 1,
        cpLast = 2,
    };
    static constexpr std::array<int, 5> kClasses {ccUpper, ccLower, ccDigit, ccSymbolsA, ccSymbolsB};
    static constexpr int kMinLength = 4;
    static constexpr int kMaxLength = 40;
    static constexpr int kMinCandidates = 6;

    // Names the owner of the run's single generator and the settings file of its rules: the main
    // window, once it knows its settings file. The generator is made at the first Execute; without
    // an owner named it belongs to the window of the first Sender, with the settings file beside
    // the program.
    static void SetOwner(QWidget *_Owner, const QString &iniFileName);
    // Shows the single generator modally (creating it on first use) with an empty password field;
    // returns the password when "採用" closed it, else the empty string.
    static QString Execute(QWidget *Sender);
    static TFormGenPass *Instance();

    // iniFileName: the settings file that holds the saved rules.
    explicit TFormGenPass(const QString &iniFileName, QWidget *parent = nullptr);

    // Where random numbers come from; QRandomGenerator::system() unless a test hands in its own.
    void SetRandomGenerator(QRandomGenerator *generator);

    // The candidate characters of character index _i of a password of _n characters; raises
    // QuilletError naming the position when there are fewer than six.
    QString BuildCandidates(int _i, int _n) const;
    int BaseShift() const { return rBaseShift; }

    QCheckBox *CheckBox(int position, int charClass) const;
    QString StatusText() const;

    // --- controls
    QLineEdit *edPassword = nullptr;
    QToolButton *btnCopy = nullptr;
    QLineEdit *edSize = nullptr;
    TUpDown *UpDown1 = nullptr;
    QLineEdit *edSymbolsA = nullptr;
    QLineEdit *edSymbolsB = nullptr;
    QLabel *lbFirst = nullptr;
    QLabel *lbMiddle = nullptr;
    QLabel *lbLast = nullptr;
    QMenu *PopupMenuFirst = nullptr;
    QMenu *PopupMenuMiddle = nullptr;
    QMenu *PopupMenuLast = nullptr;
    QAction *MnuFstSelectAll = nullptr;
    QAction *MnuMdlSelectAll = nullptr;
    QAction *MnuLstSelectAll = nullptr;
    QPushButton *BtnGenPass = nullptr;
    QPushButton *BtnCancel = nullptr;
    QPushButton *BtnOK = nullptr;
    QPushButton *BtnResetToSysDef = nullptr;
    QPushButton *BtnSaveUserDef = nullptr;
    QPushButton *BtnResetToUserDef = nullptr;
    QLabel *StatusBar1 = nullptr;

    // --- handlers
    void FormCreate();
    void FormActivate();
    void BtnGenPassClick();
    void btnCopyClick();
    void BtnResetToSysDefClick();
    void BtnResetToUserDefClick();
    void BtnSaveUserDefClick();
    void MnuFstSelectAllClick();
    void MnuMdlSelectAllClick();
    void MnuLstSelectAllClick();

    // Both report a failure in a message box and return false.
    bool SaveRules();
    bool LoadRules();
    void ToggleColumn(int position);
    void ShowStatus(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createLayout();
    QString alphabet(int charClass) const;
    QString middleContribution(int k) const;
    int sizeValue() const; // edSize as a whole number; raises QuilletError

    // [position][class] with the class digit as index (0 and 4 unused)
    std::array<std::array<QCheckBox *, 7>, 3> rBoxes {};
    int rBaseShift = 0;
    QString rSavSymblA;
    QString rSavSymblB;
    int rSavSize = 8;
    std::array<std::array<bool, 7>, 3> rSavTicks {};
    QString rIniFileName;
    QRandomGenerator *rRandom;
};
