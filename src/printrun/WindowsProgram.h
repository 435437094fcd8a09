#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// Telling a Windows program by its content: an "MZ" header whose e_lfanew field points at a "PE\0\0"
// signature, followed by the COFF header's machine field.

/// The machine field of a Windows program's header.
enum : quint16
{
    PeMachineI386 = 0x014c, ///< a 32-bit x86 program
    PeMachineAmd64 = 0x8664, ///< a 64-bit x86 program
};

/// The machine field of the Windows program at `path`, or nothing when the file is no Windows program
/// (or cannot be read). Reads only the file's first bytes and its PE header.
std::optional<quint16> WindowsProgramMachine(const QString &path);

/// "32-bit", "64-bit" or "machine 0x…" for a machine field, as messages name it.
QString PeMachineText(quint16 machine);

/// A complete console program for `machine` (PeMachineI386 or PeMachineAmd64) that imports nothing and
/// ends at once with `exitCode` (0 to 255): enough to learn whether a system can start programs of that
/// kind at all. Empty for any other machine.
QByteArray TinyConsoleProgram(quint16 machine, quint8 exitCode);
