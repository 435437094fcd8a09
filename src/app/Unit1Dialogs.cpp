// Dialog commands of the main window: File > Options, Help > About.
#include "app/Unit1.h"

void TForm1::Options1Click()
{
}

void TForm1::About1Click()
{
}
