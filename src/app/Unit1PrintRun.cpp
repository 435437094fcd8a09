// Print run commands of the main window: Publish ebooks, Cancel print run and the timer.
#include "app/Unit1.h"

void TForm1::hbPublishClick()
{
}

void TForm1::hbCancelPrintRunClick()
{
}

void TForm1::Timer1Timer()
{
}
