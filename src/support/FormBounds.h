#pragma once
#include <QString>

#include <optional>

class TStringList;

/// A window's bounds as the settings file stores them under a key prefix: prefix + "Height", "Left", "Top" and
/// "Width". Each is read by itself; a key that is missing, or whose value does not convert (StrToIntDef's
/// reading), is empty, and the window keeps that bound.
struct TFormBounds
{
    std::optional<int> height;
    std::optional<int> left;
    std::optional<int> top;
    std::optional<int> width;
};

/// The bounds stored under `prefix` in the lines of a settings file.
TFormBounds ReadFormBounds(const TStringList &lines, const QString &prefix);
