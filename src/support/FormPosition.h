#pragma once
#include "platform/WindowFrame.h"

#include <QString>

class QWidget;

// A window's bounds in the settings file, under a key prefix: prefix + "Height", "Left", "Top", "Width".
// The bounds are the outer ones (frame, title and menu included), left and top in screen pixels.
//
// On screens wider than 800 pixels LoadFormPosition enlarges the window's layout by the screen width
// over 800. The growth that scaling adds is remembered on the window and taken off again when the
// bounds are saved, so the file keeps the unscaled size and the window does not grow from run to run.

/// Sets the window's height, left, top and width from the file, each from its own key and each
/// applied before the next is read; a key that is missing or does not convert leaves that bound as it
/// is. Then scales the window on a wide screen. Does nothing when no file exists at `path`, when
/// `prefix` is empty, or when the file holds no line at all. Throws EFileError::CannotOpen(path).
void LoadFormPosition(QWidget *window, const QString &path, const QString &prefix);

/// Keeps the window within the user's reach: when its outer frame would leave any of its title bar off the
/// screens' available areas, moves it (at its size) onto the nearest screen; a place whose title bar is wholly
/// visible is kept exactly. Until the window system has framed the window, its frame can only be guessed; the
/// place is checked again with the real frame once the window is framed (on X11, when the window manager has
/// taken it), and the frame's top-left corner is then put exactly where it was asked for.
void BringWithinReach(QWidget *window);

/// Replaces the window's four keys in the file with its current bounds and writes the file back
/// sorted; every other line is kept. Does nothing when no file exists at `path` or `prefix` is empty.
/// Throws EFileError::CannotOpen(path) or EFileError::CannotCreate(path).
void SaveFormPosition(QWidget *window, const QString &path, const QString &prefix);

/// Scales the window's layout by numerator / denominator: every widget in its client area (nested ones
/// too) has its edges multiplied, so neighbours stay flush, and its own font (if it has one) enlarged;
/// then the client area's size and the window's font are multiplied. The window does not move.
void ScaleForm(QWidget *window, int numerator, int denominator);

/// number * numerator / denominator, computed in 64 bits and rounded to the nearest integer (halves
/// away from zero); -1 when the denominator is 0 or the result does not fit in an int.
int MulDiv(int number, int numerator, int denominator);

/// The width of the primary screen in pixels (0 without a screen), or the width set for tests.
int PrimaryScreenWidth();
/// Makes PrimaryScreenWidth report `width`; 0 or less gives the real screen back. For tests.
void SetPrimaryScreenWidthForTesting(int width);
