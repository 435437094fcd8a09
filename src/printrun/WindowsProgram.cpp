#include "printrun/WindowsProgram.h"

#include <QFile>
#include <QtEndian>

#include <array>

namespace {

quint16 Read16(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 Read32(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

void Put16(QByteArray &bytes, qsizetype at, quint16 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

void Put32(QByteArray &bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

void Put64(QByteArray &bytes, qsizetype at, quint64 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

} // namespace

std::optional<quint16> WindowsProgramMachine(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray dos = file.read(64);
    if (dos.size() < 64 || !dos.startsWith("MZ"))
        return std::nullopt;
    // e_lfanew: where the PE signature starts. Real programs keep it within the first few KB; a wild
    // value is a file that only happens to start with "MZ".
    const quint32 peOffset = Read32(dos, 0x3c);
    if (peOffset < 64 || peOffset > 0x100000 || !file.seek(peOffset))
        return std::nullopt;
    const QByteArray pe = file.read(6);
    if (pe.size() < 6 || !pe.startsWith(QByteArray("PE\0\0", 4)))
        return std::nullopt;
    return Read16(pe, 4);
}

QString PeMachineText(quint16 machine)
{
    switch (machine) {
    case PeMachineI386:
        return QStringLiteral("32-bit");
    case PeMachineAmd64:
        return QStringLiteral("64-bit");
    default:
        return QStringLiteral("machine 0x%1").arg(machine, 4, 16, QLatin1Char('0'));
    }
}

QByteArray TinyConsoleProgram(quint16 machine, quint8 exitCode)
{
    const bool wide = machine == PeMachineAmd64;
    if (!wide && machine != PeMachineI386)
        return QByteArray();

    // Headers in the first 0x200 bytes, one code section at file offset 0x200, mapped at 0x1000. The code
    // is "mov eax, exitCode; ret", the same bytes in both modes: returning from the entry point ends the
    // only thread, and with it the process, with that code.
    constexpr quint32 fileAlignment = 0x200;
    constexpr quint32 sectionAlignment = 0x1000;
    QByteArray image(2 * fileAlignment, '\0');
    image[0] = 'M';
    image[1] = 'Z';
    constexpr qsizetype pe = 0x40;
    Put32(image, 0x3c, pe);
    image.replace(pe, 4, QByteArray("PE\0\0", 4));

    const quint16 optionalSize = wide ? 0xf0 : 0xe0;
    constexpr quint16 relocsStripped = 0x0001, executable = 0x0002, largeAddressAware = 0x0020, machine32 = 0x0100;
    Put16(image, pe + 4, machine);
    Put16(image, pe + 6, 1); // sections
    Put16(image, pe + 20, optionalSize);
    Put16(image, pe + 22, static_cast<quint16>(relocsStripped | executable | (wide ? largeAddressAware : machine32)));

    const qsizetype opt = pe + 24;
    Put16(image, opt, wide ? 0x20b : 0x10b);
    Put32(image, opt + 4, fileAlignment); // size of code
    Put32(image, opt + 16, sectionAlignment); // entry point
    Put32(image, opt + 20, sectionAlignment); // base of code
    qsizetype at = opt + 24;
    if (wide) {
        Put64(image, at, 0x140000000ull);
        at += 8;
    } else {
        Put32(image, at, sectionAlignment); // base of data
        Put32(image, at + 4, 0x400000);
        at += 8;
    }
    Put32(image, at, sectionAlignment);
    Put32(image, at + 4, fileAlignment);
    Put16(image, at + 8, 6); // operating system version 6.0
    Put16(image, at + 16, 6); // subsystem version 6.0
    Put32(image, at + 24, 2 * sectionAlignment); // size of image
    Put32(image, at + 28, fileAlignment); // size of headers
    Put16(image, at + 36, 3); // console subsystem
    at += 40;
    const std::array<quint64, 4> stackAndHeap { 0x100000, 0x1000, 0x100000, 0x1000 };
    for (const quint64 value : stackAndHeap) {
        if (wide) {
            Put64(image, at, value);
            at += 8;
        } else {
            Put32(image, at, static_cast<quint32>(value));
            at += 4;
        }
    }
    Put32(image, at + 4, 16); // data directories, all empty
    Q_ASSERT(at + 8 + 16 * 8 == opt + optionalSize);

    const qsizetype section = opt + optionalSize;
    image.replace(section, 5, ".text");
    Put32(image, section + 8, 0x10); // virtual size
    Put32(image, section + 12, sectionAlignment);
    Put32(image, section + 16, fileAlignment); // raw size
    Put32(image, section + 20, fileAlignment); // raw offset
    Put32(image, section + 36, 0x60000020); // code, executable, readable

    const std::array<char, 6> code { '\xb8', static_cast<char>(exitCode), '\0', '\0', '\0', '\xc3' };
    image.replace(fileAlignment, static_cast<qsizetype>(code.size()), QByteArray(code.data(), code.size()));
    return image;
}
