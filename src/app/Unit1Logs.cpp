// Error log commands of the main window: View error log, Delete error log(s).
#include "app/Unit1.h"

void TForm1::hbViewErrorLogClick()
{
}

void TForm1::hbDeleteErrorLogsClick()
{
}
