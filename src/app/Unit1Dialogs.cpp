// Dialog commands of the main window: File > Options, Help > About.
#include "app/Unit1.h"

#include "dialogs/AboutBox01.h"
#include "dialogs/AboutTexts.h"
#include "dialogs/OptionsDialog01.h"

void TForm1::Options1Click()
{
    ShowOptions();
    // Every change in the dialog is already in effect; keep it whichever button closed the dialog.
    SaveSettings();
}

void TForm1::About1Click()
{
    ShowAboutBox(this, AboutTitle, AboutDescription, AboutCredits, AboutProductPage);
}
