// Package queue commands of the main window: Add package(s), Add folder, Delete package(s).
#include "app/Unit1.h"

void TForm1::hbAddPackagesClick()
{
}

void TForm1::hbAddFolderClick()
{
}

void TForm1::hbDeletePackagesClick()
{
}
